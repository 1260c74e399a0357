#pragma once

#include <QByteArray>
#include <QObject>

#include <memory>

class QAudioSink;
class QBuffer;

namespace speech {

// Records one sentence from the input it is given (16 kHz 16-bit mono PCM, pushed
// through feed()), and plays a recording back on the default output. A recording ends
// by stop(), or by itself once the speaker has been silent for a second after
// speaking, or after 20 s; silence before and after the speech is trimmed to a short
// margin.
class VoiceRecorder : public QObject
{
    Q_OBJECT
public:
    static constexpr int kSampleRate = 16000;

    explicit VoiceRecorder(QObject *parent = nullptr);
    ~VoiceRecorder() override;

    void record();
    void stop();
    bool isRecording() const { return m_recording; }
    // Audio from the input; ignored unless recording.
    void feed(const QByteArray &pcm);
    // The last recording; empty when nothing louder than silence was heard.
    QByteArray recording() const { return m_take; }

    bool play(const QByteArray &pcm);
    void stopPlaying();
    bool isPlaying() const { return m_sink != nullptr; }

    // The speech-or-silence decision on a block of samples, by its level in dB below
    // full scale.
    static double levelDb(const int16_t *samples, std::size_t count);
    static constexpr double kSpeechDb = -42.0;

signals:
    void levelChanged(double fraction); // 0..1, about 25 times a second
    void recordingFinished();
    void playingFinished();

private:
    void finishRecording();

    bool m_recording = false;
    QByteArray m_captured;
    QByteArray m_take;
    qint64 m_firstSpeech = -1; // byte offsets into m_captured
    qint64 m_lastSpeech = -1;
    QByteArray m_pending; // samples not yet judged (less than a block)

    std::unique_ptr<QAudioSink> m_sink;
    std::unique_ptr<QBuffer> m_playback;
};

} // namespace speech

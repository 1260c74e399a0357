#pragma once

#include <QAudioDevice>
#include <QByteArray>
#include <QObject>

#include <memory>

class QAudioSink;
class QAudioSource;
class QBuffer;
class QIODevice;
class QTimer;

namespace speech {

// Records one sentence from the default input as 16 kHz 16-bit mono PCM, and plays a
// recording back on the default output. A recording ends by stop(), or by itself once
// the speaker has been silent for a second after speaking, or after 20 s; silence
// before and after the speech is trimmed to a short margin.
class VoiceRecorder : public QObject
{
    Q_OBJECT
public:
    static constexpr int kSampleRate = 16000;

    explicit VoiceRecorder(QObject *parent = nullptr);
    ~VoiceRecorder() override;

    // False when there is no input or it cannot be opened.
    bool record();
    void stop();
    bool isRecording() const { return m_source != nullptr; }
    // The last recording; empty when nothing louder than silence was heard.
    QByteArray recording() const { return m_recording; }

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
    void readInput();
    void finishRecording();

    std::unique_ptr<QAudioSource> m_source;
    QIODevice *m_input = nullptr;
    QTimer *m_poll = nullptr;
    QByteArray m_captured;
    QByteArray m_recording;
    qint64 m_firstSpeech = -1; // byte offsets into m_captured
    qint64 m_lastSpeech = -1;
    QByteArray m_pending; // samples not yet judged (less than a block)

    std::unique_ptr<QAudioSink> m_sink;
    std::unique_ptr<QBuffer> m_playback;
};

} // namespace speech

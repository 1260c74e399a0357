#pragma once

#include "speech/synthesis/Synthesizer.h"

#include <QObject>
#include <QPointer>
#include <QStringList>

#include <functional>
#include <memory>

namespace speech {

class SpeechWorker;

// The program's speech engine: the installed voices of every synthesizer, spoken to
// the default sound output in the background or into a WAV file. Lives on the
// interface thread; the start and the end of each spoken text reach the feedback
// label of the latest Speak() as a FeedbackEvent through the event loop.
class ETextToSpeech : public QObject
{
    Q_OBJECT
public:
    // Called between pieces of a SpeakToFile() with the characters done and in all.
    using Progress = std::function<void(qsizetype done, qsizetype total)>;

    explicit ETextToSpeech(QList<Synthesizer *> synthesizers = speech::installedSynthesizers(),
                           QObject *parent = nullptr);
    ~ETextToSpeech() override;

    void Create();
    bool IsReady() const { return m_ready; }
    void Destroy();

    bool Speak(int mode, const QString &text, QObject *feedbackLabel);
    bool Stop();
    bool Pause();
    bool Resume();
    bool SetVolume(int volume);
    bool SetRate(int rate);
    QStringList GetVoices() const;
    bool SetVoice(const QString &name);
    bool SpeakToFile(int mode, const QString &text, const QString &fileName,
                     const Progress &progress = {});

    QString currentVoice() const;
    int volume() const { return m_volume; }
    int rate() const { return m_rate; }
    // Time from the latest Speak() to its first audio handed to the sound output, or -1.
    qint64 lastStartLatencyNs() const;

private:
    struct Voice {
        Synthesizer *synthesizer;
        VoiceInfo info;
    };

    void deliver(quint64 generation, int kind);
    // The export program beside this one (or in the build tree), or empty.
    static QString exportHelper();

    QList<Synthesizer *> m_synthesizers;
    QList<Voice> m_voices;
    qsizetype m_current = -1;
    bool m_created = false;
    bool m_ready = false;
    int m_volume = 100;
    int m_rate = 0;
    quint64 m_generation = 0;
    QPointer<QObject> m_feedbackLabel;
    std::unique_ptr<SpeechWorker> m_worker;
};

} // namespace speech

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
    // Called while a SpeakToFile() runs, about every 50 ms, with the characters done
    // and in all; returning false cancels the export.
    using Progress = std::function<bool(qsizetype done, qsizetype total)>;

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
    // -10..10, 0 the voice's own pitch; for what is spoken (exports keep the voice's
    // own). The reader has no control for it; Speech Dispatcher's clients set it.
    bool SetPitch(int pitch);
    QStringList GetVoices() const;
    bool SetVoice(const QString &name);
    // Speaks the text into a WAV file. The file is written beside the target under
    // another name and takes the target's name only once it is complete, so that a
    // failed, cancelled or interrupted export leaves no file behind and an earlier
    // file as it was. True only then; false also for a target that is not a regular
    // file or is marked read-only. The interface thread serves its events meanwhile.
    bool SpeakToFile(int mode, const QString &text, const QString &fileName,
                     const Progress &progress = {});

    QString currentVoice() const;
    // The voices in the order GetVoices() lists them, with their languages.
    QList<VoiceInfo> voiceInfos() const;
    int volume() const { return m_volume; }
    int rate() const { return m_rate; }
    int pitch() const { return m_pitch; }

signals:
    // No sound output could be opened for a text, even after waiting a few seconds
    // for one; the text's end is reported as usual.
    void noSoundOutput();
    // The word at `start` (`length` characters) of the text being spoken has just
    // come out of the speaker; a length of 0 says no word is heard any more (the
    // text was stopped, ended or failed). A pause keeps the word.
    void wordHeard(int start, int length);

private:
    struct Voice {
        Synthesizer *synthesizer;
        VoiceInfo info;
    };

    void deliver(quint64 generation, int kind);
    void deliverWord(quint64 generation, qsizetype start, qsizetype length);
    void prepareOutput();
    // Runs the export program into `path`; true when it wrote the whole text there.
    bool exportWithHelper(const QString &helper, const QString &text, const QString &path,
                          const Progress &progress);
    // The export program beside this one (or in the build tree), or empty.
    static QString exportHelper();

    QList<Synthesizer *> m_synthesizers;
    QList<Voice> m_voices;
    qsizetype m_current = -1;
    bool m_created = false;
    bool m_ready = false;
    int m_volume = 100;
    int m_rate = 0;
    int m_pitch = 0;
    quint64 m_generation = 0;
    QPointer<QObject> m_feedbackLabel;
    std::unique_ptr<SpeechWorker> m_worker;
};

} // namespace speech

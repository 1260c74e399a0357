#pragma once

#include "speech/audio/Pcm.h"
#include "speech/espeak/MessageSocket.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <mutex>

namespace speech {

// libespeak-ng, which keeps process-wide state: an owner of one copy of it, started
// on construction (ESPEAK_DATA_PATH, when set, names the data folder), serialising every
// call into it behind one lock. The synthesizer speaks through it and the recogniser's
// phonetizer asks it for pronunciations.
//
// The library runs in a process of its own (vocarim-espeak), so that its faults on
// some texts cannot end the program: when that process dies, the text goes on from
// the word after the last one said, in a new process, with its dots and apostrophes
// read as spaces (the marks that 1.51's faults hang on); what fails again ends that
// text as failed. A process that does not answer for kAnswerMs is ended likewise.
//
// instance() is the program's own. Another, with a process of its own, can say a text
// meanwhile: an export renders its pieces ahead in two of them.
class EspeakLibrary
{
public:
    static EspeakLibrary &instance();
    EspeakLibrary();
    ~EspeakLibrary();
    EspeakLibrary(const EspeakLibrary &) = delete;
    EspeakLibrary &operator=(const EspeakLibrary &) = delete;

    // One voice as the library lists it.
    struct Voice {
        QString name;       // unique among the voices; selects the voice
        QString identifier; // the voice file, e.g. "sit/cmn"
        QString language;   // its first language tag
    };

    // 0 when the library or its data could not be loaded.
    int sampleRate() const { return m_sampleRate; }
    QList<Voice> voices() const { return m_voices; }

    // Synthesizes plain text (markup and [[...]] read as text) at `wordsPerMinute`,
    // handing the PCM to `sink`; false when the library failed. Without `endPause`
    // the text ends without the silence of a sentence end, for a text that goes on
    // in another voice.
    // `phonemes`, when given, receives the names of the phonemes said, in order (as
    // espeak-ng -x writes them), to check what was really said. `words`, when given,
    // is told where each word espeak-ng says starts in `text`, just before its first
    // sample goes to `sink`.
    // `pitch` is espeak-ng's own, 0..100 (50 the voice's).
    bool synthesize(const QString &voiceName, int wordsPerMinute, const QString &text, const PcmSink &sink,
                    bool endPause = true, QStringList *phonemes = nullptr, const WordSink &words = {},
                    int pitch = 50);

    // The IPA phonemes of a text in the voice's language, one phoneme per token,
    // tokens separated by '_' and words by spaces; empty on failure.
    QString ipaPhonemes(const QString &voiceName, const QString &text);

    // How long the process may take to answer before it is taken for hung.
    static constexpr int kAnswerMs = 30000;

private:
    // With m_lock held: the process, started when there is none; false when it could
    // not be started.
    bool start();
    void stop();    // ends the process and waits for it
    void abandon(); // kills the process (gone, hung or out of step) and waits for it
    // With m_lock held: sends a request and returns the process's answer to it, or
    // an empty message when the process is gone or hung (and then ended).
    QByteArray ask(const QByteArray &request);
    QByteArray answer(); // the next message of the process, as ask() does
    struct Attempt;
    // One attempt at a synthesis request: true when the process said it is done.
    bool synthesizeOnce(const QByteArray &request, Attempt &attempt);

    std::mutex m_lock;
    int m_sampleRate = 0;
    QList<Voice> m_voices;
    MessageSocket m_socket; // guarded by m_lock, like the process
    int m_pid = 0;
};

// Plain text for espeak-ng: control characters (which espeak-ng takes as embedded
// commands) become spaces; everything else is left as it is.
QString espeakPlainText(const QString &text);

} // namespace speech

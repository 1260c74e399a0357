#pragma once

#include "speech/audio/Pcm.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <mutex>

namespace speech {

// libespeak-ng, which keeps process-wide state: one owner, initialised on first use
// (ESPEAK_DATA_PATH, when set, names the data folder), serialising every call into the
// library behind one lock. The synthesizer speaks through it and the recogniser's
// phonetizer asks it for pronunciations.
class EspeakLibrary
{
public:
    static EspeakLibrary &instance();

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

private:
    EspeakLibrary();
    ~EspeakLibrary();
    bool loadVoice(const QString &voiceName); // with m_lock held

    std::mutex m_lock;
    int m_sampleRate = 0;
    QString m_loadedVoice; // guarded by m_lock
    QList<Voice> m_voices;
};

// Plain text for espeak-ng: control characters (which espeak-ng takes as embedded
// commands) become spaces; everything else is left as it is.
QString espeakPlainText(const QString &text);

} // namespace speech

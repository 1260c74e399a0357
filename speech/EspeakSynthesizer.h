#pragma once

#include "Synthesizer.h"

#include <mutex>

namespace speech {

// espeak-ng's voices. The library keeps process-wide state, so there is one instance,
// initialised on first use (ESPEAK_DATA_PATH, when set, names the data folder) and
// serialising every synthesis behind one lock.
class EspeakSynthesizer final : public Synthesizer
{
public:
    static EspeakSynthesizer &instance();

    QString name() const override { return QStringLiteral("espeak-ng"); }
    bool isAvailable() const override { return m_sampleRate > 0; }
    QList<VoiceInfo> voices() const override { return m_voices; }
    int sampleRate(const QString &) const override { return m_sampleRate; }
    bool synthesize(const QString &voiceId, int rate, const QString &text,
                    const PcmSink &sink) override;

    // The IPA phonemes of a text in the voice's language, one phoneme per token,
    // tokens separated by '_' and words by spaces; empty on failure.
    QString ipaPhonemes(const QString &voiceId, const QString &text);

    // Words per minute that espeak-ng is given for a rate of -10..10.
    static int wordsPerMinute(int rate);

private:
    EspeakSynthesizer();
    bool loadVoice(const QString &voiceId); // with m_lock held
    ~EspeakSynthesizer() override;

    std::mutex m_lock;
    int m_sampleRate = 0;
    QString m_loadedVoice; // guarded by m_lock
    QList<VoiceInfo> m_voices;
};

// Plain text for espeak-ng: control characters (which espeak-ng takes as embedded
// commands) become spaces; everything else is left as it is.
QString espeakPlainText(const QString &text);

} // namespace speech

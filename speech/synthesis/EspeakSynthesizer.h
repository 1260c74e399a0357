#pragma once

#include "speech/synthesis/Synthesizer.h"

namespace speech {

// espeak-ng's voices, spoken through the library's one owner (EspeakLibrary).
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

    // Words per minute that espeak-ng is given for a rate of -10..10.
    static int wordsPerMinute(int rate);

private:
    EspeakSynthesizer();

    int m_sampleRate = 0;
    QList<VoiceInfo> m_voices;
};

} // namespace speech

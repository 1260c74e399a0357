#pragma once

#include "speech/synthesis/Synthesizer.h"

#include <mutex>

struct cst_voice_struct;

namespace speech {

// flite's English voices (kal, kal16, awb, rms, slt), which listeners and recognisers
// understand far better than espeak-ng's English. One instance; flite's state is
// shared, so every synthesis runs behind one lock. Text flite cannot say (anything
// beyond ASCII, Chinese characters for example) is skipped.
class FliteSynthesizer final : public Synthesizer
{
public:
    static FliteSynthesizer &instance();

    QString name() const override { return QStringLiteral("flite"); }
    bool isAvailable() const override { return !m_voices.isEmpty(); }
    QList<VoiceInfo> voices() const override;
    int sampleRate(const QString &voiceId) const override;
    using Synthesizer::synthesize;
    bool synthesize(const QString &voiceId, int rate, int pitch, const QString &text, const PcmSink &sink,
                    const WordSink &words) override;

    // How much longer than normal each sound lasts for a rate of -10..10.
    static float durationStretch(int rate);

private:
    FliteSynthesizer();

    struct Voice {
        VoiceInfo info;
        cst_voice_struct *voice;
        int sampleRate;
        float f0Mean; // the diphone voice's intonation target, which a pitch scales (0: none)
    };
    std::mutex m_lock;
    QList<Voice> m_voices;
};

// The text as flite reads it: ASCII only, everything else a space.
QByteArray flitePlainText(const QString &text);

} // namespace speech

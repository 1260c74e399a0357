#include "speech/synthesis/FliteSynthesizer.h"

extern "C" {
#include <flite/flite.h>

cst_voice *register_cmu_us_kal(const char *voxdir);
cst_voice *register_cmu_us_kal16(const char *voxdir);
cst_voice *register_cmu_us_awb(const char *voxdir);
cst_voice *register_cmu_us_rms(const char *voxdir);
cst_voice *register_cmu_us_slt(const char *voxdir);
}

#include <cmath>

namespace speech {

namespace {

struct StreamTarget {
    const PcmSink *sink;
    bool stopped = false;
};

int streamChunk(const cst_wave *wave, int start, int size, int, cst_audio_streaming_info *info)
{
    auto *target = static_cast<StreamTarget *>(info->userdata);
    if (size > 0 && !(*target->sink)(reinterpret_cast<const int16_t *>(wave->samples + start), std::size_t(size))) {
        target->stopped = true;
        return CST_AUDIO_STREAM_STOP;
    }
    return CST_AUDIO_STREAM_CONT;
}

} // namespace

FliteSynthesizer &FliteSynthesizer::instance()
{
    static FliteSynthesizer synthesizer;
    return synthesizer;
}

FliteSynthesizer::FliteSynthesizer()
{
    flite_init();
    // RMS is listed first: the clearest of them to a recogniser (bench/run.sh measures
    // it: 1.5% word errors, kal16 and AWB 2.9%, SLT 9.7%, kal 35%, espeak-ng 63%).
    const struct {
        const char *id;
        const char *name;
        cst_voice *(*registerVoice)(const char *);
        int rank;
    } known[] = {
        {"rms", "Flite RMS (English, US, male)", register_cmu_us_rms, 1},
        {"kal16", "Flite Kal16 (English, US, male)", register_cmu_us_kal16, 3},
        {"slt", "Flite SLT (English, US, female)", register_cmu_us_slt, 3},
        {"awb", "Flite AWB (English, Scottish, male)", register_cmu_us_awb, 3},
        {"kal", "Flite Kal (English, US, male, 8 kHz)", register_cmu_us_kal, 3},
    };
    for (const auto &k : known) {
        cst_voice *voice = k.registerVoice(nullptr);
        if (!voice)
            continue;
        // The voice's own sample rate, from a word spoken once.
        cst_wave *probe = flite_text_to_wave("a", voice);
        const int rate = probe ? probe->sample_rate : 0;
        if (probe)
            delete_wave(probe);
        if (rate <= 0)
            continue;
        m_voices.append({{QString::fromLatin1(k.id), QString::fromUtf8(k.name), QStringLiteral("en-us"), k.rank},
                         voice, rate});
    }
}

QList<VoiceInfo> FliteSynthesizer::voices() const
{
    QList<VoiceInfo> list;
    for (const Voice &voice : m_voices)
        list.append(voice.info);
    return list;
}

int FliteSynthesizer::sampleRate(const QString &voiceId) const
{
    for (const Voice &voice : m_voices)
        if (voice.info.id == voiceId)
            return voice.sampleRate;
    return 0;
}

float FliteSynthesizer::durationStretch(int rate)
{
    // The same scale as espeak-ng's: 0 the voice's own rate, each end three times
    // slower or faster.
    return float(std::pow(3.0, -std::clamp(rate, -10, 10) / 10.0));
}

bool FliteSynthesizer::synthesize(const QString &voiceId, int rate, const QString &text, const PcmSink &sink)
{
    const QByteArray plain = flitePlainText(text);
    std::lock_guard guard(m_lock);
    cst_voice *voice = nullptr;
    for (const Voice &v : std::as_const(m_voices))
        if (v.info.id == voiceId)
            voice = v.voice;
    if (!voice)
        return false;
    if (plain.trimmed().isEmpty())
        return true; // nothing flite can say
    StreamTarget target{&sink};
    cst_audio_streaming_info *info = new_audio_streaming_info();
    info->asc = streamChunk;
    info->userdata = &target;
    feat_set(voice->features, "streaming_info", audio_streaming_info_val(info));
    feat_set_float(voice->features, "duration_stretch", durationStretch(rate));
    flite_text_to_speech(plain.constData(), voice, "none");
    feat_remove(voice->features, "streaming_info");
    return true;
}

QByteArray flitePlainText(const QString &text)
{
    QByteArray plain;
    plain.reserve(text.size());
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        plain.append(u >= 0x20 && u < 0x7f ? char(u) : (u == u'\n' ? '\n' : ' '));
    }
    return plain;
}

} // namespace speech

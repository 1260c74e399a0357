#include "speech/synthesis/FliteSynthesizer.h"

extern "C" {
#include <flite/flite.h>

cst_voice *register_cmu_us_kal(const char *voxdir);
cst_voice *register_cmu_us_kal16(const char *voxdir);
cst_voice *register_cmu_us_awb(const char *voxdir);
cst_voice *register_cmu_us_rms(const char *voxdir);
cst_voice *register_cmu_us_slt(const char *voxdir);
}

#include <algorithm>
#include <cmath>
#include <cstring>

namespace speech {

namespace {

struct StreamTarget {
    WordPacedSink *paced = nullptr;
    const WordSink *words = nullptr;
    const QByteArray *text = nullptr;
    bool stopped = false;
    bool firstUtterance = true;
    bool leading = false; // in the text's opening pause, of which nothing is handed on
    int pauseEnd = 0;     // where that pause was planned to end, in samples
    int noise = 0;        // the loudest sample of its first moment
    int trim = 0;         // the samples left out at the start of the utterance under way
};

// flite opens every utterance with a pause of about 200 ms. Between sentences it is
// the reader's pause; before the text's first word it only keeps the listener
// waiting, and is left out up to a moment before the first sound. That sound is found
// in the samples: the statistical voices start it up to 70 ms before the pause's
// planned end. It is the first sample well above the pause's own noise (a few units in
// the statistical voices, up to a hundred in the recorded pause of the diphone ones).
constexpr int kOnsetLevel = 100; // about -50 dBFS
constexpr int kOnsetOverNoise = 3;
constexpr float kNoiseSeconds = 0.02f;
constexpr float kKeptSeconds = 0.01f;

int plannedPauseEnd(const cst_utterance *utterance, int sampleRate)
{
    const cst_item *first = relation_head(utt_relation(utterance, "Segment"));
    if (!first || strcmp(item_feat_string(first, "name"), "pau") != 0)
        return 0;
    return int(item_feat_float(first, "end") * float(sampleRate));
}

// Where a token of flite's tokenizer is written in the text: it reports the place
// after the token, its trailing punctuation and the one blank it read past (none at
// the end of the text).
qsizetype tokenStart(const QByteArray &text, const cst_item *token)
{
    if (!item_feat_present(token, "name") || !item_feat_present(token, "punc") || !item_feat_present(token, "file_pos"))
        return -1;
    const char *name = item_feat_string(token, "name");
    const qsizetype length = qsizetype(strlen(name));
    const qsizetype after = item_feat_int(token, "file_pos") - qsizetype(strlen(item_feat_string(token, "punc")));
    for (const qsizetype start : {after - 1 - length, after - length})
        if (start >= 0 && start + length <= text.size() && text.mid(start, length) == name)
            return start;
    return -1;
}

// The start of each token's first word, in samples, from the utterance's segment
// times: where the word's first segment begins.
void listWords(StreamTarget &target, const cst_utterance *utterance, int sampleRate)
{
    int last = 0;
    for (const cst_item *token = relation_head(utt_relation(utterance, "Token")); token; token = item_next(token)) {
        const cst_item *word = item_as(item_daughter(token), "Word");
        if (!word)
            continue;
        const qsizetype start = tokenStart(*target.text, token);
        if (start < 0)
            continue;
        const float seconds = ffeature_float(word, "R:SylStructure.daughter1.daughter1.R:Segment.p.end");
        const int sample = std::max(last, int(seconds * float(sampleRate)) - target.trim);
        last = sample;
        target.paced->addWord(sample, start, qsizetype(strlen(item_feat_string(token, "name"))));
    }
}

int streamChunk(const cst_wave *wave, int start, int size, int, cst_audio_streaming_info *info)
{
    auto *target = static_cast<StreamTarget *>(info->userdata);
    const int rate = wave->sample_rate;
    // Each utterance is a sound of its own, its samples counted from 0.
    if (start == 0) {
        target->paced->restart();
        target->trim = 0;
        target->leading = target->firstUtterance;
        target->pauseEnd = target->leading ? plannedPauseEnd(info->utt, rate) : 0;
        target->noise = 0;
        target->firstUtterance = false;
        if (!target->leading && *target->words)
            listWords(*target, info->utt, rate);
    }
    // The utterance's samples so far stay in the wave: what the opening pause held
    // back is still there once the first sound is found.
    const auto *samples = reinterpret_cast<const int16_t *>(wave->samples);
    int from = start;
    if (target->leading) {
        const int noiseEnd = int(kNoiseSeconds * float(rate));
        for (int i = start; i < std::min(start + size, noiseEnd); ++i)
            target->noise = std::max(target->noise, std::abs(int(samples[i])));
        const int level = std::max(kOnsetLevel, kOnsetOverNoise * target->noise);
        int onset = std::max(start, noiseEnd);
        while (onset < start + size && onset < target->pauseEnd && std::abs(int(samples[onset])) <= level)
            ++onset;
        if (onset >= start + size && onset < target->pauseEnd)
            return CST_AUDIO_STREAM_CONT; // quiet so far
        target->leading = false;
        target->trim = std::max(0, onset - int(kKeptSeconds * float(rate)));
        from = target->trim;
        if (*target->words)
            listWords(*target, info->utt, rate);
    }
    if (start + size > from && !target->paced->hand(samples + from, start + size - from)) {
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
                         voice, rate, get_param_float(voice->features, "int_f0_target_mean", 0.0f)});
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

bool FliteSynthesizer::synthesize(const QString &voiceId, int rate, int pitch, const QString &text,
                                  const PcmSink &sink, const WordSink &words)
{
    const QByteArray plain = flitePlainText(text);
    std::lock_guard guard(m_lock);
    cst_voice *voice = nullptr;
    float f0Mean = 0;
    for (const Voice &v : std::as_const(m_voices)) {
        if (v.info.id == voiceId) {
            voice = v.voice;
            f0Mean = v.f0Mean;
        }
    }
    if (!voice)
        return false;
    if (plain.trimmed().isEmpty())
        return true; // nothing flite can say
    WordPacedSink paced(sink, words);
    StreamTarget target;
    target.paced = &paced;
    target.words = &words;
    target.text = &plain;
    cst_audio_streaming_info *info = new_audio_streaming_info();
    info->asc = streamChunk;
    info->userdata = &target;
    feat_set(voice->features, "streaming_info", audio_streaming_info_val(info));
    feat_set_float(voice->features, "duration_stretch", durationStretch(rate));
    // The diphone voice (kal) aims its intonation at a mean, which a pitch moves. The
    // statistical voices (rms, slt, awb) take their pitch from their models: in this
    // flite, neither that mean nor "f0_shift" changes it, so they have no pitch.
    if (f0Mean > 0)
        feat_set_float(voice->features, "int_f0_target_mean", f0Mean * float(pitchFactor(pitch)));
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

#include "speech/dictation/SphinxDecoder.h"

#include "speech/dictation/Phonetizer.h"
#include "speech/soundfile/PcmConverter.h"

#include <pocketsphinx.h>
#include <sphinxbase/feat.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTextStream>

#include <cmath>
#include <cstdio>

namespace speech {

namespace {

// Two names taken in turn, so that new phrases never replace the search that is
// decoding the utterance under way.
const char *const kPhraseSearch[2] = {"phrases-a", "phrases-b"};
// Dictation is the search the decoder makes at start, under PocketSphinx's default name.
const char *const kDictationSearch = "_default";
// The longest first utterance (in seconds) that is decoded again; a longer one keeps
// its first decoding.
constexpr qsizetype kFirstUtteranceLimit = 30;
// How far the first utterance may move the mean of the first cepstral coefficient (the
// level of the speech) before it is decoded again with the mean it found.
constexpr float kMeanShift = 8.0f;
// The share of the phrase model in the interpolation.
constexpr float kPhraseWeight = 0.4f;

// Splits at single spaces, as the phrases' words are given; lower case, as the
// dictionary holds them.
QStringList phraseWords(const QString &phrase)
{
    QStringList words;
    for (const QString &word : phrase.split(QLatin1Char(' '), Qt::SkipEmptyParts))
        words.append(word.toLower());
    return words;
}

// A small ARPA model in which every phrase is a likely sentence of its own, and every
// phrase word a likely word anywhere.
QByteArray phraseArpa(const QList<QStringList> &phrases)
{
    QStringList unigrams{QStringLiteral("<s>"), QStringLiteral("</s>")};
    QSet<QString> bigramSet;
    QStringList bigrams;
    for (const QStringList &words : phrases) {
        for (const QString &w : words)
            if (!unigrams.contains(w))
                unigrams.append(w);
        QStringList chain = QStringList{QStringLiteral("<s>")} + words + QStringList{QStringLiteral("</s>")};
        for (qsizetype i = 0; i + 1 < chain.size(); ++i) {
            const QString pair = chain[i] + QLatin1Char(' ') + chain[i + 1];
            if (!bigramSet.contains(pair)) {
                bigramSet.insert(pair);
                bigrams.append(pair);
            }
        }
    }
    QByteArray out;
    QTextStream arpa(&out);
    arpa << "\\data\\\nngram 1=" << unigrams.size() << "\nngram 2=" << bigrams.size() << "\n\n\\1-grams:\n";
    const double uniform = -std::log10(double(unigrams.size()));
    for (const QString &w : unigrams)
        arpa << (w == QLatin1String("<s>") ? -99.0 : uniform) << ' ' << w << " -0.3\n";
    arpa << "\n\\2-grams:\n";
    for (const QString &pair : bigrams)
        arpa << -0.1 << ' ' << pair << '\n';
    arpa << "\n\\end\\\n";
    arpa.flush();
    return out;
}

} // namespace

SphinxDecoder::SphinxDecoder() = default;

SphinxDecoder::~SphinxDecoder()
{
    close();
}

bool SphinxDecoder::open(const RecognizerEngine &engine, const SpeakerProfile &profile)
{
    if (!profile.isEmpty()) {
        if (openWith(engine, profile))
            return true;
        std::fprintf(stderr, "vocarim: the speech profile could not be loaded; recognising without it\n");
    }
    return openWith(engine, {});
}

bool SphinxDecoder::openWith(const RecognizerEngine &engine, const SpeakerProfile &profile)
{
    close();
    // The adapted model replaces the engine's; failing that, the speaker transform
    // adapts the engine's model as it loads.
    const QByteArray model = (profile.adaptedModel.isEmpty() ? engine.acousticModel : profile.adaptedModel).toUtf8();
    const QByteArray transform = profile.adaptedModel.isEmpty() ? profile.transform.toUtf8() : QByteArray();
    m_config = cmd_ln_init(nullptr, ps_args(), TRUE,
                           "-hmm", model.constData(),
                           "-dict", engine.dictionary.toUtf8().constData(),
                           "-lm", engine.languageModel.toUtf8().constData(),
                           "-samprate", QByteArray::number(engine.sampleRate).constData(),
                           // The pause that ends an utterance: its text is shown that
                           // long after the speaker stops.
                           "-vad_postspeech", QByteArray::number(engine.endPauseFrames).constData(),
                           "-logfn", "/dev/null",
                           nullptr);
    if (!m_config)
        return false;
    if (!transform.isEmpty())
        cmd_ln_set_str_r(m_config, "-mllr", transform.constData());
    m_decoder = ps_init(m_config);
    if (!m_decoder) {
        cmd_ln_free_r(m_config);
        m_config = nullptr;
        return false;
    }
    if (engine.sampleRate != kSampleRate) {
        m_resampler = std::make_unique<PcmConverter>();
        if (!m_resampler->open(kSampleRate, engine.sampleRate, AV_SAMPLE_FMT_S16)) {
            close();
            return false;
        }
    }
    // (Asking the decoder for its current search leaks an iterator in this version of
    // the library: the current search is tracked here instead.)
    if (!ps_get_lm(m_decoder, kDictationSearch)) {
        close();
        return false;
    }
    m_currentSearch = QString::fromLatin1(kDictationSearch);
    m_engine = engine;
    m_profile = profile.adaptedModel.isEmpty() ? (transform.isEmpty() ? Profile::None : Profile::Transform)
                                               : Profile::AdaptedModel;
    restartUtterance();
    return true;
}

void SphinxDecoder::close()
{
    if (m_decoder) {
        if (m_started)
            ps_end_utt(m_decoder);
        ps_free(m_decoder);
    }
    // The phrase sets borrowed these models; the searches that held the sets are gone.
    for (ngram_model_t *&model : m_phraseModels) {
        if (model)
            ngram_model_free(model);
        model = nullptr;
    }
    if (m_config)
        cmd_ln_free_r(m_config);
    m_decoder = nullptr;
    m_config = nullptr;
    m_started = m_speaking = false;
    m_phrases.clear();
    m_pendingSearch.clear();
    m_profile = Profile::None;
    m_engine = {};
    m_resampler.reset();
    m_cmnSettled = false;
    m_firstUtterance.clear();
}

void SphinxDecoder::restartUtterance()
{
    if (m_started)
        ps_end_utt(m_decoder);
    applyPendingSearch();
    m_started = ps_start_utt(m_decoder) >= 0;
    m_speaking = false;
    m_firstUtterance.clear();
    if (!m_cmnSettled)
        m_meanAtStart = cepstralMean();
}

float SphinxDecoder::cepstralMean() const
{
    const feat_t *features = ps_get_feat(m_decoder);
    return features && features->cmn_struct ? float(features->cmn_struct->cmn_mean[0]) : 0.0f;
}

void SphinxDecoder::applyPendingSearch()
{
    if (m_pendingSearch.isEmpty())
        return;
    if (ps_set_search(m_decoder, m_pendingSearch.toUtf8().constData()) >= 0)
        m_currentSearch = m_pendingSearch;
    m_pendingSearch.clear();
}

void SphinxDecoder::feed(const int16_t *samples, std::size_t count, const Result &result)
{
    if (!m_decoder || !m_started)
        return;
    if (!m_resampler) {
        decode(samples, count, result);
        return;
    }
    QByteArray resampled;
    if (m_resampler->convert(samples, count, resampled))
        decode(reinterpret_cast<const int16_t *>(resampled.constData()), std::size_t(resampled.size() / 2), result);
}

void SphinxDecoder::decode(const int16_t *samples, std::size_t count, const Result &result)
{
    // In blocks, so that an utterance that ends within the audio ends there.
    const std::size_t kBlock = std::size_t(m_engine.sampleRate) / 50; // 20 ms
    for (std::size_t at = 0; at < count; at += kBlock) {
        const std::size_t n = std::min(kBlock, count - at);
        ps_process_raw(m_decoder, samples + at, n, FALSE, FALSE);
        if (m_engine.decodeFirstAgain && !m_cmnSettled
            && m_firstUtterance.size() < std::size_t(kFirstUtteranceLimit * m_engine.sampleRate))
            m_firstUtterance.insert(m_firstUtterance.end(), samples + at, samples + at + n);
        const bool speech = ps_get_in_speech(m_decoder);
        if (speech)
            m_speaking = true;
        else if (m_speaking)
            flush(result);
    }
}

void SphinxDecoder::flush(const Result &result)
{
    if (!m_decoder || !m_started)
        return;
    const bool hadSpeech = m_speaking;
    ps_end_utt(m_decoder);
    m_started = false;
    if (hadSpeech) {
        if (m_engine.decodeFirstAgain && !m_cmnSettled && !m_firstUtterance.empty() && std::abs(cepstralMean() - m_meanAtStart) > kMeanShift) {
            // The cepstral mean started from the model's guess, which may be far from
            // this microphone's: now that this speech has set it, the utterance is
            // decoded again. Only the first utterance after opening pays for this, and
            // only with a model that asks for it.
            // The mean is put back as this speech left it, so that what follows is
            // normalised as if it had been heard once.
            cmn_t *mean = ps_get_feat(m_decoder)->cmn_struct;
            const std::vector<mfcc_t> means(mean->cmn_mean, mean->cmn_mean + mean->veclen);
            const std::vector<mfcc_t> sums(mean->sum, mean->sum + mean->veclen);
            const int32 frames = mean->nframe;
            if (ps_start_utt(m_decoder) >= 0) {
                ps_process_raw(m_decoder, m_firstUtterance.data(), m_firstUtterance.size(), FALSE, FALSE);
                ps_end_utt(m_decoder);
            }
            std::copy(means.begin(), means.end(), mean->cmn_mean);
            std::copy(sums.begin(), sums.end(), mean->sum);
            mean->nframe = frames;
        }
        m_cmnSettled = true;
        int32 score = 0;
        const char *hyp = ps_get_hyp(m_decoder, &score);
        QString text = QString::fromUtf8(hyp ? hyp : "").simplified();
        if (m_engine.isMandarin())
            text = chineseText(text);
        if (!text.isEmpty() && result)
            result(text);
    }
    restartUtterance();
}

void SphinxDecoder::startStream(const Result &result)
{
    if (!m_decoder)
        return;
    flush(result); // hands over the utterance under way
    if (m_started)
        ps_end_utt(m_decoder); // the new stream starts a new one
    m_started = false;
    ps_start_stream(m_decoder);
    if (m_resampler) // the new stream does not continue the samples the resampler holds
        m_resampler->open(kSampleRate, m_engine.sampleRate, AV_SAMPLE_FMT_S16);
    restartUtterance();
}

QString SphinxDecoder::pronunciation(const QString &word) const
{
    return m_engine.isMandarin() ? mandarinPronunciation(word) : cmuPronunciation(word);
}

bool SphinxDecoder::setPhrases(const QStringList &phrases)
{
    if (!m_decoder)
        return false;
    // The earlier phrases go first: back to dictation alone.
    m_phrases.clear();
    m_pendingSearch = QString::fromLatin1(kDictationSearch);
    QList<QStringList> wordLists;
    for (const QString &phrase : phrases)
        if (const QStringList words = phraseWords(phrase); !words.isEmpty())
            wordLists.append(words);
    if (wordLists.isEmpty()) {
        if (!m_speaking)
            restartUtterance();
        return true;
    }

    // Words the dictionary lacks get a pronunciation first.
    for (const QStringList &words : std::as_const(wordLists)) {
        for (const QString &word : words) {
            const QByteArray w = word.toUtf8();
            if (char *known = ps_lookup_word(m_decoder, w.constData())) {
                ckd_free(known);
                continue;
            }
            const QString phones = pronunciation(word);
            if (phones.isEmpty() || ps_add_word(m_decoder, w.constData(), phones.toUtf8().constData(), FALSE) < 0)
                return false;
        }
    }

    QTemporaryDir folder;
    if (!folder.isValid())
        return false;
    const QString path = folder.filePath(QStringLiteral("phrases.arpa"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(phraseArpa(wordLists)) < 0)
        return false;
    file.close();

    logmath_t *logmath = ps_get_logmath(m_decoder);
    ngram_model_t *phraseModel = ngram_model_read(m_config, path.toUtf8().constData(), NGRAM_ARPA, logmath);
    ngram_model_t *dictation = ps_get_lm(m_decoder, kDictationSearch);
    if (!phraseModel || !dictation) {
        if (phraseModel)
            ngram_model_free(phraseModel);
        return false;
    }
    // The set borrows both models: the dictation search owns its model, and this
    // decoder keeps the phrase model until the set's search is replaced or freed.
    ngram_model_t *models[] = {dictation, phraseModel};
    const char *names[] = {"dictation", "phrases"};
    const float32 weights[] = {1.0f - kPhraseWeight, kPhraseWeight};
    ngram_model_t *set = ngram_model_set_init(m_config, models, const_cast<char **>(names), weights, 2);
    if (!set) {
        ngram_model_free(phraseModel);
        return false;
    }
    // Never replace the search that decodes the utterance under way.
    m_phraseSlot = m_currentSearch == QLatin1String(kPhraseSearch[0]) ? 1 : 0;
    const int status = ps_set_lm(m_decoder, kPhraseSearch[m_phraseSlot], set);
    ngram_model_free(set); // the search keeps its own reference
    if (status < 0) {
        ngram_model_free(phraseModel);
        return false;
    }
    if (m_phraseModels[m_phraseSlot]) // its set went with the search that ps_set_lm replaced
        ngram_model_free(m_phraseModels[m_phraseSlot]);
    m_phraseModels[m_phraseSlot] = phraseModel;
    m_pendingSearch = QString::fromLatin1(kPhraseSearch[m_phraseSlot]);
    m_phrases = phrases;
    if (!m_speaking)
        restartUtterance();
    return true;
}

} // namespace speech

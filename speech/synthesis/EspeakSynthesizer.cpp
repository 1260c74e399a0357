#include "speech/synthesis/EspeakSynthesizer.h"

#include "speech/espeak/EspeakLibrary.h"
#include "speech/mandarin/MandarinPieces.h"

#include <espeak-ng/speak_lib.h>

#include <QSet>

#include <atomic>
#include <algorithm>
#include <cmath>

namespace speech {

namespace {

// Names are mostly readable already; some use "_" for a space.
QString readableName(const QString &name)
{
    return QString(name).replace(QLatin1Char('_'), QLatin1Char(' ')).simplified();
}

// Mandarin first, then US English, then every other voice in espeak-ng's own order.
int listingRank(const VoiceInfo &voice)
{
    if (voice.language == QLatin1String("cmn"))
        return 0;
    if (voice.language == QLatin1String("en-us"))
        return 2;
    return 3;
}

} // namespace

EspeakSynthesizer &EspeakSynthesizer::instance()
{
    static EspeakSynthesizer synthesizer;
    return synthesizer;
}

EspeakSynthesizer::EspeakSynthesizer()
{
    const EspeakLibrary &library = EspeakLibrary::instance();
    QSet<QString> names;
    for (const EspeakLibrary::Voice &v : library.voices()) {
        // espeak-ng selects a voice by its name, which is unique among its voices.
        VoiceInfo info{v.name, readableName(v.name), v.language};
        if (names.contains(info.displayName))
            info.displayName += QStringLiteral(" [%1]").arg(v.identifier);
        names.insert(info.displayName);
        info.listingRank = listingRank(info);
        m_voices.append(info);
        if (v.language == QLatin1String("cmn-latn-pinyin")) {
            m_pinyinVoice = v.name;
            m_latinAsPinyinVoice = v.name;
        }
        if (v.language == QLatin1String("en-us"))
            m_englishVoice = v.name;
        if (v.language == QLatin1String("cmn") || v.language.startsWith(QLatin1String("cmn-")))
            m_mandarinVoices.append(v.name);
    }
    if (m_pinyinVoice.isEmpty()) // without the pinyin voice, espeak-ng reads its own way
        m_mandarinVoices.clear();
    std::stable_sort(m_voices.begin(), m_voices.end(),
                     [](const VoiceInfo &a, const VoiceInfo &b) { return a.listingRank < b.listingRank; });
    if (!m_voices.isEmpty())
        m_sampleRate = library.sampleRate();
}

int EspeakSynthesizer::espeakPitch(int pitch)
{
    // espeak-ng's base pitch runs 0..100, 50 the voice's own; 0..100 spans about an
    // octave, so that -10..10 is 20..80.
    return 50 + 3 * std::clamp(pitch, -10, 10);
}

int EspeakSynthesizer::wordsPerMinute(int rate)
{
    // 0 is espeak-ng's normal rate; each end is three times slower or faster, limited
    // to the slowest rate that espeak-ng accepts (it speeds up beyond 450 with sonic).
    const double wpm = espeakRATE_NORMAL * std::pow(3.0, std::clamp(rate, -10, 10) / 10.0);
    return std::max(espeakRATE_MINIMUM, static_cast<int>(std::lround(wpm)));
}

QList<EspeakSynthesizer::Part> EspeakSynthesizer::parts(const QString &voiceId, const QString &text) const
{
    if (!m_mandarinVoices.contains(voiceId))
        return {{voiceId, text, {}}};
    const bool latinAsPinyin = voiceId == m_latinAsPinyinVoice || m_englishVoice.isEmpty();
    QList<Part> parts;
    for (const MandarinPiece &piece : mandarinPieces(text, latinAsPinyin)) {
        Part part{piece.english ? m_englishVoice : m_pinyinVoice, QString(), {}};
        part.text = piece.line(&part.words);
        parts.append(part);
    }
    return parts;
}

// A text rendered ahead in a copy of the library of its own, while the text before it
// is said.
struct EspeakSynthesizer::Ahead {
    QString voiceId;
    int rate = 0;
    int pitch = 0;
    QString text;
    std::atomic<bool> cancelled{false};
    std::shared_future<Rendered> rendered;

    ~Ahead()
    {
        cancelled = true;
        if (rendered.valid())
            rendered.wait();
    }
};

EspeakSynthesizer::~EspeakSynthesizer()
{
    dropPrepared();
}

void EspeakSynthesizer::prepare(const QString &voiceId, int rate, int pitch, const QString &text)
{
    if (!isAvailable())
        return;
    std::lock_guard<std::mutex> lock(m_lock);
    // The texts take turns in the copies, and each copy says its texts in the order
    // offered, so that an export always gives the same samples (espeak-ng's voice
    // carries a little of each text into the next it says).
    const int lane = m_offered++ % kLanes;
    if (!m_lanes[lane])
        m_lanes[lane] = std::make_shared<Lane>();
    auto ahead = std::make_unique<Ahead>();
    ahead->voiceId = voiceId;
    ahead->rate = rate;
    ahead->pitch = pitch;
    ahead->text = text;
    const std::atomic<bool> *cancelled = &ahead->cancelled; // lives until the text has ended
    ahead->rendered = std::async(std::launch::async, [=, this, on = m_lanes[lane], before = m_laneLast[lane]] {
        if (before.valid())
            before.wait();
        Rendered rendered;
        if (cancelled->load())
            return rendered;
        if (!on->library) // started here, not on the thread that offers the text
            on->library = std::make_unique<EspeakLibrary>();
        const PcmSink keep = [&](const int16_t *samples, std::size_t count) {
            rendered.pcm.append(reinterpret_cast<const char *>(samples), qsizetype(count * sizeof(int16_t)));
            return !cancelled->load();
        };
        rendered.said = synthesizeWith(*on->library, voiceId, rate, text, keep, nullptr, {}, pitch)
                        && !cancelled->load();
        return rendered;
    }).share();
    m_laneLast[lane] = ahead->rendered;
    m_ahead.push_back(std::move(ahead));
}

std::unique_ptr<EspeakSynthesizer::Ahead> EspeakSynthesizer::aheadFor(const QString &voiceId, int rate, int pitch,
                                                                      const QString &text)
{
    std::list<std::unique_ptr<Ahead>> taken; // those passed over are cancelled outside the lock
    {
        std::lock_guard<std::mutex> lock(m_lock);
        if (!takePrepared(m_ahead, taken, [&](const std::unique_ptr<Ahead> &a) {
                return a->voiceId == voiceId && a->rate == rate && a->pitch == pitch && a->text == text;
            }))
            return nullptr;
    }
    return std::move(taken.back());
}

void EspeakSynthesizer::dropPrepared()
{
    std::list<std::unique_ptr<Ahead>> ahead;
    std::shared_future<Rendered> last[kLanes];
    {
        std::lock_guard<std::mutex> lock(m_lock);
        ahead.swap(m_ahead);
        for (int i = 0; i < kLanes; ++i) {
            last[i] = std::exchange(m_laneLast[i], {});
            m_lanes[i].reset(); // each copy of the library ends with the last text on it
        }
        m_offered = 0;
    }
    // Outside the lock: what is being rendered is cancelled and waited for.
    for (const std::unique_ptr<Ahead> &a : ahead)
        a->cancelled = true;
    ahead.clear();
    for (const std::shared_future<Rendered> &text : last)
        if (text.valid())
            text.wait();
}

bool EspeakSynthesizer::synthesize(const QString &voiceId, int rate, int pitch, const QString &text,
                                   const PcmSink &sink, const WordSink &words)
{
    if (!words) {
        if (const std::unique_ptr<Ahead> ahead = aheadFor(voiceId, rate, pitch, text)) {
            const Rendered &rendered = ahead->rendered.get();
            // Handed over a second at a time, so that the sink may stop it as it would
            // stop the voice.
            const auto *samples = reinterpret_cast<const int16_t *>(rendered.pcm.constData());
            const std::size_t count = std::size_t(rendered.pcm.size()) / sizeof(int16_t);
            const std::size_t block = std::size_t(std::max(m_sampleRate, 1));
            for (std::size_t at = 0; at < count; at += block)
                if (!sink(samples + at, std::min(block, count - at)))
                    return true;
            return rendered.said;
        }
    }
    return synthesize(voiceId, rate, text, sink, nullptr, words, pitch);
}

bool EspeakSynthesizer::synthesize(const QString &voiceId, int rate, const QString &text, const PcmSink &sink,
                                   QStringList *phonemes, const WordSink &words, int pitch)
{
    return synthesizeWith(EspeakLibrary::instance(), voiceId, rate, text, sink, phonemes, words, pitch);
}

bool EspeakSynthesizer::synthesizeWith(EspeakLibrary &library, const QString &voiceId, int rate, const QString &text,
                                       const PcmSink &sink, QStringList *phonemes, const WordSink &words, int pitch)
{
    if (!isAvailable())
        return false;
    const QList<Part> said = parts(voiceId, text);
    // The parts follow each other without the pause of a sentence end between them,
    // and nothing more is said once the sink has asked to stop.
    bool stopped = false;
    const PcmSink watched = [&](const int16_t *samples, std::size_t count) {
        stopped = stopped || !sink(samples, count);
        return !stopped;
    };
    // A word espeak-ng reports inside the one told last goes on with it (the parts of
    // a number, of a word it spells), and one reported behind it is not a new word
    // (at a clause's end it reports the place before the clause's last word again).
    // In a part of the reading, a word is the reading's, wherever espeak-ng cuts it.
    qsizetype toldStart = -1;
    qsizetype toldEnd = -1;
    auto tell = [&](qsizetype start, qsizetype end) {
        if (start < toldEnd && start >= toldStart)
            return;
        toldStart = start;
        toldEnd = end;
        words(start, end - start);
    };
    const bool read = m_mandarinVoices.contains(voiceId); // else the text is said as it is
    for (qsizetype i = 0; i < said.size() && !stopped; ++i) {
        const Part &part = said[i];
        WordSink heard;
        qsizetype lastAt = -1;
        if (words && !read) {
            heard = [&](qsizetype start, qsizetype length) {
                if (start >= toldStart)
                    tell(start, start + length);
            };
        } else if (words) {
            heard = [&](qsizetype at, qsizetype) {
                if (at < lastAt)
                    return;
                lastAt = at;
                if (const Part::Word *word = MandarinPiece::wordAt(part.words, at))
                    tell(word->sourceStart, word->sourceEnd);
            };
        }
        if (!library.synthesize(part.voice, wordsPerMinute(rate), part.text, watched, i + 1 == said.size(),
                                phonemes, heard, espeakPitch(pitch)))
            return false;
    }
    return true;
}

} // namespace speech

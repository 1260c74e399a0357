#include "speech/mbrola/MandarinProsody.h"

#include "speech/mbrola/Cn1Phonemes.h"

#include <algorithm>
#include <cmath>

namespace speech {

namespace {

using Target = ProsodyTable::Target;

// What ends a phrase: a break that the text's structure makes, or a mark.
enum class Boundary { None, Break, Comma, Clause, Sentence, Question, LineBreak };

// The kind of pause that the marks of `source` make; a line break counts most.
Boundary boundaryOf(QStringView source)
{
    Boundary kind = Boundary::Comma;
    for (const QChar c : source) {
        if (c == u'\n' || c == u'\u2029')
            return Boundary::LineBreak;
        if (c == u'?' || c == u'？')
            kind = Boundary::Question;
        else if (kind != Boundary::Question && QStringView(u"。.!！…").contains(c))
            kind = Boundary::Sentence;
        else if (kind == Boundary::Comma && QStringView(u"；;：:").contains(c))
            kind = Boundary::Clause;
    }
    return kind;
}

int pauseMs(Boundary kind, const ProsodyTable &t)
{
    switch (kind) {
    case Boundary::None:
        return 0;
    case Boundary::Break:
        return t.phraseBreakMs;
    case Boundary::Comma:
        return t.commaMs;
    case Boundary::Clause:
        return t.clauseMs;
    case Boundary::Sentence:
        return t.sentenceMs;
    case Boundary::Question:
        return t.questionMs;
    case Boundary::LineBreak:
        return t.lineBreakMs;
    }
    return 0;
}

int onsetMs(const QString &onset, const ProsodyTable &t)
{
    static const QStringList twoLetter{QStringLiteral("zh"), QStringLiteral("ch"), QStringLiteral("sh")};
    static const QStringList fricatives{QStringLiteral("f"), QStringLiteral("s"), QStringLiteral("sh"),
                                        QStringLiteral("x"), QStringLiteral("h")};
    const QString initial = twoLetter.contains(onset.left(2)) ? onset.left(2) : onset.left(1);
    const bool medial = onset.size() > initial.size();
    int ms = t.sonorantMs;
    if (initial == u"b" || initial == u"d" || initial == u"g")
        ms = t.unaspiratedStopMs;
    else if (initial == u"p" || initial == u"t" || initial == u"k")
        ms = t.aspiratedStopMs;
    else if (initial == u"z" || initial == u"zh" || initial == u"j")
        ms = t.unaspiratedAffricateMs;
    else if (initial == u"c" || initial == u"ch" || initial == u"q")
        ms = t.aspiratedAffricateMs;
    else if (fricatives.contains(initial))
        ms = t.fricativeMs;
    else if (initial == u"y" || initial == u"w")
        ms = t.glideMs;
    return ms + (medial ? t.medialMs : 0);
}

int finalMs(const QString &final, const ProsodyTable &t)
{
    if (final.endsWith(u'n') || final.endsWith(QStringLiteral("ng")))
        return t.nasalMs;
    static const QStringList diphthongs{QStringLiteral("ai"), QStringLiteral("ao"), QStringLiteral("ei"),
                                        QStringLiteral("ou"), QStringLiteral("ie"), QStringLiteral("iu"),
                                        QStringLiteral("ui"), QStringLiteral("ue")};
    return diphthongs.contains(final) ? t.diphthongMs : t.vowelMs;
}

// Whether an onset carries the tone's pitch: a sonorant initial, or one that holds
// a medial vowel (bi, du, shu).
bool voiced(const QString &onset)
{
    static const QStringList sonorants{QStringLiteral("m"), QStringLiteral("n"), QStringLiteral("l"),
                                       QStringLiteral("r"), QStringLiteral("y"), QStringLiteral("w")};
    static const QStringList voiceless{QStringLiteral("zh"), QStringLiteral("ch"), QStringLiteral("sh")};
    return sonorants.contains(onset) || (onset.size() > 1 && !voiceless.contains(onset));
}

struct Syllable {
    QStringList phonemes;
    int tone = 5;
    qsizetype sourceStart = 0; // of its word
    qsizetype sourceEnd = 0;
    bool questionParticle = false; // 吗
    Boundary after = Boundary::None;
};

// The last syllable of the phrase that starts at `first`: the next one a pause follows,
// or the last of all.
qsizetype phraseEndFrom(const QList<Syllable> &syllables, qsizetype first)
{
    qsizetype last = first;
    while (last + 1 < syllables.size() && syllables[last].after == Boundary::None)
        ++last;
    return last;
}

bool sameWord(const Syllable &a, const Syllable &b)
{
    return a.sourceStart == b.sourceStart && a.sourceEnd == b.sourceEnd && a.sourceStart != a.sourceEnd;
}

// Where to break syllables [first, last] into phrases of at most `longestPhrase`
// syllables, as few as that allows and about as long as each other: after a word, where
// a word that starts a new phrase well is preferred and a neutral syllable never starts
// one. -1 when the stretch is short enough or has no place for a break.
qsizetype phraseBreak(const QList<Syllable> &syllables, qsizetype first, qsizetype last, QStringView source,
                      const ProsodyTable &t)
{
    const qsizetype length = last - first + 1;
    if (length <= t.longestPhrase)
        return -1;
    const qsizetype phrases = (length + t.longestPhrase - 1) / t.longestPhrase;
    const qsizetype before = phrases / 2; // phrases before the break
    const double aim = double(length) * double(before) / double(phrases);
    qsizetype best = -1;
    double bestCost = 0;
    for (qsizetype k = first + t.shortestPhrase - 1; k <= last - t.shortestPhrase; ++k) {
        const Syllable &next = syllables[k + 1];
        if (sameWord(syllables[k], next) || next.tone == 5)
            continue;
        // Each side should still fit in its phrases: a syllable too many costs more
        // than any other reason.
        const qsizetype left = k - first + 1;
        const qsizetype over = std::max<qsizetype>(0, left - before * t.longestPhrase)
                               + std::max<qsizetype>(0, length - left - (phrases - before) * t.longestPhrase);
        double cost = std::abs(double(left) - aim) + 10.0 * double(over);
        if (next.sourceEnd <= source.size()
            && t.breakBefore.contains(source.mid(next.sourceStart, next.sourceEnd - next.sourceStart).toString()))
            cost -= t.breakBeforeBonus;
        if (best < 0 || cost < bestCost) {
            best = k;
            bestCost = cost;
        }
    }
    return best;
}

// Marks the breaks of every stretch between two pauses, each part cut again until all
// are short enough (a list of stretches to cut, not recursion: a hostile text may be
// one long stretch).
void breakPhrases(QList<Syllable> &syllables, QStringView source, const ProsodyTable &t)
{
    QList<std::pair<qsizetype, qsizetype>> stretches;
    for (qsizetype first = 0; first < syllables.size();) {
        const qsizetype last = phraseEndFrom(syllables, first);
        stretches.append({first, last});
        first = last + 1;
    }
    while (!stretches.isEmpty()) {
        const auto [first, last] = stretches.takeLast();
        const qsizetype at = phraseBreak(syllables, first, last, source, t);
        if (at < 0)
            continue;
        syllables[at].after = Boundary::Break;
        stretches.append({first, at});
        stretches.append({at + 1, last});
    }
}

// The pitch as the larynx moves it towards a target line, in semitones over seconds:
// a critically damped approach of the third order, whose level, speed and acceleration
// go on unbroken from one target to the next.
struct Approach {
    double x = 0; // semitones
    double v = 0; // per second
    double a = 0; // per second squared

    struct Line {
        double from;
        double to;
        double seconds;
        double strength;
    };

    // Where the pitch is `t` seconds into `line`, started from this state.
    Approach at(const Line &line, double t) const
    {
        const double m = (line.to - line.from) / line.seconds;
        const double l = line.strength;
        const double c1 = x - line.from;
        const double c2 = v - m + l * c1;
        const double c3 = (a + 2 * l * c2 - l * l * c1) / 2;
        const double e = std::exp(-l * t);
        const double p = c1 + c2 * t + c3 * t * t;
        const double dp = c2 + 2 * c3 * t;
        return {line.from + m * t + p * e, m + (dp - l * p) * e, (2 * c3 - 2 * l * dp + l * l * p) * e};
    }
};

} // namespace

const ProsodyTable &ProsodyTable::standard()
{
    static const ProsodyTable table;
    return table;
}

double mandarinDurationScale(int rate)
{
    return std::pow(2.5, -std::clamp(rate, -10, 10) / 10.0);
}

MandarinProsody MandarinProsody::plan(const QList<MandarinReader::Token> &tokens, QStringView source, int rate,
                                      const ProsodyTable &t)
{
    QList<Syllable> syllables;
    for (const MandarinReader::Token &token : tokens) {
        if (token.kind == MandarinReader::Token::Pause) {
            if (!syllables.isEmpty()) {
                const QStringView marks = source.mid(token.sourceStart, token.sourceEnd - token.sourceStart);
                syllables.last().after = std::max(syllables.last().after, boundaryOf(marks));
            }
            continue;
        }
        if (token.kind != MandarinReader::Token::Syllable)
            continue; // a character the lexicon lacks is not guessed at
        Syllable s;
        s.phonemes = cn1Phonemes(token.text);
        const QChar digit = token.text.isEmpty() ? QChar() : token.text.back();
        s.tone = digit.isDigit() ? digit.digitValue() : 5;
        if (s.tone < 1 || s.tone > 5)
            s.tone = 5;
        s.sourceStart = token.sourceStart;
        s.sourceEnd = token.sourceEnd;
        // 吗 may be read as part of a longer word (了吗): it is that word's last syllable.
        s.questionParticle = token.text.startsWith(QStringLiteral("ma")) && token.sourceEnd > token.sourceStart
                             && token.sourceEnd <= source.size() && source[token.sourceEnd - 1] == u'吗';
        syllables.append(s);
    }
    breakPhrases(syllables, source, t);

    MandarinProsody plan;
    const double scale = mandarinDurationScale(rate);
    // A length at the rate; faster than the normal rate, a kind of sound takes only
    // `elasticity` of the shortening (as the power of the scale).
    auto ms = [scale](double value, double elasticity = 1.0) {
        return std::max(1, int(std::lround(value * (scale < 1 ? std::pow(scale, elasticity) : scale))));
    };
    const double rangeSemitones = 12.0 * std::log2(t.topHz / t.bottomHz);
    auto semitones = [&](double level) { return (level - 1) / 4.0 * rangeSemitones; };
    const double middle = semitones(3);
    auto hz = [&t](double semitones) { return int(std::lround(t.bottomHz * std::pow(2.0, semitones / 12.0))); };
    int clock = 0;
    auto add = [&](const QString &phoneme, int length, QList<QPair<int, int>> pitch = {}) {
        plan.segments.append({phoneme, length, std::move(pitch)});
        clock += length;
    };
    add(QStringLiteral("_"), ms(t.edgeMs));

    qsizetype phraseEnd = -1;
    double phraseSoFarMs = 0; // spoken since the phrase began, at the normal rate
    int thirdTones = 0;   // said in this phrase so far, for the downstep
    int previousTone = 0; // the tone said before (a half third counts as 3); 0 at a phrase's start
    bool sentenceEnds = false;
    Approach pitch;
    for (qsizetype i = 0; i < syllables.size(); ++i) {
        const Syllable &s = syllables[i];
        const bool phraseStart = i > phraseEnd;
        if (phraseStart) { // a new phrase: it runs to the next pause or the end
            phraseEnd = phraseEndFrom(syllables, i);
            phraseSoFarMs = 0;
            thirdTones = 0;
            previousTone = 0;
            const Boundary end = syllables[phraseEnd].after;
            sentenceEnds = end == Boundary::Sentence || end == Boundary::LineBreak
                           || (end == Boundary::None && phraseEnd == syllables.size() - 1);
        }
        const bool phraseFinal = i == phraseEnd;
        // The last syllable of a word, or the one before its neutral ending (谢谢, 想想).
        const bool wordFinal = phraseFinal || !sameWord(s, syllables[i + 1])
                               || (syllables[i + 1].tone == 5 && s.tone != 5
                                   && (i + 1 == phraseEnd || !sameWord(s, syllables[i + 2])));

        const Target *target = &t.tone1;
        double stretch = 1.0;
        switch (s.tone) {
        case 1:
            break;
        case 2:
            target = &t.tone2;
            stretch = t.tone2Stretch;
            break;
        case 3:
            target = phraseFinal ? &t.tone3 : &t.halfTone3;
            stretch = phraseFinal ? t.tone3Stretch : 1.0;
            break;
        case 4:
            target = &t.tone4;
            stretch = t.tone4Stretch;
            break;
        default:
            target = previousTone == 1   ? &t.neutralAfter1
                     : previousTone == 2 ? &t.neutralAfter2
                     : previousTone == 3 ? &t.neutralAfter3
                     : previousTone == 4 ? &t.neutralAfter4
                                         : &t.neutralFirst;
            stretch = t.neutralStretch;
            break;
        }
        const bool rising = phraseFinal && s.questionParticle && s.after == Boundary::Question;

        // How long the syllable lasts: shorter inside a word, drawn out at a phrase's end.
        const QString final = s.phonemes.last();
        const QString onset = s.phonemes.size() > 1 ? s.phonemes.first() : QString();
        double onsetLength = onset.isEmpty() ? 0 : onsetMs(onset, t) * (s.tone == 5 ? 0.8 : 1.0);
        double finalLength = finalMs(final, t) * stretch + (onset.isEmpty() ? t.bareFinalMs : 0);
        if (phraseFinal)
            finalLength *= s.after == Boundary::Break ? t.phraseBreakStretch : t.phraseFinalStretch;
        if (!wordFinal)
            finalLength *= t.wordMedialStretch;
        // Faster speech shortens the consonants and a phrase's last final less than the
        // rest, as speakers do: they keep the tone that ends a phrase whole.
        const int onsetTime = onset.isEmpty() ? 0 : ms(onsetLength, t.onsetElasticity);
        const int finalTime = ms(finalLength, phraseFinal ? t.phraseFinalElasticity : 1.0);

        // The target, in semitones above the bottom of the range: compressed about the
        // middle unless prominent, and lowered by declination, downstep and the
        // sentence's final lowering.
        const double range = phraseFinal ? t.phraseFinalRange : wordFinal ? t.wordFinalRange : t.wordMedialRange;
        const double since = phraseSoFarMs / 1000.0;
        const double sinking = std::min(t.declinationMostSemitones, t.declinationSemitonesPerSecond * since)
                               + t.downstepSemitones * std::min(thirdTones, 2);
        // The final lowering grows over a sentence's last syllables.
        const qsizetype toEnd = phraseEnd - i; // syllables after this one
        const double finalLowering = !sentenceEnds || rising || toEnd >= t.finalLoweringSyllables
                                         ? 0
                                         : t.finalLoweringSemitones * double(t.finalLoweringSyllables - toEnd)
                                               / double(t.finalLoweringSyllables);
        // A piece of the target: its mean moves towards the middle by `range`, its
        // movement shrinks less; a third tone's low part stays low, its identity is there.
        const double shape = range + (1 - range) * t.shapeKept;
        auto level = [&](double chao, double mean) {
            const double st = semitones(chao);
            const double height = std::clamp(st / rangeSemitones, 0.0, 1.0);
            const double compressed = middle + (semitones(mean) - middle) * range + (st - semitones(mean)) * shape;
            return (s.tone == 3 && st < middle ? st : compressed) - finalLowering * (1 - (1 - t.finalLoweringAtTop) * height)
                   - sinking * (t.bottomLowering + (1 - t.bottomLowering) * height);
        };
        // The pitch is planned on the syllable's time at the normal rate, and each sound
        // then keeps its share of it however much it was shortened or drawn out: a tone
        // has the same shape at every rate.
        const double normalMs = onsetLength + finalLength;
        const double seconds = normalMs / 1000.0;
        const double strength = s.tone == 5 && !rising ? t.neutralStrength : t.strength;
        QList<Approach::Line> lines;
        if (rising) { // a question's 吗 rises from where its tone starts
            const double from = level(target->pieces.first().from, target->pieces.first().from);
            lines.append({from, from + t.questionRiseSemitones, seconds, strength});
        } else {
            for (const ProsodyTable::Piece &piece : target->pieces)
                lines.append({level(piece.from, (piece.from + piece.to) / 2), level(piece.to, (piece.from + piece.to) / 2),
                              seconds * piece.share, strength});
        }
        if (phraseStart)
            pitch = {level(target->onset, target->onset), 0, 0};

        // The pitch at a moment of the syllable, in Hz.
        auto at = [&](double sinceStart) {
            Approach state = pitch;
            for (const Approach::Line &line : std::as_const(lines)) {
                if (sinceStart <= line.seconds || &line == &lines.constLast())
                    return hz(state.at(line, std::min(sinceStart, line.seconds)).x);
                state = state.at(line, line.seconds);
                sinceStart -= line.seconds;
            }
            return hz(state.x);
        };

        if (s.sourceStart != s.sourceEnd
            && (plan.words.isEmpty() || plan.words.last().sourceStart != s.sourceStart
                || plan.words.last().sourceEnd != s.sourceEnd))
            plan.words.append({clock, s.sourceStart, s.sourceEnd});
        if (i > 0 && syllables[i - 1].after == Boundary::None)
            add(QStringLiteral("_"), 0); // syllables are joined by a silence of no length

        if (!onset.isEmpty()) {
            QList<QPair<int, int>> points;
            if (voiced(onset))
                points = {{0, at(0)}, {100, at(onsetLength / 1000.0)}};
            add(onset, onsetTime, points);
        }
        QList<QPair<int, int>> points;
        for (int percent = 0; percent <= 100; percent += 20)
            points.append({percent, at((onsetLength + finalLength * percent / 100.0) / 1000.0)});
        add(final, finalTime, points);
        for (const Approach::Line &line : std::as_const(lines))
            pitch = pitch.at(line, line.seconds);

        phraseSoFarMs += normalMs;
        previousTone = s.tone == 5 ? previousTone : s.tone;
        if (s.tone == 3)
            ++thirdTones;
        if (s.after != Boundary::None)
            add(QStringLiteral("_"), ms(pauseMs(s.after, t), t.pauseElasticity));
    }
    if (syllables.isEmpty() || syllables.last().after == Boundary::None)
        add(QStringLiteral("_"), ms(t.edgeMs));
    return plan;
}

QByteArray MandarinProsody::pho() const
{
    QByteArray out;
    out.reserve(segments.size() * 24);
    for (const Segment &segment : segments) {
        out += segment.phoneme.toLatin1();
        out += ' ';
        out += QByteArray::number(segment.ms);
        for (const auto &[percent, frequency] : segment.pitch) {
            out += ' ';
            out += QByteArray::number(percent);
            out += ' ';
            out += QByteArray::number(frequency);
        }
        out += '\n';
    }
    out += "#\n";
    return out;
}

int MandarinProsody::totalMs() const
{
    int total = 0;
    for (const Segment &segment : segments)
        total += segment.ms;
    return total;
}

} // namespace speech

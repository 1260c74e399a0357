#include "speech/mbrola/MandarinProsody.h"

#include "speech/mbrola/Cn1Phonemes.h"

#include <algorithm>
#include <cmath>

namespace speech {

namespace {

using Point = ProsodyTable::Point;

enum class Boundary { None, Comma, Clause, Sentence, Question, LineBreak };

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
    qsizetype sourceStart = 0;
    qsizetype sourceEnd = 0;
    bool questionParticle = false; // 吗
    Boundary after = Boundary::None;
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

    MandarinProsody plan;
    const double scale = mandarinDurationScale(rate);
    auto ms = [scale](double value) { return std::max(1, int(std::lround(value * scale))); };
    auto hz = [&t](double level, double semitones) {
        const double base = t.bottomHz * std::pow(t.topHz / t.bottomHz, (level - 1) / 4.0);
        return int(std::lround(base * std::pow(2.0, semitones / 12.0)));
    };
    int clock = 0;
    auto add = [&](const QString &phoneme, int length, QList<QPair<int, int>> pitch = {}) {
        plan.segments.append({phoneme, length, std::move(pitch)});
        clock += length;
    };
    add(QStringLiteral("_"), ms(t.edgeMs));

    qsizetype phraseStart = 0;
    qsizetype phraseEnd = -1;
    int previousTone = 0; // the tone said before, as said (a half third counts as 3); 0 at a phrase's start
    for (qsizetype i = 0; i < syllables.size(); ++i) {
        const Syllable &s = syllables[i];
        if (i > phraseEnd) { // a new phrase: it runs to the next pause or the end
            phraseStart = i;
            phraseEnd = i;
            while (phraseEnd + 1 < syllables.size() && syllables[phraseEnd].after == Boundary::None)
                ++phraseEnd;
            previousTone = 0;
        }
        const bool phraseFinal = i == phraseEnd;
        const double progress = phraseEnd > phraseStart ? double(i - phraseStart) / double(phraseEnd - phraseStart) : 0;
        const double declination = -t.declinationSemitones * progress;

        const QList<Point> *contour = &t.tone1;
        double stretch = 1.0;
        switch (s.tone) {
        case 1:
            break;
        case 2:
            contour = &t.tone2;
            stretch = t.tone2Stretch;
            break;
        case 3:
            contour = phraseFinal ? &t.tone3 : &t.halfTone3;
            stretch = phraseFinal ? t.tone3Stretch : 1.0;
            break;
        case 4:
            contour = &t.tone4;
            stretch = t.tone4Stretch;
            break;
        default:
            contour = previousTone == 1   ? &t.neutralAfter1
                      : previousTone == 2 ? &t.neutralAfter2
                      : previousTone == 3 ? &t.neutralAfter3
                      : previousTone == 4 ? &t.neutralAfter4
                                          : &t.neutralFirst;
            stretch = t.neutralStretch;
            break;
        }
        const bool rising = phraseFinal && s.questionParticle && s.after == Boundary::Question;

        if (s.sourceStart != s.sourceEnd
            && (plan.words.isEmpty() || plan.words.last().sourceStart != s.sourceStart
                || plan.words.last().sourceEnd != s.sourceEnd))
            plan.words.append({clock, s.sourceStart, s.sourceEnd});
        if (i > 0 && syllables[i - 1].after == Boundary::None)
            add(QStringLiteral("_"), 0); // syllables are joined by a silence of no length

        const QString final = s.phonemes.last();
        if (s.phonemes.size() > 1) {
            const QString &onset = s.phonemes.first();
            QList<QPair<int, int>> pitch;
            if (voiced(onset)) {
                const int start = hz(contour->first().level, declination);
                pitch = {{0, start}, {100, start}};
            }
            add(onset, ms(onsetMs(onset, t) * (s.tone == 5 ? 0.8 : 1.0)), pitch);
        }
        double finalLength = finalMs(final, t) * stretch + (s.phonemes.size() == 1 ? t.bareFinalMs : 0);
        if (phraseFinal)
            finalLength *= t.phraseFinalStretch;
        QList<QPair<int, int>> pitch;
        for (const Point &p : *contour) {
            // A question's 吗 rises from where its tone starts instead of falling.
            if (rising)
                pitch.append({p.percent, hz(contour->first().level, declination + t.questionRiseSemitones * p.percent / 100.0)});
            else
                pitch.append({p.percent, hz(p.level, declination)});
        }
        add(final, ms(finalLength), pitch);
        previousTone = s.tone == 5 ? previousTone : s.tone;

        if (s.after != Boundary::None)
            add(QStringLiteral("_"), ms(pauseMs(s.after, t)));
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

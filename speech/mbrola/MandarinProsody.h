#pragma once

#include "speech/mandarin/MandarinReader.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

namespace speech {

// The numbers of the Mandarin prosody, in one place. Pitch is on Chao's five-level
// scale (1 the bottom of the voice's range, 5 its top); durations are in ms at the
// normal rate.
//
// Each tone is a target, a line of pitch over its syllable (onset and final), that the
// voice approaches at a finite speed from wherever the syllable before left it, as a
// larynx does: the pitch never jumps between syllables, a short syllable reaches less
// of its target than a long one, and the end of one tone colours the start of the next.
struct ProsodyTable {
    // The voice's range: Chao's level 1 and level 5.
    double bottomHz = 170;
    double topHz = 290;

    // A tone's target: pieces that share out its syllable, each a line from one level to
    // another; `onset` is where the pitch starts when nothing comes before (after a pause).
    struct Piece {
        double from;
        double to;
        double share; // of the syllable
    };
    struct Target {
        double onset;
        QList<Piece> pieces;
    };
    Target tone1{5, {{5, 5, 1}}};          // 55
    Target tone2{3, {{2.2, 5.2, 1}}};      // 35
    Target halfTone3{2, {{1.3, 1, 1}}};    // 21, before another syllable
    Target tone4{5, {{5.6, 1, 1}}};        // 51
    // 214 before a pause: down into a held low part, then up to about the middle.
    Target tone3{3, {{3, 1.4, 0.4}, {1, 1, 0.25}, {1, 3.8, 0.35}}};
    // The neutral tone is short and aims at a level that the tone before it sets.
    Target neutralAfter1{3, {{2.5, 2, 1}}};
    Target neutralAfter2{3, {{3, 2.6, 1}}};
    Target neutralAfter3{3, {{3.7, 3.5, 1}}};
    Target neutralAfter4{3, {{1.6, 1.3, 1}}};
    Target neutralFirst{3, {{3, 2.5, 1}}};
    // How fast the pitch approaches its target, per second at the normal rate (the time
    // constant's inverse; it keeps pace with the sounds at other rates); the neutral
    // tone's is weaker, so that it mostly goes on from the tone before it.
    double strength = 55;
    double neutralStrength = 18;

    // How much of the range a tone uses about the middle (level 3): all of it at the
    // end of a phrase and on its own, less at a word's end (or before the neutral
    // syllable that ends a word, which leaves the stress to it), least inside a word. The
    // low part of a third tone keeps its place. A tone's own movement (its rise or fall)
    // shrinks by only part of that: `shapeKept` of what the range loses is kept.
    double phraseFinalRange = 1.0;
    double wordFinalRange = 0.6;
    double wordMedialRange = 0.5;
    double shapeKept = 0.5;
    // How far the pitch sinks: declination over the time since a phrase began (as at
    // the normal rate; up to `declinationMostSemitones`), a step down after each third
    // tone of the phrase (downstep, up to two steps): the top of the range sinks by all
    // of it, the bottom by `bottomLowering` of it. The last `finalLoweringSyllables` of
    // a sentence are lowered more and more, the last one at the bottom of the range by
    // all of `finalLoweringSemitones` and at the top by `finalLoweringAtTop` of it.
    double declinationSemitonesPerSecond = 1.5;
    double declinationMostSemitones = 4.0;
    double downstepSemitones = 1.0;
    double finalLoweringSemitones = 5.0;
    int finalLoweringSyllables = 4;
    double finalLoweringAtTop = 0.3;
    double bottomLowering = 0.3;
    // How far the last syllable of a question ending in 吗 rises, at its end.
    double questionRiseSemitones = 3.0;

    // A stretch without punctuation longer than this many syllables is cut into as few
    // phrases as will do, at word boundaries, each with a short pause and its pitch
    // reset: phrases of about the same length, none shorter than `shortestPhrase`, none
    // starting with a neutral syllable. A word in `breakBefore` is a good place to start
    // a new phrase (a conjunction, a preposition, an adverb, a pronoun that opens a
    // clause): it may move a break by up to `breakBeforeBonus` syllables.
    int longestPhrase = 12;
    int shortestPhrase = 4;
    QStringList breakBefore{QStringLiteral("和"),   QStringLiteral("与"),   QStringLiteral("及"),
                            QStringLiteral("以及"), QStringLiteral("并"),   QStringLiteral("并且"),
                            QStringLiteral("而"),   QStringLiteral("而且"), QStringLiteral("但"),
                            QStringLiteral("但是"), QStringLiteral("却"),   QStringLiteral("或"),
                            QStringLiteral("或者"), QStringLiteral("就"),   QStringLiteral("都"),
                            QStringLiteral("也"),   QStringLiteral("还"),   QStringLiteral("已经"),
                            QStringLiteral("正在"), QStringLiteral("在"),   QStringLiteral("从"),
                            QStringLiteral("对"),   QStringLiteral("把"),   QStringLiteral("被"),
                            QStringLiteral("将"),   QStringLiteral("向"),   QStringLiteral("给"),
                            QStringLiteral("因为"), QStringLiteral("所以"), QStringLiteral("如果"),
                            QStringLiteral("虽然"), QStringLiteral("可以"), QStringLiteral("关于"),
                            QStringLiteral("通过"), QStringLiteral("为了"), QStringLiteral("然后"),
                            QStringLiteral("我"),   QStringLiteral("你"),   QStringLiteral("他"),
                            QStringLiteral("她"),   QStringLiteral("我们"), QStringLiteral("你们"),
                            QStringLiteral("他们"), QStringLiteral("她们"), QStringLiteral("大家")};
    double breakBeforeBonus = 3;
    int phraseBreakMs = 200;

    // Onsets by the manner of their initial; an onset that holds a medial (bi, hu, shu)
    // is longer by the glide.
    int unaspiratedStopMs = 60;      // b d g
    int aspiratedStopMs = 70;        // p t k
    int unaspiratedAffricateMs = 70; // z zh j
    int aspiratedAffricateMs = 85;  // c ch q
    int fricativeMs = 85;            // f s sh x h
    int sonorantMs = 55;             // m n l r
    int glideMs = 40;                // y w
    int medialMs = 40;
    // Finals by their kind; a syllable without an initial lengthens its final.
    int vowelMs = 150;
    int diphthongMs = 170;
    int nasalMs = 180;
    int bareFinalMs = 40;
    // A syllable inside a word is said faster than the last of its word (its final; the
    // onset keeps its length, so that a stop is still heard as one).
    double wordMedialStretch = 0.8;
    // Tones scale the whole syllable; the neutral tone is short.
    double tone2Stretch = 1.05;
    double tone3Stretch = 1.3; // a full third tone; a half one keeps its length
    double tone4Stretch = 0.9;
    double neutralStretch = 0.5;
    // A phrase's last final is drawn out, less at a break without a mark.
    double phraseFinalStretch = 1.3;
    double phraseBreakStretch = 1.15;
    // How much of a faster rate's shortening each kind of sound takes, as the power of
    // the rate's scale (1 all of it): pauses take more, so that the whole keeps pace.
    double onsetElasticity = 0.5;
    double phraseFinalElasticity = 0.3;
    double pauseElasticity = 1.5;

    // Pauses by the mark that ends a phrase.
    int commaMs = 220;     // ，、
    int clauseMs = 300;    // ；：
    int sentenceMs = 450;  // 。！
    int questionMs = 450;  // ？
    int lineBreakMs = 550; // a new line or paragraph
    int edgeMs = 30;       // before the first syllable and after the last

    static const ProsodyTable &standard();
};

// How a Mandarin piece is said by a diphone voice: its phonemes with durations and
// pitch points, built from the front end's syllables (tone digits, the sandhi already
// applied), and where its words start.
struct MandarinProsody {
    struct Segment {
        QString phoneme; // "_" for silence
        int ms = 0;
        QList<QPair<int, int>> pitch; // (percent of the segment, Hz)
    };
    struct WordStart {
        int ms = 0; // from the start of the piece's sound
        qsizetype sourceStart = 0;
        qsizetype sourceEnd = 0;
    };
    QList<Segment> segments;
    QList<WordStart> words;

    // `tokens` are a piece's tokens (syllables and pauses; other kinds say nothing),
    // `source` the text they were read from, which tells a pause's kind and a question
    // particle. `rate` is -10..10, 0 the normal.
    static MandarinProsody plan(const QList<MandarinReader::Token> &tokens, QStringView source, int rate,
                                const ProsodyTable &table = ProsodyTable::standard());
    // In MBROLA's .pho form, one segment a line, with a flush at the end.
    QByteArray pho() const;
    int totalMs() const;
};

// How much longer each sound lasts at a rate of -10..10: 2.5 times shorter at 10,
// 2.5 times longer at -10 (beyond that, diphones lose their shape). Faster than the
// normal rate, some sounds take only part of it (the table's elasticities).
double mandarinDurationScale(int rate);

} // namespace speech

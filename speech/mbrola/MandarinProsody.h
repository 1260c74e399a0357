#pragma once

#include "speech/mandarin/MandarinReader.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringView>

namespace speech {

// The numbers of the Mandarin prosody, in one place. Pitch is on Chao's five-level
// scale (1 the bottom of the voice's range, 5 its top); durations are in ms at the
// normal rate.
struct ProsodyTable {
    // The voice's range: Chao's level 1 and level 5.
    double bottomHz = 170;
    double topHz = 330;
    // How far the pitch sinks from a phrase's first syllable to its last.
    double declinationSemitones = 2.0;
    // How far the last syllable of a question ending in 吗 rises, at its end.
    double questionRiseSemitones = 3.0;

    // Tone contours of a final, as (percent of the final, level) points.
    struct Point {
        int percent;
        double level;
    };
    QList<Point> tone1{{0, 5}, {100, 5}};                  // 55
    QList<Point> tone2{{0, 3}, {25, 2.7}, {100, 5}};       // 35
    QList<Point> tone3{{0, 2}, {35, 1}, {100, 4}};         // 214, before a pause
    QList<Point> halfTone3{{0, 2}, {100, 1}};              // 21, before another syllable
    QList<Point> tone4{{0, 5}, {100, 1}};                  // 51
    // The neutral tone is a short, nearly level pitch set by the tone before it.
    QList<Point> neutralAfter1{{0, 2.5}, {100, 2}};
    QList<Point> neutralAfter2{{0, 3}, {100, 2.5}};
    QList<Point> neutralAfter3{{0, 4}, {100, 3.5}};
    QList<Point> neutralAfter4{{0, 1.5}, {100, 1}};
    QList<Point> neutralFirst{{0, 3}, {100, 2.5}};

    // Onsets by the manner of their initial; an onset that holds a medial (bi, hu, shu)
    // is longer by the glide.
    int unaspiratedStopMs = 50;      // b d g
    int aspiratedStopMs = 80;        // p t k
    int unaspiratedAffricateMs = 70; // z zh j
    int aspiratedAffricateMs = 100;  // c ch q
    int fricativeMs = 95;            // f s sh x h
    int sonorantMs = 60;             // m n l r
    int glideMs = 45;                // y w
    int medialMs = 45;
    // Finals by their kind; a syllable without an initial lengthens its final.
    int vowelMs = 170;
    int diphthongMs = 190;
    int nasalMs = 200;
    int bareFinalMs = 40;
    // Tones scale the whole syllable; the neutral tone is short.
    double tone2Stretch = 1.05;
    double tone3Stretch = 1.3; // a full third tone; a half one keeps its length
    double tone4Stretch = 0.9;
    double neutralStretch = 0.55;
    // A phrase's last final is drawn out.
    double phraseFinalStretch = 1.3;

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
// 2.5 times longer at -10 (beyond that, diphones lose their shape).
double mandarinDurationScale(int rate);

} // namespace speech

#pragma once

#include <QString>
#include <QStringList>

namespace speech {

// The phonemes of the cn1 MBROLA voice for a pinyin syllable ("zhuang1", "lv4",
// "er2"; the tone digit is ignored). cn1 has diphones for syllables cut in two: an
// onset, which is the initial together with a medial i or u (bi-an, hu-an, shu-o,
// yu-an), and a final of a single vowel, a diphthong or a vowel with its nasal
// (a, ai, an, ang, ao, e, ei, en, eng, er, o, ou, i, ie, in, ing, iu, ong, u, ui,
// un, ue, v for ü, ll for the i of zhi chi shi ri, ii for that of zi ci si). A
// syllable without an initial is its final alone. The few syllables cn1 has no
// diphones for (kei, lo, yo, m, ng) are given the nearest it has.
QStringList cn1Phonemes(QStringView syllable);

} // namespace speech

#pragma once

#include <QString>
#include <QStringList>

namespace speech {

// Pronunciations for words that a recogniser's dictionary lacks: espeak-ng phonemizes
// the word in US English, and its IPA is mapped onto the CMU phone set of the en-us
// acoustic model ("AH", "B", ... "ZH"). Returns the phones separated by spaces, or an
// empty text when the word gives none.
QString cmuPronunciation(const QString &word);

// The mapping on its own: IPA phonemes separated by '_' to CMU phones.
QString cmuPhonesFromIpa(const QString &ipa);

// Pronunciations for Chinese words that a Mandarin dictionary lacks: the program's
// Mandarin front end reads the word (the reading of each character in its word, as it
// is spoken aloud), and each syllable's pinyin is mapped onto the toneless phone set of
// CMU Sphinx's Mandarin model: initials, finals, and the glides and vowel onsets of
// syllables without an initial ("y i", "w o", "uxs uxe", "as an"). Empty when a part of
// the word is not Chinese.
QString mandarinPronunciation(const QString &word);

// The mapping on its own: numbered pinyin syllables ("zhong1", "lv4") to those phones.
QString mandarinPhonesFromPinyin(const QStringList &syllables);

} // namespace speech

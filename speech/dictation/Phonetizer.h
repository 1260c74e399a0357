#pragma once

#include <QString>

namespace speech {

// Pronunciations for words that a recogniser's dictionary lacks: espeak-ng phonemizes
// the word in US English, and its IPA is mapped onto the CMU phone set of the en-us
// acoustic model ("AH", "B", ... "ZH"). Returns the phones separated by spaces, or an
// empty text when the word gives none.
QString cmuPronunciation(const QString &word);

// The mapping on its own: IPA phonemes separated by '_' to CMU phones.
QString cmuPhonesFromIpa(const QString &ipa);

} // namespace speech

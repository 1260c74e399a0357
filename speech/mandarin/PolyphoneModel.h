#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

namespace speech {

struct ReadingWord;

// Readings of characters with several readings, learned from sentences whose readings
// are known: for each character, an ordered list of rules "where the character has
// this context, it is read so", each of which corrected more readings of the front
// end than it spoiled in the sentences it was learned from. The rules are applied in
// their order after the lexicon and the hand-written rules, and the last that matches
// gives the reading; where none matches, the reading stays. Compiled at build time
// into a table of lines "character TAB context TAB reading".
//
// A context is one of:
//   w=银行@1     in a longer word: that word and the character's place in it (the
//               lexicon's reading is trusted unless that very word was misread)
//   alone       the character is a word of its own
//   -1=X +1=X   the character before or after ("<" and ">" for the sentence's ends)
//   pw=我 nw=的  the word before or after
//   -2=XY +2=XY the two characters before or after
//   ±1=X_Y      the characters on both sides
// A character alone that a hand-written rule reads has only the last three kinds of
// context: it is corrected in particular contexts, never as a whole, as the rules know
// everyday speech better than encyclopedic sentences teach it. A context that is only
// the sentence's start or end (pw=<, ±1=<_>) is none: a verb opening an instruction
// (撒上葱花) would otherwise take an encyclopedic reading.
class PolyphoneModel
{
public:
    // The model of this installation (mandarin-polyphones.tsv, found as the lexicon
    // is); empty when none is found.
    static const PolyphoneModel &shared();
    static QString defaultPath();

    PolyphoneModel() = default;
    explicit PolyphoneModel(const QString &path);
    bool isEmpty() const { return m_rules.isEmpty(); }
    qsizetype ruleCount() const;

    // Settles the reading of every character of the sentence that has rules, except
    // in numbers and words the lexicon does not have.
    void apply(QList<ReadingWord> &sentence) const;

    // Every context of the character at `index` in the sentence's word `word`.
    static QStringList contexts(const QList<ReadingWord> &sentence, int word, int index);

private:
    struct Rule {
        QString context;
        QString reading;
    };
    QHash<QChar, QList<Rule>> m_rules;
};

} // namespace speech

#pragma once

#include <QStringList>

#include <algorithm>

// Word-level edit distance between a reference and a hypothesis: the word errors of
// a word error rate.
inline int wordErrors(const QStringList &ref, const QStringList &hyp)
{
    QList<int> row(hyp.size() + 1);
    for (int j = 0; j <= hyp.size(); ++j)
        row[j] = j;
    for (int i = 1; i <= ref.size(); ++i) {
        int diagonal = row[0];
        row[0] = i;
        for (int j = 1; j <= hyp.size(); ++j) {
            const int up = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (ref[i - 1] == hyp[j - 1] ? 0 : 1)});
            diagonal = up;
        }
    }
    return row[hyp.size()];
}

// The characters of a Chinese text that a character error rate counts: spaces and
// punctuation are left out.
inline QStringList scoredCharacters(const QString &text)
{
    QStringList characters;
    for (const QChar c : text)
        if (c.isLetterOrNumber())
            characters.append(QString(c));
    return characters;
}

// Character-level edit distance: the character errors of a character error rate.
inline int characterErrors(const QString &ref, const QString &hyp)
{
    return wordErrors(scoredCharacters(ref), scoredCharacters(hyp));
}

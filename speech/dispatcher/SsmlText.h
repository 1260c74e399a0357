#pragma once

#include <QList>
#include <QString>

namespace speech {

// A message as Speech Dispatcher sends it, in SSML, read as text: the characters of
// its text nodes in order (markup is not read aloud), and its index marks with the
// place in the text where each stands.
struct SsmlText {
    struct Mark {
        qsizetype at = 0;
        QString name;
    };
    QString text;
    QList<Mark> marks;
    bool valid = false; // false when the message is not well-formed SSML

    static SsmlText parse(const QString &message);
    static constexpr qsizetype kMostAttributes = 64;
};

} // namespace speech

#include "speech/mandarin/PolyphoneModel.h"

#include "speech/mandarin/MandarinLexicon.h"
#include "speech/mandarin/MandarinReader.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdio>

namespace speech {

namespace {

// The sentence as one string, and where each word starts in it.
struct SentenceText {
    QString text;
    QList<qsizetype> starts;
    explicit SentenceText(const QList<ReadingWord> &sentence)
    {
        for (const ReadingWord &word : sentence) {
            starts.append(text.size());
            text += word.text;
        }
    }
    QString at(qsizetype k) const
    {
        if (k < 0)
            return QStringLiteral("<");
        if (k >= text.size())
            return QStringLiteral(">");
        return text.mid(k, 1);
    }
};

QStringList contextsIn(const SentenceText &whole, const QList<ReadingWord> &sentence, int word, int index)
{
    const ReadingWord &w = sentence[word];
    // In a longer word the lexicon's reading is trusted unless that very word was
    // misread.
    if (w.text.size() > 1)
        return {QStringLiteral("w=%1@%2").arg(w.text).arg(index)};
    const qsizetype at = whole.starts[word] + index;
    QStringList out;
    // A sentence's start or end alone says too little to decide on (撒, 卷 or 削
    // opening a sentence are read every way): a context of nothing else is left out.
    auto add = [&out](QStringView kind, const QString &value) {
        for (QChar c : value)
            if (c != u'<' && c != u'>' && c != u'_')
                return out.append(kind.toString() + value);
    };
    // A character alone that a hand-written rule reads is corrected only in particular
    // contexts, never as a whole: the rules know everyday speech better than
    // encyclopedic sentences teach it.
    if (!hasReadingRule(w.text[0])) {
        out << QStringLiteral("alone");
        add(u"-1=", whole.at(at - 1));
        add(u"+1=", whole.at(at + 1));
    }
    add(u"pw=", word > 0 ? sentence[word - 1].text : QStringLiteral("<"));
    add(u"nw=", word + 1 < sentence.size() ? sentence[word + 1].text : QStringLiteral(">"));
    add(u"-2=", whole.at(at - 2) + whole.at(at - 1));
    add(u"+2=", whole.at(at + 1) + whole.at(at + 2));
    add(u"±1=", whole.at(at - 1) + u'_' + whole.at(at + 1));
    return out;
}

} // namespace

QString PolyphoneModel::defaultPath()
{
    const QString lexicon = MandarinLexicon::defaultPath();
    if (lexicon.isEmpty())
        return QString();
    const QString path = QFileInfo(lexicon).dir().filePath(QStringLiteral("mandarin-polyphones.tsv"));
    return QFileInfo::exists(path) ? path : QString();
}

const PolyphoneModel &PolyphoneModel::shared()
{
    static const PolyphoneModel model(defaultPath());
    return model;
}

PolyphoneModel::PolyphoneModel(const QString &path)
{
    QFile file(path);
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        std::fprintf(stderr, "vocarim: no learned Mandarin readings were found; polyphones are read by rule alone\n");
        return;
    }
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        const QStringList fields = line.split(u'\t');
        if (fields.size() != 3 || fields[0].size() != 1 || fields[2].isEmpty())
            continue;
        m_rules[fields[0][0]].append({fields[1], fields[2]});
    }
}

qsizetype PolyphoneModel::ruleCount() const
{
    qsizetype count = 0;
    for (const auto &rules : m_rules)
        count += rules.size();
    return count;
}

QStringList PolyphoneModel::contexts(const QList<ReadingWord> &sentence, int word, int index)
{
    return contextsIn(SentenceText(sentence), sentence, word, index);
}

void PolyphoneModel::apply(QList<ReadingWord> &sentence) const
{
    if (m_rules.isEmpty())
        return;
    const SentenceText whole(sentence);
    for (int w = 0; w < sentence.size(); ++w) {
        ReadingWord &word = sentence[w];
        if (word.number || !word.known)
            continue;
        for (int i = 0; i < word.text.size() && i < word.syllables.size(); ++i) {
            const auto rules = m_rules.constFind(word.text[i]);
            if (rules == m_rules.constEnd())
                continue;
            const QStringList here = contextsIn(whole, sentence, w, i);
            for (const Rule &rule : *rules)
                if (here.contains(rule.context))
                    word.syllables[i] = rule.reading;
        }
    }
}

} // namespace speech

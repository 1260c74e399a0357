#pragma once

#include <QFile>
#include <QString>
#include <QStringView>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace speech {

// The Mandarin word lexicon: about 350,000 words with their readings (numbered pinyin)
// and frequencies, compiled at build time into one file that is mapped into memory,
// so that opening it costs nothing and only the pages looked at are read.
class MandarinLexicon
{
public:
    // One word that matches the text at a position.
    struct Word {
        int length = 0;            // in UTF-16 code units (one per character)
        float logProbability = 0;
        const uint16_t *syllables = nullptr; // `length` syllable ids
    };

    // The lexicon of this installation, opened on first use; empty when none is found
    // (a message on stderr says so once).
    static const MandarinLexicon &shared();
    // The file it is read from: $VOCARIM_DATA_DIR, then data/ beside the program,
    // ../share/vocarim beside it, then the build's own data folder.
    static QString defaultPath();

    explicit MandarinLexicon(const QString &path);
    bool isEmpty() const { return m_entries == 0; }

    // Every word of the lexicon that starts at `at` in `text`, shortest first.
    void wordsAt(QStringView text, qsizetype at, const std::function<void(const Word &)> &found) const;
    // The word exactly, if the lexicon has it.
    bool find(QStringView word, Word *found) const;
    // The syllable an id stands for, e.g. "zhong1".
    QString syllable(uint16_t id) const;
    int syllableCount() const { return int(m_syllables.size()); }
    // The log probability given to a character the lexicon does not have.
    float unknownLogProbability() const { return m_unknown; }

private:
    const char *load(); // what is wrong with the file, or nullptr
    QStringView keyOf(uint32_t entry) const;
    Word wordOf(uint32_t entry) const;

    QFile m_file;
    const uchar *m_data = nullptr;
    qint64 m_size = 0;
    uint32_t m_entries = 0;
    uint32_t m_maxChars = 0;
    float m_unknown = -30;
    const uchar *m_index = nullptr;
    const uchar *m_records = nullptr;
    std::vector<QString> m_syllables;
};

} // namespace speech

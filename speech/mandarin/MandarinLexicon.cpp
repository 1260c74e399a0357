/*
 * Reads a compiled lexicon from a memory-mapped file: a header, a table of syllables, an index of
 * record offsets sorted by key, and the records, each holding a character count, a syllable count,
 * a float log probability, the UTF-16 key and its syllable ids. load() checks every record once,
 * so lookups read the mapping without checks. wordsAt() narrows a range of sorted keys one code
 * unit at a time, and find() uses it for exact matches.
 */
#include "speech/mandarin/MandarinLexicon.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace speech {

namespace {

constexpr uint32_t kVersion = 1;
// Nine four-byte fields: magic, version, syllable count, entry count, longest key,
// unknown-character log probability, and the offsets of the syllable table, the index and the
// records.
constexpr qint64 kHeaderSize = 36;

template <typename T>
T readAt(const uchar *at)
{
    T value;
    // memcpy allows reads at any offset, since records start at arbitrary byte positions.
    std::memcpy(&value, at, sizeof value); // the file is little-endian, as is every target
    return value;
}

} // namespace

QString MandarinLexicon::defaultPath()
{
    const QString name = QStringLiteral("mandarin.lex");
    QStringList folders;
    if (qEnvironmentVariableIsSet("VOCARIM_DATA_DIR"))
        folders << qEnvironmentVariable("VOCARIM_DATA_DIR");
    if (QCoreApplication::instance()) {
        const QString program = QCoreApplication::applicationDirPath();
        folders << program + QStringLiteral("/data") << program + QStringLiteral("/../share/vocarim");
    }
    folders << QStringLiteral(VOCARIM_BUILD_DATA_DIR);
    // The first folder holding the file wins, so VOCARIM_DATA_DIR takes precedence over the
    // others.
    for (const QString &folder : std::as_const(folders)) {
        const QString path = QDir(folder).filePath(name);
        if (QFileInfo::exists(path))
            return QDir::cleanPath(path);
    }
    return QString();
}

const MandarinLexicon &MandarinLexicon::shared()
{
    // Built on the first call only; a lexicon that failed to load stays empty for the life of the
    // process and is not retried.
    static const MandarinLexicon lexicon(defaultPath());
    return lexicon;
}

MandarinLexicon::MandarinLexicon(const QString &path) : m_file(path)
{
    if (path.isEmpty()) {
        std::fprintf(stderr, "vocarim: no Mandarin lexicon was found; Chinese is read without it\n");
        return;
    }
    if (const char *problem = load()) {
        std::fprintf(stderr, "vocarim: the Mandarin lexicon %s %s; Chinese is read without it\n",
                     qPrintable(path), problem);
        // With no entries, isEmpty() reports true and wordsAt() finds nothing, since its search
        // range starts empty.
        m_entries = 0;
    }
}

const char *MandarinLexicon::load()
{
    if (!m_file.open(QIODevice::ReadOnly))
        return ("cannot be opened");
    m_size = m_file.size();
    // A file shorter than the header is not mapped, so the header reads below cannot run past its
    // end.
    m_data = m_size >= kHeaderSize ? m_file.map(0, m_size) : nullptr;
    if (!m_data || std::memcmp(m_data, "VCLX", 4) != 0 || readAt<uint32_t>(m_data + 4) != kVersion)
        return ("is not a lexicon of this version");

    const uint32_t syllables = readAt<uint32_t>(m_data + 8);
    const uint32_t entries = readAt<uint32_t>(m_data + 12);
    m_maxChars = readAt<uint32_t>(m_data + 16);
    m_unknown = readAt<float>(m_data + 20);
    const uint32_t tableOffset = readAt<uint32_t>(m_data + 24);
    const uint32_t indexOffset = readAt<uint32_t>(m_data + 28);
    const uint32_t recordsOffset = readAt<uint32_t>(m_data + 32);
    // The index must hold exactly one four-byte offset per entry: an index at 1000 and records at
    // 1400 make 100 entries.
    if (tableOffset > m_size || indexOffset > recordsOffset || recordsOffset > m_size
        || (recordsOffset - indexOffset) / 4 != entries)
        return ("is damaged");

    qint64 at = tableOffset;
    m_syllables.reserve(syllables);
    for (uint32_t i = 0; i < syllables; ++i) {
        // Each syllable is a length byte followed by that many Latin-1 bytes, all of which must
        // end before the index.
        if (at >= indexOffset)
            return ("is damaged");
        const int length = m_data[at];
        if (at + 1 + length > indexOffset)
            return ("is damaged");
        m_syllables.push_back(QString::fromLatin1(reinterpret_cast<const char *>(m_data + at + 1), length));
        at += 1 + length;
    }
    m_index = m_data + indexOffset;
    m_records = m_data + recordsOffset;
    // Every record must lie inside the file and name known syllables; checked once
    // here so that lookups need no checks of their own.
    const qint64 recordsSize = m_size - recordsOffset;
    for (uint32_t i = 0; i < entries; ++i) {
        const uint32_t offset = readAt<uint32_t>(m_index + 4 * i);
        // Six bytes make up the fixed part: the character count, the syllable count and the float
        // log probability.
        if (offset + 6 > recordsSize)
            return ("is damaged");
        const int chars = m_records[offset];
        const int count = m_records[offset + 1];
        // A record needs 6 + 2*chars bytes of key plus 2*count bytes of ids; with count equal to
        // chars that is 6 + 4*chars, so a two-character word needs 14 bytes.
        if (chars == 0 || chars > int(m_maxChars) || count != chars || offset + 6 + 4 * qint64(chars) > recordsSize)
            return ("is damaged");
        for (int s = 0; s < count; ++s)
            if (readAt<uint16_t>(m_records + offset + 6 + 2 * chars + 2 * s) >= syllables)
                return ("is damaged");
    }
    // Set only after every check has passed, so a damaged file leaves the lexicon empty.
    m_entries = entries;
    return nullptr;
}

QStringView MandarinLexicon::keyOf(uint32_t entry) const
{
    const uchar *record = m_records + readAt<uint32_t>(m_index + 4 * entry);
    // The key's UTF-16 units follow the six-byte fixed part, and its length is the record's first
    // byte.
    return QStringView(reinterpret_cast<const char16_t *>(record + 6), record[0]);
}

MandarinLexicon::Word MandarinLexicon::wordOf(uint32_t entry) const
{
    const uchar *record = m_records + readAt<uint32_t>(m_index + 4 * entry);
    Word word;
    word.length = record[0];
    word.logProbability = readAt<float>(record + 2);
    // The syllable ids follow the key, one per character.
    word.syllables = reinterpret_cast<const uint16_t *>(record + 6 + 2 * record[0]);
    return word;
}

void MandarinLexicon::wordsAt(QStringView text, qsizetype at, const std::function<void(const Word &)> &found) const
{
    // The keys are sorted by code unit, so the keys that start with text[at..at+n]
    // form a range that narrows as n grows.
    uint32_t low = 0;
    uint32_t high = m_entries;
    // No key is longer than m_maxChars, and none can run past the end of the text.
    const qsizetype longest = std::min<qsizetype>(m_maxChars, text.size() - at);
    for (qsizetype n = 1; n <= longest && low < high; ++n) {
        const char16_t unit = text[at + n - 1].unicode();
        // The first key in the range whose n-th unit is at least `unit` ...
        auto unitOf = [&](uint32_t entry) -> int {
            const QStringView key = keyOf(entry);
            return key.size() >= n ? key[n - 1].unicode() : -1;
        };
        // Lower bound within [low, high): every key there shares the first n-1 units, and a key
        // shorter than n yields -1, so it sorts before the others.
        uint32_t first = low, count = high - low;
        while (count > 0) {
            const uint32_t step = count / 2;
            if (unitOf(first + step) < unit) {
                first += step + 1;
                count -= step + 1;
            } else {
                count = step;
            }
        }
        // ... and the first beyond it.
        uint32_t last = first;
        // Upper bound, searched from the lower bound onward.
        count = high - first;
        while (count > 0) {
            const uint32_t step = count / 2;
            if (unitOf(last + step) <= unit) {
                last += step + 1;
                count -= step + 1;
            } else {
                count = step;
            }
        }
        // For the text 中国人, the range after n=1 holds every key starting with 中. If 中 itself is a
        // key it sorts first and is reported; n=2 then keeps only the keys starting with 中国.
        low = first;
        high = last;
        if (low < high && keyOf(low).size() == n) // the shortest key of the range sorts first
            found(wordOf(low));
    }
}

bool MandarinLexicon::find(QStringView word, Word *found) const
{
    bool matched = false;
    wordsAt(word, 0, [&](const Word &candidate) {
        // wordsAt() also reports the shorter keys that are prefixes of `word`; only one covering
        // all of it counts.
        if (candidate.length == word.size()) {
            *found = candidate;
            matched = true;
        }
    });
    return matched;
}

QString MandarinLexicon::syllable(uint16_t id) const
{
    // An id outside the table yields an empty string rather than an out-of-range read.
    return id < m_syllables.size() ? m_syllables[id] : QString();
}

} // namespace speech

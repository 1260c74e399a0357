/*
 * Reads and writes the binary parameter files of a Sphinx acoustic model without the decoder.
 * readShape checks a parameter file (its text header, byte-order mark, dimensions, value count,
 * exact size and that every value is finite) and returns its dimensions. readSendump parses the
 * sendump form of mixture weights, plain or 4-bit clustered; readSendumpShape passes on its
 * dimensions, and writeMixtureWeights turns it back into a normalised mixture_weights file. Every
 * read of the binary data goes through WordReader, which checks bounds and swaps the bytes of a
 * file written in the other byte order.
 */
#include "speech/models/SphinxModelFiles.h"

#include <QFile>
#include <QSaveFile>

#include <cmath>
#include <cstring>

namespace speech::sphinxfiles {

namespace {

// Written in the writer's byte order at the start of the numbers; when it reads swapped, the file
// comes from a machine of the other byte order.
constexpr uint32_t kByteOrderMark = 0x11223344;

// Reverses the four bytes: 0x11223344 becomes 0x44332211.
uint32_t swapped(uint32_t v)
{
    return (v >> 24) | ((v >> 8) & 0xff00) | ((v << 8) & 0xff0000) | (v << 24);
}

// Reads 32-bit words from a buffer, in the byte order the file declared.
class WordReader
{
public:
    // Holds a reference to the buffer, which must outlive the reader.
    explicit WordReader(const QByteArray &bytes, qsizetype at = 0) : m_bytes(bytes), m_at(at) {}
    void setSwap(bool swap) { m_swap = swap; }
    bool read(uint32_t *value)
    {
        // A read that would pass the end fails and leaves the position where it was.
        if (m_at + 4 > m_bytes.size())
            return false;
        std::memcpy(value, m_bytes.constData() + m_at, 4);
        if (m_swap)
            *value = swapped(*value);
        m_at += 4;
        return true;
    }
    // A negative count or one that reaches past the end fails without moving.
    bool readBytes(qsizetype n, QByteArray *out)
    {
        if (n < 0 || m_at + n > m_bytes.size())
            return false;
        *out = m_bytes.mid(m_at, n);
        m_at += n;
        return true;
    }
    qsizetype at() const { return m_at; }

private:
    const QByteArray &m_bytes;
    qsizetype m_at;
    bool m_swap = false;
};

// `error` is optional; the constant false lets callers return the call directly.
bool fail(QString *error, const QString &path, const QString &why)
{
    if (error)
        *error = path + QStringLiteral(": ") + why;
    return false;
}

} // namespace

bool readShape(const QString &path, Kind kind, Shape *shape, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return fail(error, path, file.errorString());
    const QByteArray bytes = file.readAll();

    // A text header: "s3", then "name value" lines up to "endhdr".
    qsizetype at = 0;
    bool checksum = false;
    bool ended = false;
    // The header may run to 64 lines, each compared after trimming.
    for (int line = 0; line < 64 && !ended; ++line) {
        const qsizetype end = bytes.indexOf('\n', at);
        if (end < 0)
            return fail(error, path, QStringLiteral("no header"));
        const QByteArray text = bytes.mid(at, end - at).trimmed();
        at = end + 1;
        if (line == 0 && text != "s3")
            return fail(error, path, QStringLiteral("not a model parameter file"));
        // A checksum adds four bytes after the values, which the size check below counts.
        if (text == "chksum0 yes")
            checksum = true;
        ended = text == "endhdr";
    }
    if (!ended)
        return fail(error, path, QStringLiteral("header does not end"));

    WordReader words(bytes, at);
    uint32_t mark = 0;
    if (!words.read(&mark) || (mark != kByteOrderMark && swapped(mark) != kByteOrderMark))
        return fail(error, path, QStringLiteral("no byte-order mark"));
    words.setSwap(mark != kByteOrderMark);

    Shape result;
    result.dims.resize(3);
    for (uint32_t &d : result.dims)
        if (!words.read(&d) || d == 0 || d > (1u << 20)) // so that no product overflows
            return fail(error, path, QStringLiteral("bad dimensions"));
    // For Gaussians the expected count is dims[0] * dims[2] * the sum of the stream lengths, with
    // dims[1] giving the number of streams; for other files it is the product of all three
    // dimensions. Dimensions {100, 1, 8} with one 39-long stream need 100*8*39 = 31200 values.
    uint64_t expected = uint64_t(result.dims[0]) * result.dims[2];
    if (kind == Kind::Gaussians) {
        if (result.dims[1] > 16)
            return fail(error, path, QStringLiteral("bad number of streams"));
        uint64_t total = 0;
        result.streamLengths.resize(result.dims[1]);
        for (uint32_t &len : result.streamLengths) {
            if (!words.read(&len) || len == 0 || len > 1024)
                return fail(error, path, QStringLiteral("bad stream length"));
            total += len;
        }
        expected *= total;
    } else {
        expected *= result.dims[1];
    }
    // The count is a 32-bit word, so an expected count above 2^32 - 1 can never match.
    uint32_t count = 0;
    if (!words.read(&count) || count != expected)
        return fail(error, path, QStringLiteral("value count does not match its dimensions"));
    result.values = count;
    // The file must be exactly the header bytes, 4 bytes per value and the optional checksum; any
    // byte too many or too few refuses it.
    const uint64_t size = uint64_t(words.at()) + 4 * uint64_t(count) + (checksum ? 4 : 0);
    if (uint64_t(bytes.size()) != size)
        return fail(error, path, QStringLiteral("size %1 bytes, expected %2").arg(bytes.size()).arg(size));

    const char *data = bytes.constData() + words.at();
    const bool swap = mark != kByteOrderMark;
    // Every value is checked as a float, so a single NaN or infinity refuses the whole file.
    for (uint64_t i = 0; i < count; ++i) {
        uint32_t raw;
        std::memcpy(&raw, data + 4 * i, 4);
        if (swap)
            raw = swapped(raw);
        float value;
        std::memcpy(&value, &raw, 4);
        if (!std::isfinite(value))
            return fail(error, path, QStringLiteral("holds a value that is not a number"));
    }
    // `shape` is written only on success and may be null when only the check is wanted.
    if (shape)
        *shape = std::move(result);
    return true;
}

namespace {

struct Sendump {
    SendumpShape shape;
    // The shift used when the header names no mixw_shift.
    int shift = 10;
    QByteArray bytes;
    qsizetype dataAt = 0;
    // Clustered weights: each weight is a 4-bit index into this table of quantised
    // weights, two senones to a byte (the even one in the low bits).
    QByteArray centroids;
    // The quantised weight of senone s for stream f and codeword c.
    unsigned char weight(uint32_t f, uint32_t c, uint32_t s) const
    {
        // Unclustered data holds one byte per senone, stream-major: the weight is at (f*codewords
        // + c)*senones + s.
        const auto *data = reinterpret_cast<const unsigned char *>(bytes.constData() + dataAt);
        if (centroids.isEmpty())
            return data[(std::size_t(f) * shape.codewords + c) * shape.senones + s];
        // Each row rounds up to whole bytes: with 5 senones a row takes 3 bytes, and senone 3 is
        // the high nibble of the row's byte 1.
        const std::size_t rowBytes = (shape.senones + 1) / 2;
        const unsigned char pair = data[(std::size_t(f) * shape.codewords + c) * rowBytes + s / 2];
        return uchar(centroids[(s & 1) ? pair >> 4 : pair & 0x0f]);
    }
};

bool readSendump(const QString &path, Sendump *out, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return fail(error, path, file.errorString());
    out->bytes = file.readAll();
    WordReader words(out->bytes);
    uint32_t length = 0;
    if (!words.read(&length))
        return fail(error, path, QStringLiteral("empty"));
    // The first length tells the byte order: a title is never longer than 64 KiB.
    if (length > 65536) {
        words.setSwap(true);
        length = swapped(length);
    }
    uint32_t clusters = 0;
    uint32_t clusterBits = 0;
    uint32_t streams = 1;
    uint32_t mixtures = 0;
    uint32_t models = 0;
    // The header is a list of length-prefixed strings that ends with a zero length; more than 257
    // strings, or one that runs past the end, refuse the file.
    for (int item = 0; length != 0; ++item) {
        QByteArray text;
        if (item > 256 || !words.readBytes(length, &text))
            return fail(error, path, QStringLiteral("header does not end"));
        // Each string is cut at its first NUL and split on spaces; only "key number" pairs with a
        // known key are used, and everything else is skipped.
        const QList<QByteArray> parts = text.left(text.indexOf('\0')).split(' ');
        if (parts.size() == 2) {
            bool ok = false;
            const uint32_t value = parts[1].toUInt(&ok);
            if (ok && parts[0] == "cluster_count")
                clusters = value;
            else if (ok && parts[0] == "cluster_bits")
                clusterBits = value;
            else if (ok && parts[0] == "mixture_count")
                mixtures = value;
            else if (ok && parts[0] == "model_count")
                models = value;
            else if (ok && parts[0] == "feature_count")
                streams = value;
            else if (ok && parts[0] == "mixw_shift")
                out->shift = int(value);
        }
        if (!words.read(&length))
            return fail(error, path, QStringLiteral("header does not end"));
    }
    uint32_t codewords = 0, senones = 0;
    // The clustered case takes the codeword count from mixture_count and the senone count from
    // model_count.
    if (clusters != 0) {
        // Clustered files give their dimensions in the header only, and the table of
        // quantised weights before the indices: one entry for each 4-bit index.
        if (clusterBits != 4 || clusters > 16)
            return fail(error, path, QStringLiteral("only 4-bit clustered weights are supported"));
        codewords = mixtures;
        senones = models;
        // The table is the 16 bytes that follow the header.
        if (!words.readBytes(16, &out->centroids))
            return fail(error, path, QStringLiteral("truncated"));
    } else if (!words.read(&codewords) || !words.read(&senones)) {
        return fail(error, path, QStringLiteral("bad dimensions"));
    }
    if (codewords == 0 || senones == 0 || streams == 0 || codewords > 4096 || streams > 16 || out->shift < 0
        || out->shift > 16)
        return fail(error, path, QStringLiteral("bad dimensions"));
    // Clustered data packs two senones to a byte: one stream, 256 codewords and 5 senones need
    // 256*3 = 768 bytes. More bytes than needed are accepted.
    const uint64_t need = uint64_t(streams) * codewords * (clusters != 0 ? (uint64_t(senones) + 1) / 2 : senones);
    if (uint64_t(out->bytes.size() - words.at()) < need)
        return fail(error, path, QStringLiteral("truncated"));
    out->shape = {senones, streams, codewords};
    out->dataAt = words.at();
    return true;
}

} // namespace

bool readSendumpShape(const QString &path, SendumpShape *shape, QString *error)
{
    Sendump sendump;
    if (!readSendump(path, &sendump, error))
        return false;
    *shape = sendump.shape;
    return true;
}

bool writeMixtureWeights(const QString &sendumpPath, const QString &out, QString *error)
{
    Sendump in;
    if (!readSendump(sendumpPath, &in, error))
        return false;
    const auto [senones, streams, codewords] = in.shape;
    // The stored bytes are quantised negative logarithms (base 1.0001) of the weights.
    float weightOf[256];
    // A byte b stands for 1.0001^-(b << shift): with the default shift of 10, b = 1 gives
    // 1.0001^-1024, about 0.903.
    for (int b = 0; b < 256; ++b)
        weightOf[b] = float(std::pow(1.0001, -double(b << in.shift)));

    // The sendump runs stream by stream, codeword by codeword, over all senones; the
    // weights file runs senone by senone, stream by stream, over the codewords.
    std::vector<float> weights(std::size_t(senones) * streams * codewords);
    for (uint32_t f = 0; f < streams; ++f)
        for (uint32_t c = 0; c < codewords; ++c)
            for (uint32_t s = 0; s < senones; ++s)
                weights[(std::size_t(s) * streams + f) * codewords + c] = weightOf[in.weight(f, c, s)];
    // Each senone's codewords for one stream are scaled to sum to one, since quantisation leaves
    // their sum slightly off.
    for (std::size_t at = 0; at < weights.size(); at += codewords) {
        double sum = 0;
        for (uint32_t c = 0; c < codewords; ++c)
            sum += weights[at + c];
        for (uint32_t c = 0; c < codewords; ++c)
            weights[at + c] = float(weights[at + c] / sum);
    }

    // QSaveFile replaces `out` only on commit, so a failed write leaves an earlier file as it was.
    QSaveFile file(out);
    if (!file.open(QIODevice::WriteOnly))
        return fail(error, out, file.errorString());
    // (Padded so that the numbers start at a multiple of four bytes.)
    file.write("s3\nversion 1.0\n  endhdr\n");
    // Written in this machine's byte order, mark first, then the three dimensions and the value
    // count, senones * streams * codewords. With no chksum0 line, the size matches readShape's
    // rule without a checksum.
    const uint32_t head[] = {kByteOrderMark, senones, streams, codewords, uint32_t(weights.size())};
    file.write(reinterpret_cast<const char *>(head), sizeof head);
    file.write(reinterpret_cast<const char *>(weights.data()), qint64(weights.size() * sizeof(float)));
    if (!file.commit())
        return fail(error, out, file.errorString());
    return true;
}

} // namespace speech::sphinxfiles

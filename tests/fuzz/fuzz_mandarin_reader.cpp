// The Mandarin front end given any text, as a paste or another program may hold it:
// it reads it without fault, and every token it reads comes from a stretch of it; the
// recorded voice's prosody plans it with pitches and lengths a voice can say.
// The first byte says how the rest is taken: as UTF-8, or as raw UTF-16 (which may
// hold half a surrogate pair, as a QString from elsewhere may).
#include "speech/mandarin/MandarinPieces.h"
#include "speech/mandarin/MandarinReader.h"
#include "speech/mbrola/MandarinProsody.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const bool utf16 = data[0] & 1;
    const bool latinAsPinyin = data[0] & 2;
    const int rate = int(data[0] >> 2) % 21 - 10;
    ++data;
    --size;
    const QString text = utf16 ? QString::fromUtf16(reinterpret_cast<const char16_t *>(data), qsizetype(size / 2))
                               : QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    static const speech::MandarinReader &reader = speech::MandarinReader::shared();
    for (const speech::MandarinReader::Token &token : reader.read(text))
        if (token.sourceStart < 0 || token.sourceStart > token.sourceEnd || token.sourceEnd > text.size())
            std::abort();
    // The lines the voices are given, with where their words were written.
    for (const speech::MandarinPiece &piece : speech::mandarinPieces(text, latinAsPinyin)) {
        QList<speech::MandarinPiece::Word> words;
        const QString line = piece.line(&words);
        for (const speech::MandarinPiece::Word &word : words)
            if (word.at < 0 || word.at > line.size() || word.sourceStart < 0 || word.sourceStart > word.sourceEnd
                || word.sourceEnd > text.size())
                std::abort();
        if (piece.english)
            continue;
        const speech::MandarinProsody plan = speech::MandarinProsody::plan(piece.tokens, text, rate);
        for (const speech::MandarinProsody::Segment &segment : plan.segments) {
            if (segment.ms < 0)
                std::abort();
            for (const auto &[percent, hz] : segment.pitch)
                if (percent < 0 || percent > 100 || hz < 50 || hz > 1000)
                    std::abort();
        }
    }
    return 0;
}

// A message in SSML, as a screen reader passes on what a web page holds: read without
// fault, with every index mark at a place in the text, in order.
#include "speech/dispatcher/SsmlText.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const speech::SsmlText ssml =
        speech::SsmlText::parse(QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size)));
    qsizetype last = 0;
    for (const speech::SsmlText::Mark &mark : ssml.marks) {
        if (mark.at < last || mark.at > ssml.text.size())
            std::abort();
        last = mark.at;
    }
    return 0;
}

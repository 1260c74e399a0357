#include "speech/synthesis/FileRenderer.h"

#include "speech/audio/Pcm.h"
#include "speech/synthesis/TextChunker.h"
#include "speech/audio/WavWriter.h"

#include <QVector>

namespace speech {

bool renderToWav(Synthesizer &synthesizer, const QString &voiceId, int rate, int volume,
                 const QString &text, const QString &path, const RenderProgress &progress)
{
    WavWriter writer;
    if (!writer.open(path, synthesizer.sampleRate(voiceId)))
        return false;
    const double gain = volumeGain(volume);
    QVector<int16_t> scaled;
    bool writing = true;
    const PcmSink sink = [&](const int16_t *samples, std::size_t count) {
        const int16_t *out = samples;
        if (gain < 1.0) {
            scaled.resize(qsizetype(count));
            scaleSamples(samples, scaled.data(), count, gain);
            out = scaled.constData();
        }
        writing = writer.write(out, count);
        return writing;
    };
    TextChunker chunks(text);
    while (writing && !chunks.atEnd()) {
        if (!synthesizer.synthesize(voiceId, rate, chunks.next(), sink))
            break;
        if (progress)
            progress(chunks.position(), chunks.size());
    }
    writer.close();
    return true;
}

} // namespace speech

/*
 * Speaks a text into a sound file chunk by chunk: a writer picked from the path receives each
 * piece either straight through its append descriptor or through a sink that scales samples by the
 * volume gain. Each next piece is offered to the synthesizer ahead before the current one is said,
 * progress is asked after each piece, and prepared work is dropped at the end.
 */
#include "speech/synthesis/FileRenderer.h"

#include "speech/audio/Pcm.h"
#include "speech/soundfile/SoundFileWriter.h"
#include "speech/synthesis/TextChunker.h"

#include <QVector>

#include <cstdio>

namespace speech {

bool renderToFile(Synthesizer &synthesizer, const QString &voiceId, int rate, int volume,
                  const QString &text, const QString &path, const RenderProgress &progress)
{
    QString why;
    const std::unique_ptr<SoundFileWriter> file = SoundFileWriter::forPath(path, &why);
    // A reason can be reported even when a writer is still returned, so it is printed on its own.
    if (!why.isEmpty())
        std::fprintf(stderr, "vocarim: %s\n", qPrintable(why));
    if (!file)
        return false;
    SoundFileWriter &writer = *file;
    if (!writer.open(path, synthesizer.sampleRate(voiceId))) {
        writer.close();
        return false;
    }
    const double gain = volumeGain(volume);
    QVector<int16_t> scaled;
    bool writing = true;
    const PcmSink sink = [&](const int16_t *samples, std::size_t count) {
        const int16_t *out = samples;
        // Samples are copied into the reused buffer only to attenuate; a gain of 1 or more writes
        // them as given.
        if (gain < 1.0) {
            scaled.resize(qsizetype(count));
            scaleSamples(samples, scaled.data(), count, gain);
            out = scaled.constData();
        }
        // A failed write returns false, which asks the synthesizer to stop and leaves complete
        // false.
        writing = writer.write(out, count);
        return writing;
    };
    // Each piece is offered to the synthesizer ahead, to prepare while the one before
    // it is said.
    TextChunker chunks(text, 2000, 4000);
    bool more = !chunks.atEnd();
    QString piece = more ? chunks.next() : QString();
    bool complete = true;
    while (complete && more) {
        // Read before the next chunk is drawn, so it counts the characters up to the end of the
        // current piece.
        const qsizetype done = chunks.position();
        more = !chunks.atEnd();
        const QString next = more ? chunks.next() : QString();
        if (more)
            synthesizer.prepare(voiceId, rate, 0, next);
        // Straight into the file where both the format and the synthesizer allow it.
        qint64 written = Synthesizer::kCannotWriteFiles;
        if (const int descriptor = writer.appendDescriptor(); descriptor >= 0)
            written = synthesizer.synthesizeIntoFile(voiceId, rate, gain, piece, descriptor);
        // The synthesizer's own sample path is used whenever direct file writing is unavailable,
        // including when the format gives no descriptor.
        if (written == Synthesizer::kCannotWriteFiles)
            complete = synthesizer.synthesize(voiceId, rate, piece, sink) && writing;
        else
            complete = written >= 0 && writer.appended(std::uint64_t(written));
        if (complete && progress)
            complete = progress(done, chunks.size());
        piece = next;
    }
    // Stopping early can leave the next piece prepared, so it is dropped here.
    synthesizer.dropPrepared(); // what a stop left prepared
    return writer.close() && complete;
}

} // namespace speech

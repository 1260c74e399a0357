// How well each English voice is understood: sentences of our own, synthesized by each
// voice, resampled to 16 kHz by sox and recognised by PocketSphinx's en-us model
// through the recognition control's decoder. Word error rate per voice.
#include "EnglishSentences.h"
#include "support/WordErrors.h"
#include "speech/models/RecognizerEngines.h"
#include "speech/dictation/SphinxDecoder.h"
#include "speech/synthesis/Synthesizer.h"
#include "speech/audio/WavWriter.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <cstdio>

namespace {


// Synthesizes the text in the given voice into a WAVE file at the synthesizer's own rate. sox then
// resamples it to headerless signed 16-bit samples at 16000 Hz, and the function returns those
// bytes, or an empty array when sox fails. Both files keep the same names in `dir`, so each call
// overwrites the previous sentence's files.
QByteArray synthesizeAt16k(speech::Synthesizer &synth, const QString &voice, const QString &text, const QString &dir)
{
    const QString wav = dir + QStringLiteral("/s.wav");
    const QString raw = dir + QStringLiteral("/s.raw");
    {
        // The braces end the writer's life before sox reads the file it wrote.
        speech::WavWriter writer;
        writer.open(wav, synth.sampleRate(voice));
        // Each block of samples goes straight into the WAVE file, and the callback returns what
        // `write` returns.
        synth.synthesize(voice, 0, text, [&](const int16_t *s, std::size_t n) { return writer.write(s, n); });
    }
    if (QProcess::execute(QStringLiteral("sox"), {wav, QStringLiteral("-r"), QStringLiteral("16000"),
                                                  QStringLiteral("-t"), QStringLiteral("raw"),
                                                  QStringLiteral("-e"), QStringLiteral("signed-integer"),
                                                  QStringLiteral("-b"), QStringLiteral("16"), raw}) != 0)
        return {};
    QFile file(raw);
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    speech::SphinxDecoder decoder;
    const auto engines = speech::installedRecognizerEngines();
    // Only the first installed engine is used, and the bench exits with 2 when there is none or
    // the decoder cannot open it.
    if (engines.isEmpty() || !decoder.open(engines.constFirst()))
        return 2;
    QTemporaryDir dir;
    // 16000 zero bytes are 8000 silent 16-bit samples, which is half a second at 16 kHz.
    const QByteArray silence(16000, '\0'); // 0.5 s
    for (speech::Synthesizer *synth : speech::installedSynthesizers()) {
        for (const speech::VoiceInfo &voice : synth->voices()) {
            // Only voices whose language starts with "en-us" are measured, because the model is
            // en-us.
            if (!voice.language.startsWith(QLatin1String("en-us")))
                continue;
            int errors = 0, words = 0;
            for (const char *sentence : kEnglishSentences) {
                const QString text = QString::fromLatin1(sentence);
                const QByteArray audio = silence + synthesizeAt16k(*synth, voice.id, text, dir.path()) + silence;
                QStringList hyp;
                // The decoder may hand back text in several pieces, and each piece's words are
                // appended.
                const auto collect = [&](const QString &t) { hyp += t.split(QLatin1Char(' '), Qt::SkipEmptyParts); };
                decoder.startStream(collect);
                // The byte count is halved because each sample is two bytes.
                decoder.feed(reinterpret_cast<const int16_t *>(audio.constData()), std::size_t(audio.size() / 2), collect);
                decoder.flush(collect);
                const QStringList ref = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
                // Errors and reference words are summed over all sentences, so the rate is pooled.
                // For example, 3 errors over 60 words print as 5.0%.
                errors += wordErrors(ref, hyp);
                words += int(ref.size());
            }
            std::printf("%-40s WER %5.1f%% (%d/%d words, %zu sentences)\n", qPrintable(voice.displayName),
                        100.0 * errors / words, errors, words, std::size(kEnglishSentences));
        }
    }
    return 0;
}

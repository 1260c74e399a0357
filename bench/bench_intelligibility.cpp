// How well each English voice is understood: sentences of our own, synthesized by each
// voice, resampled to 16 kHz by sox and recognised by PocketSphinx's en-us model
// through the recognition control's decoder. Word error rate per voice.
#include "WordErrors.h"
#include "speech/RecognizerEngines.h"
#include "speech/SphinxDecoder.h"
#include "speech/Synthesizer.h"
#include "speech/WavWriter.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <cstdio>

namespace {

const char *const kSentences[] = {
    "the weather will be warm and sunny for most of the week",
    "please open the window before you leave the room",
    "she bought three apples and a loaf of bread at the market",
    "the children played in the park until it was dark",
    "we need to finish the report by the end of the day",
    "he drove to the station to meet his brother",
    "the meeting has been moved to tuesday afternoon",
    "my phone battery is almost empty",
    "turn left at the next corner and walk two blocks",
    "the museum is closed on mondays",
    "they watched a long movie about the ocean",
    "can you tell me where the nearest bank is",
    "the kitchen smells of fresh coffee",
    "our flight leaves early in the morning",
    "the teacher asked the students to read the first chapter",
    "i forgot to water the plants yesterday",
    "the price of gas went up again this month",
    "he likes to run along the river after work",
    "the new library has a large reading room",
    "please send me a copy of the letter",
    "the garden is full of roses in june",
    "we should call the doctor tomorrow morning",
    "the dog was sleeping under the table",
    "there is a small cafe next to the hotel",
};


QByteArray synthesizeAt16k(speech::Synthesizer &synth, const QString &voice, const QString &text, const QString &dir)
{
    const QString wav = dir + QStringLiteral("/s.wav");
    const QString raw = dir + QStringLiteral("/s.raw");
    {
        speech::WavWriter writer;
        writer.open(wav, synth.sampleRate(voice));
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
    if (engines.isEmpty() || !decoder.open(engines.constFirst()))
        return 2;
    QTemporaryDir dir;
    const QByteArray silence(16000, '\0'); // 0.5 s
    for (speech::Synthesizer *synth : speech::installedSynthesizers()) {
        for (const speech::VoiceInfo &voice : synth->voices()) {
            if (!voice.language.startsWith(QLatin1String("en-us")))
                continue;
            int errors = 0, words = 0;
            for (const char *sentence : kSentences) {
                const QString text = QString::fromLatin1(sentence);
                const QByteArray audio = silence + synthesizeAt16k(*synth, voice.id, text, dir.path()) + silence;
                QStringList hyp;
                const auto collect = [&](const QString &t) { hyp += t.split(QLatin1Char(' '), Qt::SkipEmptyParts); };
                decoder.startStream(collect);
                decoder.feed(reinterpret_cast<const int16_t *>(audio.constData()), std::size_t(audio.size() / 2), collect);
                decoder.flush(collect);
                const QStringList ref = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
                errors += wordErrors(ref, hyp);
                words += int(ref.size());
            }
            std::printf("%-40s WER %5.1f%% (%d/%d words, %zu sentences)\n", qPrintable(voice.displayName),
                        100.0 * errors / words, errors, words, std::size(kSentences));
        }
    }
    return 0;
}

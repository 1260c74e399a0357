// Dictation accuracy and speed of the recognition control's decoder over the LibriVox
// recordings of pocketsphinx-testdata, and the time from the end of speech to the
// recognised text when audio arrives in real time.
//
//   bench_recognition DATA_FOLDER      (prints WER, real-time factor and latency)
#include "support/WordErrors.h"
#include "support/Recordings.h"
#include "speech/models/RecognizerEngines.h"
#include "speech/dictation/SphinxDecoder.h"

#include <QCoreApplication>
#include <QFile>
#include <QStringList>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;


} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    const QString data = argc > 1 ? QString::fromLocal8Bit(argv[1])
                                  : QStringLiteral("/usr/share/pocketsphinx/test/data/librivox");
    const auto engines = speech::installedRecognizerEngines();
    if (engines.isEmpty())
        return 2;
    speech::SphinxDecoder decoder;
    if (!decoder.open(engines.constFirst()))
        return 2;

    QFile transcription(data + QStringLiteral("/transcription"));
    if (!transcription.open(QIODevice::ReadOnly))
        return 2;
    int errors = 0, words = 0;
    double audioSeconds = 0, decodeSeconds = 0;
    for (const QByteArray &line : transcription.readAll().split('\n')) {
        const QString text = QString::fromUtf8(line).trimmed();
        if (text.isEmpty())
            continue;
        const QString id = text.section(QLatin1Char('('), -1).chopped(1);
        QStringList ref = text.section(QLatin1Char('('), 0, -2).split(QLatin1Char(' '), Qt::SkipEmptyParts);
        ref.removeAll(QStringLiteral("<s>"));
        ref.removeAll(QStringLiteral("</s>"));
        // As from a microphone: the stream is running before the reader starts to speak.
        const QByteArray lead(speech::SphinxDecoder::kSampleRate / 2 * 2, '\0');
        const QByteArray audio = lead + recordings::pcm(data + QLatin1Char('/') + id + QStringLiteral(".wav"));
        QStringList hyp;
        const auto collect = [&](const QString &t) { hyp += t.split(QLatin1Char(' '), Qt::SkipEmptyParts); };
        const auto start = Clock::now();
        decoder.startStream(collect); // each recording is a stream of its own, as for the batch tool
        decoder.feed(reinterpret_cast<const int16_t *>(audio.constData()), std::size_t(audio.size() / 2), collect);
        decoder.flush(collect);
        decodeSeconds += std::chrono::duration<double>(Clock::now() - start).count();
        audioSeconds += (audio.size() - lead.size()) / 2.0 / speech::SphinxDecoder::kSampleRate;
        errors += wordErrors(ref, hyp);
        words += int(ref.size());
        std::printf("  %s: %s\n", qPrintable(id), qPrintable(hyp.join(QLatin1Char(' '))));
    }
    std::printf("control's decoder: WER %.1f%% (%d/%d words), real-time factor %.3f (%.2f s for %.2f s of audio)\n",
                100.0 * errors / words, errors, words, decodeSeconds / audioSeconds, decodeSeconds, audioSeconds);

    // Latency: goforward.raw arrives in 20 ms blocks at the pace of speech; measured from
    // the block that holds the last loud sample to the moment the text comes out.
    const QByteArray speechAudio = recordings::pcm(QStringLiteral("/usr/share/pocketsphinx/test/data/goforward.raw"));
    const auto *samples = reinterpret_cast<const int16_t *>(speechAudio.constData());
    const qsizetype count = speechAudio.size() / 2;
    qsizetype lastLoud = 0;
    for (qsizetype i = 0; i < count; ++i)
        if (std::abs(int(samples[i])) > 1000)
            lastLoud = i;
    QList<double> latencies;
    const QByteArray silence(speech::SphinxDecoder::kSampleRate * 2 * 2, '\0');
    for (int run = 0; run < 5; ++run) {
        const QByteArray stream = speechAudio + silence;
        const auto *s = reinterpret_cast<const int16_t *>(stream.constData());
        const qsizetype n = stream.size() / 2;
        constexpr qsizetype block = speech::SphinxDecoder::kSampleRate / 50; // 20 ms
        Clock::time_point speechEnded{}, recognised{};
        const auto begin = Clock::now();
        for (qsizetype at = 0; at < n && recognised == Clock::time_point{}; at += block) {
            std::this_thread::sleep_until(begin + std::chrono::microseconds(at * 1000000 / speech::SphinxDecoder::kSampleRate));
            decoder.feed(s + at, std::size_t(std::min(block, n - at)), [&](const QString &) { recognised = Clock::now(); });
            if (at <= lastLoud && lastLoud < at + block)
                speechEnded = Clock::now();
        }
        decoder.flush({});
        if (recognised != Clock::time_point{})
            latencies.append(std::chrono::duration<double, std::milli>(recognised - speechEnded).count());
    }
    std::sort(latencies.begin(), latencies.end());
    if (!latencies.isEmpty())
        std::printf("end of speech to text: median %.0f ms over %lld runs (min %.0f, max %.0f)\n",
                    latencies[latencies.size() / 2], qlonglong(latencies.size()), latencies.first(), latencies.last());
    return 0;
}

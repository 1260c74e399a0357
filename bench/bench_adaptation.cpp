// What speaker training gains: each speaker reads the training prompts, the en-us
// model is adapted to them with the real tools, and the word error rate is measured
// on other sentences of the same speaker (never used for training) before and after,
// with the speaker transform alone and with the adapted model. Speakers everybody can
// reproduce: espeak-ng's US English voice and flite's SLT voice. Then the same for the
// Mandarin model, where it is installed, with the Chinese prompts and character error
// rates: the speaker is the recorded Mandarin voice cn1 (MBROLA's diphones of one woman,
// put together by the program: a synthetic stand-in for a person; espeak-ng's Mandarin
// voice is too far from human speech for the model to hear it at all).
//
//   bench_adaptation [--quick] [--mandarin]
//       prints one line per speaker and training size; --quick: the smallest training
//       size alone; --mandarin: the Mandarin model alone
#include "ChineseSentences.h"
#include "EnglishSentences.h"
#include "support/Recordings.h"
#include "support/WordErrors.h"
#include "speech/models/RecognizerEngines.h"
#include "speech/training/SpeakerAdaptation.h"
#include "speech/models/SpeakerProfile.h"
#include "speech/dictation/ESpeechReco.h"
#include "speech/dictation/SphinxDecoder.h"
#include "speech/training/TrainingPrompts.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>
#include <functional>

namespace {

using Speaker = std::function<QByteArray(const QString &text)>;

// flite's SLT voice at 16 kHz.
QByteArray fliteSlt(const QString &text)
{
    QTemporaryDir dir;
    const QString wav = dir.filePath(QStringLiteral("s.wav"));
    if (QProcess::execute(QStringLiteral("flite"), {QStringLiteral("-voice"), QStringLiteral("slt"), QStringLiteral("-t"),
                                                    text, QStringLiteral("-o"), wav}) != 0)
        return {};
    return recordings::pcm(wav);
}

struct Score {
    int errors = 0;
    int words = 0;
    double rate() const { return words ? 100.0 * errors / words : 0; }
};

// Word errors for English, character errors for Chinese.
Score errorRate(const speech::RecognizerEngine &engine, const speech::SpeakerProfile &profile,
                const QList<QByteArray> &audio)
{
    speech::SphinxDecoder decoder;
    if (!decoder.open(engine, profile))
        return {};
    Score score;
    for (qsizetype i = 0; i < audio.size(); ++i) {
        QStringList heard;
        const auto collect = [&](const QString &t) { heard += t.split(QLatin1Char(' '), Qt::SkipEmptyParts); };
        decoder.startStream(collect);
        decoder.feed(reinterpret_cast<const int16_t *>(audio[i].constData()), std::size_t(audio[i].size() / 2), collect);
        decoder.flush(collect);
        if (engine.isMandarin()) {
            const QString reference = QString::fromUtf8(kChineseSentences[i]);
            score.errors += characterErrors(reference, heard.join(QString()));
            score.words += int(scoredCharacters(reference).size());
            continue;
        }
        const QStringList reference = QString::fromLatin1(kEnglishSentences[i]).split(QLatin1Char(' '));
        score.errors += wordErrors(reference, heard);
        score.words += int(reference.size());
    }
    return score;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    const bool quick = application.arguments().contains(QStringLiteral("--quick"));
    QTemporaryDir home; // profiles made here stay here
    qputenv("XDG_DATA_HOME", home.path().toUtf8());
    const auto engines = speech::installedRecognizerEngines();
    if (engines.isEmpty())
        return 2;
    const QByteArray pause(16000, '\0'); // 0.5 s

    struct Trial {
        const char *speaker;
        speech::RecognizerEngine engine;
        Speaker speak;
    };
    QList<Trial> trials;
    if (!application.arguments().contains(QStringLiteral("--mandarin")))
        trials = {{"espeak-ng en-us", engines.constFirst(), [](const QString &text) { return recordings::spoken(text); }},
                  {"flite slt", engines.constFirst(), fliteSlt}};
    const speech::RecognizerEngine mandarin = speech::ESpeechReco::engineFor(0, engines);
    if (mandarin.isMandarin() && QFile::exists(QStringLiteral("/usr/share/mbrola/cn1/cn1")))
        trials.append({"cn1 (mbrola)", mandarin, [](const QString &text) {
                           return recordings::recordedMandarin(QStringLiteral(VOCARIM_BINARY_DIR "/vocarim-export"),
                                                               speech::chineseText(text));
                       }});
    for (const auto &[name, engine, speak] : trials) {
        const bool mandarin = engine.isMandarin();
        const char *rate = mandarin ? "CER" : "WER";
        QList<QByteArray> test;
        if (mandarin)
            for (const char *sentence : kChineseSentences)
                test.append(pause + speak(QString::fromUtf8(sentence)) + pause);
        else
            for (const char *sentence : kEnglishSentences)
                test.append(pause + speak(QString::fromLatin1(sentence)) + pause);
        QList<speech::TrainingRecording> training;
        for (const QString &prompt : speech::trainingPrompts(mandarin))
            training.append({prompt, pause + speak(prompt) + pause});

        const Score before = errorRate(engine, {}, test);
        std::printf("%-16s untrained: %s %5.1f%% (%d/%d)\n", name, rate, before.rate(), before.errors, before.words);
        const QList<int> counts = quick ? QList<int>{5} : QList<int>{5, 10, int(training.size())};
        for (int count : counts) {
            speech::SpeakerAdaptation adaptation(engine, training.mid(0, count));
            QElapsedTimer timer;
            timer.start();
            if (adaptation.run() != speech::SpeakerAdaptation::Outcome::Done) {
                std::printf("%-16s %2d prompts: adaptation failed: %s\n", name, count, qPrintable(adaptation.detail()));
                continue;
            }
            const qint64 ms = timer.elapsed();
            speech::SpeakerProfile profile = speech::SpeakerProfile::load(engine);
            const Score adapted = errorRate(engine, profile, test);
            profile.adaptedModel.clear();
            const Score transform = errorRate(engine, profile, test);
            const auto reduction = [&](const Score &s) { return before.errors ? 100.0 * (before.errors - s.errors) / before.errors : 0; };
            std::printf("%-16s %2d prompts (%4.1f s of speech, adapted in %.1f s): transform %s %5.1f%% (%d/%d, %.0f%% fewer errors), "
                        "adapted model %s %5.1f%% (%d/%d, %.0f%% fewer errors)\n",
                        name, count, adaptation.secondsUsed(), ms / 1000.0, rate, transform.rate(), transform.errors,
                        transform.words, reduction(transform), rate, adapted.rate(), adapted.errors, adapted.words,
                        reduction(adapted));
        }
    }
    return 0;
}

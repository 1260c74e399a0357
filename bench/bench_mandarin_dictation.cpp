// Chinese dictation on real Mandarin recordings: the character error rate of the
// recognition control, heard through the default microphone (the session's pipe
// source) as a user's speech is, beside pocketsphinx_batch with the same model on the
// same recordings, file by file.
//
//   bench_mandarin_dictation FOLDER     (a folder with transcripts.tsv and its WAVE files)
//
// Runs inside scripts/session.sh. Exits 2 when something it needs is missing.
#include "support/Recordings.h"
#include "support/WordErrors.h"
#include "speech/dictation/ESpeechReco.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <cstdio>
#include <thread>

namespace {

// `id` is the WAVE file's name without ".wav", and `reference` is the transcript text it is scored
// against.
struct Recording {
    QString id;
    QString reference;
};

// The session's pipe source is the default input: what is written there is heard.
void speakIntoTheMicrophone(const QByteArray &pcm)
{
    // The lambda copies `pcm`, so the detached thread keeps its own buffer after the caller
    // returns. Writing happens off the main thread so that the main loop can keep processing
    // events while the pipe is being read.
    std::thread writer([pcm] {
        QFile pipe(qEnvironmentVariable("VOCARIM_MIC_FIFO"));
        if (pipe.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
            pipe.write(pcm);
    });
    // Detached, the thread is never joined, so the function returns without waiting for the write
    // to finish.
    writer.detach();
}

// pocketsphinx_batch's text for each recording, decoding copies at the model's rate.
QHash<QString, QString> batchTexts(const QString &folder, const QList<Recording> &recordings,
                                   const speech::RecognizerEngine &engine, double *seconds)
{
    // Each recording is copied into a temporary folder with sox, without dither, at the engine's
    // sample rate, mono and 16-bit. If any copy fails, the whole result is empty and every batch
    // text is scored as empty.
    QTemporaryDir work;
    QStringList ids;
    for (const Recording &r : recordings) {
        if (QProcess::execute(QStringLiteral("sox"), {QStringLiteral("-D"), folder + QLatin1Char('/') + r.id + QStringLiteral(".wav"),
                                                      QStringLiteral("-r"), QString::number(engine.sampleRate),
                                                      QStringLiteral("-c"), QStringLiteral("1"), QStringLiteral("-b"),
                                                      QStringLiteral("16"), work.filePath(r.id + QStringLiteral(".wav"))})
            != 0)
            return {};
        ids.append(r.id);
    }
    QFile ctl(work.filePath(QStringLiteral("ctl")));
    if (!ctl.open(QIODevice::WriteOnly))
        return {};
    // The control file lists one id per line. With `-cepdir` and `-cepext`, pocketsphinx_batch
    // reads `<work>/<id>.wav` for each id.
    ctl.write(ids.join(QLatin1Char('\n')).toUtf8() + '\n');
    ctl.close();
    QElapsedTimer timer;
    timer.start();
    // `-adcin yes` with `-adchdr 44` has the tool read the files as raw audio after a 44-byte
    // header. The timer includes model loading.
    const int status = QProcess::execute(
        QStringLiteral("pocketsphinx_batch"),
        {QStringLiteral("-hmm"), engine.acousticModel, QStringLiteral("-lm"), engine.languageModel,
         QStringLiteral("-dict"), engine.dictionary, QStringLiteral("-samprate"), QString::number(engine.sampleRate),
         QStringLiteral("-adcin"), QStringLiteral("yes"), QStringLiteral("-adchdr"), QStringLiteral("44"),
         QStringLiteral("-cepdir"), work.path(), QStringLiteral("-cepext"), QStringLiteral(".wav"),
         QStringLiteral("-ctl"), ctl.fileName(), QStringLiteral("-hyp"), work.filePath(QStringLiteral("hyp")),
         QStringLiteral("-logfn"), QStringLiteral("/dev/null")});
    *seconds = timer.elapsed() / 1000.0;
    QFile hyp(work.filePath(QStringLiteral("hyp")));
    if (status != 0 || !hyp.open(QIODevice::ReadOnly))
        return {};
    QHash<QString, QString> texts;
    // A hypothesis line looks like "你 好 (A01 -1234)": group 2 is the id (A01) and group 1 is the
    // text.
    static const QRegularExpression line(QStringLiteral("^(.*) \\((\\S+) -?\\d+\\)$"));
    for (const QByteArray &l : hyp.readAll().split('\n'))
        if (const auto m = line.match(QString::fromUtf8(l).trimmed()); m.hasMatch())
            texts.insert(m.captured(2), m.captured(1).remove(QLatin1Char(' ')));
    return texts;
}

} // namespace

int main(int argc, char *argv[])
{
    // With the offscreen platform, QApplication starts without a display unless the caller chose a
    // platform.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    QFile transcripts(folder + QStringLiteral("/transcripts.tsv"));
    // Without a folder or a transcripts file, the bench prints a skip and exits with 0.
    if (folder.isEmpty() || !transcripts.open(QIODevice::ReadOnly)) {
        std::printf("Mandarin dictation: no recordings in \"%s\", skipped\n", qPrintable(folder));
        return 0;
    }
    QList<Recording> recordings;
    // `mid(1)` drops the first line of the file, which is treated as a header row.
    for (const QByteArray &line : transcripts.readAll().split('\n').mid(1)) {
        const QStringList fields = QString::fromUtf8(line).split(QLatin1Char('\t'));
        // Only rows whose first field ends in ".wav" are kept, and `chopped(4)` strips that
        // extension to form the id.
        if (fields.size() >= 2 && fields[0].endsWith(QLatin1String(".wav")))
            recordings.append({fields[0].chopped(4), fields[1]});
    }

    speech::ESpeechReco reco;
    // Exits with 2 unless recognition starts, the engine is Mandarin and there is an input.
    if (!reco.StartRecognition(0, 0) || !reco.engine().isMandarin() || !reco.hasInput()) {
        std::printf("Mandarin dictation: no Mandarin model or no microphone, skipped\n");
        return 2;
    }
    double batchSeconds = 0;
    const QHash<QString, QString> batch = batchTexts(folder, recordings, reco.engine(), &batchSeconds);

    QStringList heard;
    // Every recognized text is appended. `heard` is cleared before each recording, so it holds
    // only that recording's text.
    QObject::connect(&reco, &speech::ESpeechReco::Recognized, [&](const QString &text) { heard.append(text); });
    int liveErrors = 0, batchErrors = 0, characters = 0;
    double audioSeconds = 0;
    for (const Recording &r : recordings) {
        const QByteArray pcm = recordings::pcm(folder + QLatin1Char('/') + r.id + QStringLiteral(".wav"));
        // Only the recording's own audio is counted here, not the silence added around it.
        audioSeconds += pcm.size() / 2.0 / speech::SphinxDecoder::kSampleRate;
        heard.clear();
        // Speech, then a pause long enough to end the utterance; what comes later than
        // two seconds after the speech has been heard would not be waited for by a user.
        speakIntoTheMicrophone(recordings::silence(500) + pcm + recordings::silence(1500));
        QElapsedTimer timer;
        timer.start();
        // For 16-bit mono audio at 16 kHz, 32 bytes are one millisecond. For example, 96000 bytes
        // give 3000 ms, plus 2000 ms for the added silence, so the loop waits until 7000 ms have
        // passed.
        const qint64 spoken = (pcm.size() / 32) + 2000;
        while (timer.elapsed() < spoken + 2000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        // Pieces are joined without separators, matching the space-free batch text.
        const QString live = heard.join(QString());
        const int errors = characterErrors(r.reference, live);
        // A recording missing from the batch result is scored against an empty string.
        const int inBatch = characterErrors(r.reference, batch.value(r.id));
        const int n = int(scoredCharacters(r.reference).size());
        liveErrors += errors;
        batchErrors += inBatch;
        characters += n;
        std::printf("  %s: live CER %.0f%% \"%s\"; batch %.0f%% \"%s\"; said \"%s\"\n", qPrintable(r.id),
                    100.0 * errors / n, qPrintable(live), 100.0 * inBatch / n, qPrintable(batch.value(r.id)),
                    qPrintable(r.reference));
    }
    // The real-time factor divides batch time, model loading included, by the recordings' audio
    // time. For example, 12 s over 240 s is 0.050.
    std::printf("Mandarin dictation through the microphone: CER %.1f%% (%d/%d characters); "
                "pocketsphinx_batch, same model and files: CER %.1f%% (%d/%d), real-time factor %.3f with loading\n",
                100.0 * liveErrors / characters, liveErrors, characters, 100.0 * batchErrors / characters, batchErrors,
                characters, batchSeconds / audioSeconds);
    return 0;
}

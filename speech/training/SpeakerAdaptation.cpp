/*
 * Adapts a recognizer's acoustic model to one speaker, using recorded prompts and the Sphinx
 * training tools as separate processes on a thread of its own. start() runs run() on a QThread and
 * emits finished with its Outcome, and stepStarted marks each stage. run() writes the recordings
 * and transcripts into a temporary folder under the profiles' folder, extracts features, and
 * prepares a text model definition and uncompressed mixture weights. It then collects statistics
 * with bw, solves and applies an MLLR transform, collects statistics again against the transformed
 * means, builds a MAP-adapted model and installs the profile. m_cancelled is polled between steps
 * and while a tool runs, and m_detail holds the reason for a failure.
 */
#include "speech/training/SpeakerAdaptation.h"

#include "speech/models/SpeakerProfile.h"
#include "speech/models/SphinxModelFiles.h"
#include "speech/audio/WavWriter.h"
#include "speech/soundfile/PcmConverter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>

namespace speech {

namespace {

// The rate of the recordings' 16-bit PCM: one second is 32000 bytes (see secondsOf).
constexpr int kSampleRate = 16000;

// The options of a model's "feat.params", e.g. "-feat" -> "1s_c_d_dd".
QHash<QString, QString> featureParameters(const QString &model)
{
    // Empty when the file is missing or unreadable; callers then treat every option as unset.
    QHash<QString, QString> params;
    QFile file(model + QStringLiteral("/feat.params"));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return params;
    while (!file.atEnd()) {
        // simplified() collapses runs of white space, so "-feat   1s_c_d_dd" splits into exactly
        // two parts. Lines of any other word count, or not starting with a dash, are skipped.
        const QStringList parts = QString::fromUtf8(file.readLine()).simplified().split(QLatin1Char(' '));
        if (parts.size() == 2 && parts[0].startsWith(QLatin1Char('-')))
            params.insert(parts[0], parts[1]);
    }
    return params;
}

// The words of a prompt as the dictionary spells them: lower case, without
// punctuation (a Chinese prompt has its words separated by spaces already).
QString transcriptWords(const QString &text)
{
    QString cleaned = text.toLower();
    // Anything that is not a letter, digit, apostrophe or space becomes a space, e.g. "Hello,
    // World!" gives "hello world", while "don't" keeps its apostrophe.
    static const QRegularExpression notAWord(QStringLiteral("[^\\p{L}0-9' ]+"));
    cleaned.replace(notAWord, QStringLiteral(" "));
    return cleaned.simplified();
}

// How the model's Gaussians are shared, as bw and map_adapt are told: one codebook for
// all (semi-continuous), one per base phone (phonetically tied), or one per senone.
// feat.params names it where the model's trainer wrote it; otherwise the number of
// codebooks in the means says.
QString codebookSharing(const QString &model, const QHash<QString, QString> &feat)
{
    const QString kind = feat.value(QStringLiteral("-model"));
    if (kind == QLatin1String("ptm"))
        return QStringLiteral(".ptm.");
    if (kind == QLatin1String("semi"))
        return QStringLiteral(".semi.");
    sphinxfiles::Shape means;
    QString error;
    // The means are read only when feat.params names no kind. A first dimension of 1 is a single
    // codebook, so the model is semi-continuous; a failed read or any other count gives ".cont.".
    if (kind.isEmpty() && sphinxfiles::readShape(model + QStringLiteral("/means"), sphinxfiles::Kind::Gaussians, &means, &error)
        && !means.dims.empty() && means.dims[0] == 1)
        return QStringLiteral(".semi.");
    return QStringLiteral(".cont.");
}

} // namespace

QStringList SpeakerAdaptation::Tools::defaultFolders()
{
    return {QStringLiteral("/usr/lib/sphinxtrain"), QStringLiteral("/usr/local/lib/sphinxtrain")};
}

SpeakerAdaptation::Tools SpeakerAdaptation::Tools::find(const QStringList &folders)
{
    Tools tools;
    // Searches PATH first, then the given folders. Each tool found in neither is named in missing,
    // which run() reports as MissingTools before doing anything else.
    auto look = [&](const QString &name, QString *path) {
        *path = QStandardPaths::findExecutable(name);
        if (path->isEmpty())
            *path = QStandardPaths::findExecutable(name, folders);
        if (path->isEmpty())
            tools.missing.append(name);
    };
    look(QStringLiteral("sphinx_fe"), &tools.featureExtractor);
    look(QStringLiteral("pocketsphinx_mdef_convert"), &tools.modelConverter);
    look(QStringLiteral("bw"), &tools.baumWelch);
    look(QStringLiteral("mllr_solve"), &tools.mllrSolve);
    look(QStringLiteral("mllr_transform"), &tools.mllrTransform);
    look(QStringLiteral("map_adapt"), &tools.mapAdapt);
    return tools;
}

SpeakerAdaptation::SpeakerAdaptation(const RecognizerEngine &engine, const QList<TrainingRecording> &recordings,
                                     QObject *parent)
    : QObject(parent), m_engine(engine), m_recordings(recordings), m_tools(Tools::find())
{
    // Registered so that Step and Outcome can be carried by queued signals emitted from the worker
    // thread.
    qRegisterMetaType<Step>();
    qRegisterMetaType<Outcome>();
}

SpeakerAdaptation::~SpeakerAdaptation()
{
    // The thread's lambda calls run() on this object, so the thread must have ended before the
    // object is destroyed.
    if (m_thread) {
        cancel();
        m_thread->wait();
        delete m_thread;
    }
}

double SpeakerAdaptation::secondsOf(const QList<TrainingRecording> &recordings)
{
    qint64 bytes = 0;
    for (const TrainingRecording &r : recordings)
        bytes += r.pcm.size();
    // Two bytes a sample: e.g. 320000 bytes at 16000 Hz give 10 s.
    return double(bytes) / (2.0 * kSampleRate);
}

bool SpeakerAdaptation::enoughSpeech(const QList<TrainingRecording> &recordings)
{
    return recordings.size() >= kMinimumSentences && secondsOf(recordings) >= kMinimumSeconds;
}

void SpeakerAdaptation::start()
{
    // A second call does nothing, even after the first run has ended, since m_thread is never
    // reset: one run per object.
    if (m_thread)
        return;
    // finished is emitted from the worker thread, carrying run()'s Outcome.
    m_thread = QThread::create([this] { emit finished(run()); });
    m_thread->setObjectName(QStringLiteral("adaptation"));
    m_thread->start();
}

bool SpeakerAdaptation::isRunning() const
{
    return m_thread && m_thread->isRunning();
}

SpeakerAdaptation::Outcome SpeakerAdaptation::fail(const QString &detail)
{
    // A step that failed while a cancel was pending reports Cancelled; the detail is kept either
    // way.
    m_detail = detail;
    return m_cancelled ? Outcome::Cancelled : Outcome::Failed;
}

bool SpeakerAdaptation::runTool(const QString &program, const QStringList &arguments, const QString &workFolder,
                                QByteArray *output)
{
    QProcess process;
    process.setWorkingDirectory(workFolder);
    // Merged so that one readAll() collects both streams, and the failure message below can come
    // from either.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    if (!process.waitForStarted()) {
        m_detail = QFileInfo(program).fileName() + QStringLiteral(": ") + process.errorString();
        return false;
    }
    QByteArray all;
    // Polls every 100 ms so that m_cancelled is noticed while a long tool runs, gathering output
    // as it goes.
    while (!process.waitForFinished(100)) {
        all += process.readAll();
        if (m_cancelled) {
            // On cancel the tool is killed and waited for, so that it does not outlive the run.
            // m_detail is left as it was.
            process.kill();
            process.waitForFinished();
            return false;
        }
        // waitForFinished also returns false once the process is no longer running, so this ends
        // the loop instead of spinning on it.
        if (process.state() == QProcess::NotRunning)
            break;
    }
    all += process.readAll();
    if (output)
        *output = all;
    if (process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0)
        return true;
    // The tool's own last words say best what went wrong.
    QStringList last;
    // Keeps every non-empty line except bw's INFO: chatter. The last three of these lines follow
    // the tool's name in the detail.
    for (const QByteArray &line : all.split('\n'))
        if (!line.trimmed().isEmpty() && !line.startsWith("INFO:"))
            last.append(QString::fromLocal8Bit(line.trimmed()));
    m_detail = QFileInfo(program).fileName() + QStringLiteral(" failed: ") + last.mid(last.size() - 3).join(QLatin1Char('\n'));
    return false;
}

void SpeakerAdaptation::countUsedSpeech(const QByteArray &bwOutput)
{
    // bw reports each utterance as "utt> index id frames ...", and those it could not
    // align to their transcript as "id ignored".
    QHash<QString, int> frames;
    QStringList ignored;
    // Captures the utterance id and its frame count; the leading index is skipped.
    static const QRegularExpression utterance(QStringLiteral("^utt>\\s+\\d+\\s+(\\S+)\\s+(\\d+)"));
    static const QRegularExpression dropped(QStringLiteral("(\\S+) ignored\\s*$"));
    for (const QByteArray &raw : bwOutput.split('\n')) {
        const QString line = QString::fromLocal8Bit(raw);
        if (const auto m = utterance.match(line); m.hasMatch())
            frames.insert(m.captured(1), m.captured(2).toInt());
        else if (const auto d = dropped.match(line); d.hasMatch())
            ignored.append(d.captured(1));
    }
    // Each id counts once. An id also reported as ignored adds neither a sentence nor frames, even
    // though bw listed its frames.
    m_sentencesUsed = 0;
    qint64 used = 0;
    for (auto it = frames.cbegin(); it != frames.cend(); ++it)
        if (!ignored.contains(it.key())) {
            ++m_sentencesUsed;
            used += it.value();
        }
    // E.g. 2350 frames over all the aligned utterances give 23.5 s.
    m_secondsUsed = used / 100.0; // 100 frames a second
}

SpeakerAdaptation::Outcome SpeakerAdaptation::run()
{
    // Reset first, so that counts and detail from an earlier run never carry over.
    m_detail.clear();
    m_sentencesUsed = 0;
    m_secondsUsed = 0;
    if (!m_tools.missing.isEmpty()) {
        m_detail = m_tools.missing.join(QStringLiteral(", "));
        return Outcome::MissingTools;
    }
    QList<TrainingRecording> usable;
    // A recording with no words left after cleaning, or shorter than 3200 bytes (1600 samples), is
    // left out before the amount of speech is judged.
    for (const TrainingRecording &r : std::as_const(m_recordings))
        if (!transcriptWords(r.text).isEmpty() && r.pcm.size() >= kSampleRate / 5) // 0.1 s
            usable.append(r);
    if (!enoughSpeech(usable)) {
        // The counts of what would have been used are still reported with this outcome.
        m_sentencesUsed = int(usable.size());
        m_secondsUsed = secondsOf(usable);
        return Outcome::TooLittleSpeech;
    }
    const QString model = m_engine.acousticModel;

    // Everything is made inside the profiles' folder, so that the finished profile
    // moves into place without being copied.
    emit stepStarted(Step::Recordings);
    if (!QDir().mkpath(SpeakerProfile::profilesFolder()))
        return fail(QStringLiteral("cannot create ") + SpeakerProfile::profilesFolder());
    // The XXXXXX becomes a unique suffix. The folder and everything left in it are removed when
    // work goes out of scope, on every return path.
    QTemporaryDir work(SpeakerProfile::profilesFolder() + QStringLiteral("/.training-XXXXXX"));
    if (!work.isValid())
        return fail(QStringLiteral("cannot write in ") + SpeakerProfile::profilesFolder());
    const QDir dir(work.path());
    for (const char *sub : {"audio", "features", "counts", "speaker-counts", "profile/model"})
        dir.mkpath(QLatin1String(sub));
    {
        QFile ids(dir.filePath(QStringLiteral("fileids")));
        QFile transcription(dir.filePath(QStringLiteral("transcription")));
        if (!ids.open(QIODevice::WriteOnly) || !transcription.open(QIODevice::WriteOnly))
            return fail(QStringLiteral("cannot write in ") + work.path());
        QTextStream idOut(&ids), textOut(&transcription);
        for (qsizetype i = 0; i < usable.size(); ++i) {
            // Ids are zero-padded to three digits (s001, s002, ...) and written in the same order
            // to fileids and transcription.
            const QString id = QStringLiteral("s%1").arg(i + 1, 3, 10, QLatin1Char('0'));
            WavWriter wav;
            // At the model's own rate, as the decoder hears it.
            QByteArray pcm = usable[i].pcm;
            // Recordings are at 16000 Hz; a model of another rate gets them converted first, e.g.
            // to 8000 Hz for a narrowband model.
            if (m_engine.sampleRate != kSampleRate) {
                PcmConverter resampler;
                QByteArray resampled;
                if (!resampler.open(kSampleRate, m_engine.sampleRate, AV_SAMPLE_FMT_S16)
                    || !resampler.convert(reinterpret_cast<const int16_t *>(pcm.constData()), std::size_t(pcm.size() / 2),
                                          resampled)
                    || !resampler.flush(resampled))
                    return fail(QStringLiteral("cannot resample the recordings"));
                pcm = resampled;
            }
            if (!wav.open(dir.filePath(QStringLiteral("audio/") + id + QStringLiteral(".wav")), m_engine.sampleRate)
                || !wav.write(reinterpret_cast<const int16_t *>(pcm.constData()), std::size_t(pcm.size() / 2))
                || !wav.close())
                return fail(QStringLiteral("cannot write the recordings"));
            idOut << id << '\n';
            // E.g. "<s> hello world </s> (s001)": bw pairs this line with audio/s001's features
            // through the id in parentheses.
            textOut << "<s> " << transcriptWords(usable[i].text) << " </s> (" << id << ")\n";
        }
    }
    // Cancellation is checked between steps; a tool already running is killed from runTool
    // instead.
    if (m_cancelled)
        return Outcome::Cancelled;

    emit stepStarted(Step::Features);
    const QString params = model + QStringLiteral("/feat.params");
    // Reads the ids from fileids, takes audio/<id>.wav and writes features/<id>.mfc. -mswav yes
    // makes it read the WAV files with their headers.
    QStringList fe{QStringLiteral("-samprate"), QString::number(m_engine.sampleRate), QStringLiteral("-c"), QStringLiteral("fileids"),
                   QStringLiteral("-di"), QStringLiteral("audio"), QStringLiteral("-do"), QStringLiteral("features"),
                   QStringLiteral("-ei"), QStringLiteral("wav"), QStringLiteral("-eo"), QStringLiteral("mfc"),
                   QStringLiteral("-mswav"), QStringLiteral("yes")};
    if (QFileInfo(params).isFile())
        fe = QStringList{QStringLiteral("-argfile"), params} + fe;
    if (!runTool(m_tools.featureExtractor, fe, work.path()))
        return fail(m_detail);

    // bw reads the model definition only as text, and the mixture weights only
    // uncompressed.
    emit stepStarted(Step::Model);
    QFile mdef(model + QStringLiteral("/mdef"));
    if (!mdef.open(QIODevice::ReadOnly))
        return fail(mdef.fileName() + QStringLiteral(": ") + mdef.errorString());
    // A text definition begins with its version line "0.3"; anything else is taken as binary and
    // converted by pocketsphinx_mdef_convert.
    const bool textMdef = mdef.readLine().trimmed().startsWith("0.3");
    mdef.close();
    if (textMdef) {
        if (!QFile::copy(mdef.fileName(), dir.filePath(QStringLiteral("mdef.txt"))))
            return fail(QStringLiteral("cannot copy the model definition"));
    } else if (!runTool(m_tools.modelConverter, {QStringLiteral("-text"), mdef.fileName(), QStringLiteral("mdef.txt")},
                        work.path())) {
        return fail(m_detail);
    }
    // Uses the model's own mixture_weights when present; otherwise sendump is expanded into the
    // work folder.
    QString mixw = model + QStringLiteral("/mixture_weights");
    if (!QFileInfo(mixw).isFile()) {
        mixw = dir.filePath(QStringLiteral("mixture_weights"));
        QString error;
        if (!sphinxfiles::writeMixtureWeights(model + QStringLiteral("/sendump"), mixw, &error))
            return fail(error);
    }
    if (m_cancelled)
        return Outcome::Cancelled;

    emit stepStarted(Step::Statistics);
    const QHash<QString, QString> feat = featureParameters(model);
    const QString codebooks = codebookSharing(model, feat);
    // Shared by both bw runs; each adds its own -accumdir, and the second also adds -meanfn.
    QStringList bw{QStringLiteral("-hmmdir"), model,
                   QStringLiteral("-moddeffn"), QStringLiteral("mdef.txt"),
                   QStringLiteral("-ts2cbfn"), codebooks,
                   QStringLiteral("-mixwfn"), mixw,
                   // Each recording's own cepstral mean, as it is a new session each time.
                   QStringLiteral("-cmn"), QStringLiteral("current"),
                   QStringLiteral("-dictfn"), m_engine.dictionary,
                   QStringLiteral("-ctlfn"), QStringLiteral("fileids"),
                   QStringLiteral("-lsnfn"), QStringLiteral("transcription"),
                   QStringLiteral("-cepdir"), QStringLiteral("features")};
    // Only the options feat.params names are passed, with their values unchanged.
    for (const char *option : {"-feat", "-svspec", "-agc", "-varnorm"})
        if (feat.contains(QLatin1String(option)))
            bw << QLatin1String(option) << feat.value(QLatin1String(option));
    if (QFileInfo(model + QStringLiteral("/noisedict")).isFile())
        bw << QStringLiteral("-fdictfn") << model + QStringLiteral("/noisedict");
    if (QFileInfo(model + QStringLiteral("/feature_transform")).isFile())
        bw << QStringLiteral("-ldafn") << model + QStringLiteral("/feature_transform");
    QByteArray bwOutput;
    if (!runTool(m_tools.baumWelch, bw + QStringList{QStringLiteral("-accumdir"), QStringLiteral("counts")}, work.path(),
                 &bwOutput))
        return fail(m_detail);
    // bw may drop utterances it could not align, so the thresholds are checked again on what it
    // actually used.
    countUsedSpeech(bwOutput);
    if (m_sentencesUsed < kMinimumSentences || m_secondsUsed < kMinimumSeconds)
        return Outcome::TooLittleSpeech;

    emit stepStarted(Step::Transform);
    // Solves the MLLR matrix from the first statistics into profile/mllr_matrix, which stays part
    // of the finished profile.
    if (!runTool(m_tools.mllrSolve, {QStringLiteral("-meanfn"), model + QStringLiteral("/means"),
                                     QStringLiteral("-varfn"), model + QStringLiteral("/variances"),
                                     QStringLiteral("-outmllrfn"), QStringLiteral("profile/mllr_matrix"),
                                     QStringLiteral("-accumdir"), QStringLiteral("counts")},
                 work.path()))
        return fail(m_detail);

    // Applies that matrix to the model's means, writing speaker-means for the second pass.
    if (!runTool(m_tools.mllrTransform, {QStringLiteral("-inmeanfn"), model + QStringLiteral("/means"),
                                         QStringLiteral("-outmeanfn"), QStringLiteral("speaker-means"),
                                         QStringLiteral("-mllrmat"), QStringLiteral("profile/mllr_matrix")},
                 work.path()))
        return fail(m_detail);

    emit stepStarted(Step::SpeakerStatistics);
    // Same options as the first pass, but starting from the transformed means, with its counts
    // kept apart in speaker-counts.
    if (!runTool(m_tools.baumWelch, bw + QStringList{QStringLiteral("-meanfn"), QStringLiteral("speaker-means"),
                                                    QStringLiteral("-accumdir"), QStringLiteral("speaker-counts")},
                 work.path()))
        return fail(m_detail);

    emit stepStarted(Step::AdaptedModel);
    // MAP adaptation writes means, variances, mixture weights and transition matrices into
    // profile/model.
    if (!runTool(m_tools.mapAdapt, {QStringLiteral("-moddeffn"), QStringLiteral("mdef.txt"),
                                    QStringLiteral("-ts2cbfn"), codebooks,
                                    QStringLiteral("-meanfn"), QStringLiteral("speaker-means"),
                                    QStringLiteral("-varfn"), model + QStringLiteral("/variances"),
                                    QStringLiteral("-mixwfn"), mixw,
                                    QStringLiteral("-tmatfn"), model + QStringLiteral("/transition_matrices"),
                                    QStringLiteral("-accumdir"), QStringLiteral("speaker-counts"),
                                    QStringLiteral("-mapmeanfn"), QStringLiteral("profile/model/means"),
                                    QStringLiteral("-mapvarfn"), QStringLiteral("profile/model/variances"),
                                    QStringLiteral("-mapmixwfn"), QStringLiteral("profile/model/mixture_weights"),
                                    QStringLiteral("-maptmatfn"), QStringLiteral("profile/model/transition_matrices")},
                 work.path()))
        return fail(m_detail);

    emit stepStarted(Step::Saving);
    // The rest of the engine's model goes into the adapted one as it is; its
    // compressed weights do not, since the adapted weights replace them.
    const QStringList rest = QDir(model).entryList(QDir::Files);
    // Files already written by map_adapt are not overwritten, and sendump is left out as the
    // existing comment says.
    for (const QString &name : rest) {
        if (name == QLatin1String("sendump") || QFileInfo::exists(dir.filePath(QStringLiteral("profile/model/") + name)))
            continue;
        if (!QFile::copy(QDir(model).filePath(name), dir.filePath(QStringLiteral("profile/model/") + name)))
            return fail(QStringLiteral("cannot copy ") + name);
    }
    SpeakerProfile::writeSummary(dir.filePath(QStringLiteral("profile")), m_sentencesUsed, m_secondsUsed);
    QString why;
    // The profile counts as built only when both the adapted model and the transform are found in
    // it; otherwise why becomes the detail.
    const SpeakerProfile built = SpeakerProfile::check(m_engine, dir.filePath(QStringLiteral("profile")), &why);
    if (built.adaptedModel.isEmpty() || built.transform.isEmpty())
        return fail(why);
    // Last check before install, so that nothing is installed once a cancel has been noticed.
    if (m_cancelled)
        return Outcome::Cancelled;
    QString error;
    if (!SpeakerProfile::install(m_engine, dir.filePath(QStringLiteral("profile")), &error))
        return fail(error);
    return Outcome::Done;
}

} // namespace speech

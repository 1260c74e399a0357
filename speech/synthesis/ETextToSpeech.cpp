#include "speech/synthesis/ETextToSpeech.h"

#include "speech/synthesis/FeedbackEvent.h"
#include "speech/synthesis/SpeechWorker.h"
#include "speech/synthesis/FileRenderer.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <QTimer>

#include <cstdio>

namespace speech {

namespace {

constexpr int kPlainText = 0;

bool nameContainsChinese(const QString &name)
{
    return name.contains(QLatin1String("chinese"), Qt::CaseInsensitive) || name.contains(QStringLiteral("中文"));
}

} // namespace

ETextToSpeech::ETextToSpeech(QList<Synthesizer *> synthesizers, QObject *parent)
    : QObject(parent), m_synthesizers(std::move(synthesizers))
{
}

ETextToSpeech::~ETextToSpeech()
{
    Destroy();
}

void ETextToSpeech::Create()
{
    if (m_created)
        return;
    m_created = true;
    for (Synthesizer *synthesizer : std::as_const(m_synthesizers)) {
        if (!synthesizer->isAvailable())
            continue;
        for (const VoiceInfo &info : synthesizer->voices())
            m_voices.append({synthesizer, info});
    }
    if (m_voices.isEmpty())
        return;
    // One listing across the synthesizers: the best Mandarin voice first (the first
    // synthesizer's), the clearest English voice second, whose name the list copies
    // for a user to switch to English, the other Mandarin voices next, then the rest.
    const auto firstMandarin = std::find_if(m_voices.cbegin(), m_voices.cend(),
                                            [](const Voice &v) { return v.info.listingRank == 0; });
    const QString leading = firstMandarin != m_voices.cend() ? firstMandarin->info.displayName : QString();
    const auto place = [&](const Voice &v) {
        if (v.info.listingRank == 0 && v.info.displayName != leading)
            return 3; // between rank 1 and rank 2
        return v.info.listingRank * 2;
    };
    std::stable_sort(m_voices.begin(), m_voices.end(),
                     [&](const Voice &a, const Voice &b) { return place(a) < place(b); });
    m_current = 0;
    for (qsizetype i = 0; i < m_voices.size(); ++i) {
        if (nameContainsChinese(m_voices[i].info.displayName)) {
            m_current = i;
            break;
        }
    }
    m_worker = std::make_unique<SpeechWorker>(
        [this](quint64 generation, int kind) {
            QMetaObject::invokeMethod(this, [this, generation, kind] { deliver(generation, kind); },
                                      Qt::QueuedConnection);
        },
        [this](quint64 generation, qsizetype start, qsizetype length) {
            QMetaObject::invokeMethod(
                this, [this, generation, start, length] { deliverWord(generation, start, length); },
                Qt::QueuedConnection);
        });
    prepareOutput();
    m_ready = true;
}

void ETextToSpeech::Destroy()
{
    m_ready = false;
    m_worker.reset(); // ends any speaking and waits for the worker thread
    m_voices.clear();
    m_current = -1;
}

void ETextToSpeech::deliver(quint64 generation, int kind)
{
    // Reports of a text that Stop() cut short, or that arrive after Destroy(), are dropped.
    if (!m_ready || generation != m_generation)
        return;
    if (kind == SpeechWorker::kNoOutput) {
        emit noSoundOutput();
        return;
    }
    if (kind == 2)
        emit wordHeard(-1, 0);
    if (!m_feedbackLabel)
        return;
    FeedbackEvent event(kind, 0);
    QCoreApplication::sendEvent(m_feedbackLabel, &event);
}

void ETextToSpeech::deliverWord(quint64 generation, qsizetype start, qsizetype length)
{
    if (m_ready && generation == m_generation && length > 0)
        emit wordHeard(int(start), int(length));
}

bool ETextToSpeech::Speak(int mode, const QString &text, QObject *feedbackLabel)
{
    if (!m_ready || mode != kPlainText)
        return false;
    // The worker speaks on the default output of the moment; with none (a sound server
    // that is restarting), it looks for one for a while, and reports the end if none comes.
    m_feedbackLabel = feedbackLabel;
    const Voice &voice = m_voices[m_current];
    m_worker->enqueue({m_generation, voice.synthesizer, voice.info.id, text});
    return true;
}

bool ETextToSpeech::Stop()
{
    if (!m_ready)
        return false;
    m_worker->stop(++m_generation);
    emit wordHeard(-1, 0);
    return true;
}

bool ETextToSpeech::Pause()
{
    if (!m_ready)
        return false;
    m_worker->setPaused(true);
    return true;
}

bool ETextToSpeech::Resume()
{
    if (!m_ready)
        return false;
    m_worker->setPaused(false);
    return true;
}

bool ETextToSpeech::SetVolume(int volume)
{
    if (!m_ready || volume < 0 || volume > 100)
        return false;
    m_volume = volume;
    m_worker->setVolume(volume);
    return true;
}

bool ETextToSpeech::SetRate(int rate)
{
    if (!m_ready || rate < -10 || rate > 10)
        return false;
    m_rate = rate;
    m_worker->setRate(rate);
    return true;
}

bool ETextToSpeech::SetPitch(int pitch)
{
    if (!m_ready || pitch < -10 || pitch > 10)
        return false;
    m_pitch = pitch;
    m_worker->setPitch(pitch);
    return true;
}

QStringList ETextToSpeech::GetVoices() const
{
    if (!m_ready)
        return {QString()};
    QStringList names;
    names.reserve(m_voices.size());
    for (const Voice &voice : m_voices)
        names.append(voice.info.displayName);
    return names;
}

bool ETextToSpeech::SetVoice(const QString &name)
{
    if (!m_ready)
        return false;
    for (qsizetype i = 0; i < m_voices.size(); ++i) {
        if (m_voices[i].info.displayName == name) {
            m_current = i;
            prepareOutput();
            return true;
        }
    }
    return false;
}

QList<VoiceInfo> ETextToSpeech::voiceInfos() const
{
    QList<VoiceInfo> infos;
    for (const Voice &voice : m_voices)
        infos.append(voice.info);
    return infos;
}

QString ETextToSpeech::currentVoice() const
{
    return m_ready ? m_voices[m_current].info.displayName : QString();
}

void ETextToSpeech::prepareOutput()
{
    // The sound output is opened for the current voice in the background, so that
    // the first text is heard as soon as any later one.
    const Voice &voice = m_voices[m_current];
    m_worker->prepare(voice.synthesizer->sampleRate(voice.info.id));
}

bool ETextToSpeech::SpeakToFile(int mode, const QString &text, const QString &fileName,
                                const Progress &progress)
{
    if (!m_ready || mode != kPlainText)
        return false;
    // Only a regular file, or a new one, in a folder that exists; a file or folder
    // that carries no write permission at all is left alone, also for root.
    const QFileInfo target(fileName);
    const QFileInfo folder(target.absolutePath());
    constexpr QFile::Permissions writable = QFile::WriteOwner | QFile::WriteGroup | QFile::WriteOther;
    if ((target.exists() && (!target.isFile() || !(target.permissions() & writable))) || !folder.isDir()
        || !(folder.permissions() & writable))
        return false;

    // The export goes into a file of its own beside the target, renamed over the
    // target once complete: a failure leaves nothing, a replaced file stays whole
    // until then, and of two exports to one file the last to finish wins, whole.
    // It ends with the target's extension, which says the sound format to write (a
    // name without one is written as RIFF WAVE).
    const QString suffix = QLatin1Char('.') + (target.suffix().isEmpty() ? QStringLiteral("wav") : target.suffix());
    QTemporaryFile part(folder.absoluteFilePath() + QStringLiteral("/.") + target.fileName()
                        + QStringLiteral(".XXXXXX.part") + suffix);
    if (!part.open())
        return false;
    part.close();
    part.setPermissions(target.exists() ? target.permissions()
                                        : QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);

    const Voice &voice = m_voices[m_current];
    const QString helper = exportHelper();
    const bool complete = helper.isEmpty()
        ? renderToFile(*voice.synthesizer, voice.info.id, m_rate, m_volume, text, part.fileName(), progress)
        : exportWithHelper(helper, text, part.fileName(), progress);
    if (!complete)
        return false; // the part file goes with `part`
    if (std::rename(QFile::encodeName(part.fileName()).constData(), QFile::encodeName(target.absoluteFilePath()).constData()) != 0)
        return false;
    part.setAutoRemove(false);
    return true;
}

bool ETextToSpeech::exportWithHelper(const QString &helper, const QString &text, const QString &path,
                                     const Progress &progress)
{
    // A process of its own per export: the synthesizer starts from its initial state,
    // so the same text and settings always give the same file, and speaking aloud
    // goes on meanwhile.
    const Voice &voice = m_voices[m_current];
    QProcess exporter;
    exporter.setProgram(helper);
    exporter.setArguments({voice.synthesizer->name(), voice.info.id, QString::number(m_rate),
                           QString::number(m_volume), path});
    exporter.setProcessChannelMode(QProcess::ForwardedErrorChannel);

    // The interface thread serves its events while the export runs; the loop ends
    // when the helper does, when the progress cancels, or when the program quits.
    QEventLoop loop;
    qsizetype done = 0;
    bool cancelled = false;
    connect(&exporter, &QProcess::readyReadStandardOutput, &loop, [&] {
        while (exporter.canReadLine()) {
            const QList<QByteArray> fields = exporter.readLine().trimmed().split(' ');
            if (fields.size() == 3 && fields[0] == "progress")
                done = fields[1].toLongLong();
        }
    });
    connect(&exporter, &QProcess::finished, &loop, &QEventLoop::quit);
    connect(&exporter, &QProcess::errorOccurred, &loop, [&] {
        if (exporter.state() == QProcess::NotRunning)
            loop.quit();
    });
    QTimer tick;
    tick.setInterval(50);
    connect(&tick, &QTimer::timeout, &loop, [&] {
        if (progress && !cancelled && !progress(done, text.size())) {
            cancelled = true;
            exporter.kill();
        }
    });

    exporter.start();
    if (!exporter.waitForStarted(10000)) // no helper to run: the export is made here
        return renderToFile(*voice.synthesizer, voice.info.id, m_rate, m_volume, text, path, progress);
    exporter.write(text.toUtf8());
    exporter.closeWriteChannel();
    tick.start();
    // The helper may have ended already (a short text, or events served meanwhile
    // that saw it go): then there is nothing to wait for.
    if (exporter.state() != QProcess::NotRunning)
        loop.exec();
    tick.stop();
    if (exporter.state() != QProcess::NotRunning) { // the program is quitting
        exporter.kill();
        exporter.waitForFinished(5000);
        return false;
    }
    return !cancelled && exporter.exitStatus() == QProcess::NormalExit && exporter.exitCode() == 0;
}

QString ETextToSpeech::exportHelper()
{
    static const QString path = [] {
        // Beside the program (the build), where it is installed, then the build folder.
        const QString program = QCoreApplication::applicationDirPath();
        const QStringList folders{program, QDir::cleanPath(program + QStringLiteral("/" VOCARIM_HELPER_DIR)),
                                  QStringLiteral(VOCARIM_BINARY_DIR)};
        return QStandardPaths::findExecutable(QStringLiteral("vocarim-export"), folders);
    }();
    return path;
}

} // namespace speech

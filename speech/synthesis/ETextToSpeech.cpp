#include "speech/synthesis/ETextToSpeech.h"

#include "speech/synthesis/FeedbackEvent.h"
#include "speech/synthesis/SpeechWorker.h"
#include "speech/synthesis/FileRenderer.h"

#include <QCoreApplication>
#include <QMediaDevices>
#include <QProcess>
#include <QStandardPaths>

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
    // One listing across the synthesizers: Mandarin first, the clearest English voice
    // second, then the rest.
    std::stable_sort(m_voices.begin(), m_voices.end(), [](const Voice &a, const Voice &b) {
        return a.info.listingRank < b.info.listingRank;
    });
    m_current = 0;
    for (qsizetype i = 0; i < m_voices.size(); ++i) {
        if (nameContainsChinese(m_voices[i].info.displayName)) {
            m_current = i;
            break;
        }
    }
    m_worker = std::make_unique<SpeechWorker>([this](quint64 generation, int kind) {
        QMetaObject::invokeMethod(this, [this, generation, kind] { deliver(generation, kind); },
                                  Qt::QueuedConnection);
    });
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
    if (!m_ready || generation != m_generation || !m_feedbackLabel)
        return;
    FeedbackEvent event(kind, 0);
    QCoreApplication::sendEvent(m_feedbackLabel, &event);
}

bool ETextToSpeech::Speak(int mode, const QString &text, QObject *feedbackLabel)
{
    if (!m_ready || mode != kPlainText)
        return false;
    const QAudioDevice device = QMediaDevices::defaultAudioOutput();
    if (device.isNull())
        return false;
    m_feedbackLabel = feedbackLabel;
    const Voice &voice = m_voices[m_current];
    m_worker->enqueue({m_generation, voice.synthesizer, voice.info.id, text, device, SpeechWorker::nowNs()});
    return true;
}

bool ETextToSpeech::Stop()
{
    if (!m_ready)
        return false;
    m_worker->stop(++m_generation);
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
            return true;
        }
    }
    return false;
}

QString ETextToSpeech::currentVoice() const
{
    return m_ready ? m_voices[m_current].info.displayName : QString();
}

qint64 ETextToSpeech::lastStartLatencyNs() const
{
    return m_worker ? m_worker->lastStartLatencyNs() : -1;
}

bool ETextToSpeech::SpeakToFile(int mode, const QString &text, const QString &fileName,
                                const Progress &progress)
{
    if (!m_ready || mode != kPlainText)
        return false;
    const Voice &voice = m_voices[m_current];
    const auto renderHere = [&] {
        return renderToWav(*voice.synthesizer, voice.info.id, m_rate, m_volume, text, fileName, progress);
    };
    const QString helper = exportHelper();
    if (helper.isEmpty())
        return renderHere();

    // A process of its own per export: the synthesizer starts from its initial state,
    // so the same text and settings always give the same file, and speaking aloud
    // goes on meanwhile.
    QProcess exporter;
    exporter.setProgram(helper);
    exporter.setArguments({voice.synthesizer->name(), voice.info.id, QString::number(m_rate),
                           QString::number(m_volume), fileName});
    exporter.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    exporter.start();
    if (!exporter.waitForStarted(10000))
        return renderHere();
    exporter.write(text.toUtf8());
    exporter.closeWriteChannel();
    qsizetype done = 0;
    while (!exporter.waitForFinished(50)) {
        while (exporter.canReadLine()) {
            const QList<QByteArray> fields = exporter.readLine().trimmed().split(' ');
            if (fields.size() == 3 && fields[0] == "progress")
                done = fields[1].toLongLong();
        }
        if (progress)
            progress(done, text.size());
    }
    return exporter.exitStatus() == QProcess::NormalExit && exporter.exitCode() == 0;
}

QString ETextToSpeech::exportHelper()
{
    static const QString path = [] {
        const QStringList folders{QCoreApplication::applicationDirPath(), QStringLiteral(VOCARIM_BINARY_DIR)};
        return QStandardPaths::findExecutable(QStringLiteral("vocarim-export"), folders);
    }();
    return path;
}

} // namespace speech

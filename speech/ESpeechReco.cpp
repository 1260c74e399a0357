/*
 * Runs recognition on a RecognitionWorker that lives on its own thread; StartRecognition creates
 * the pair and stopWorker tears it down. Every call into the worker goes through a queued lambda,
 * which blocks wherever a result is needed. A generation counter goes up on each start and stop,
 * so results that are already queued when their run ends are dropped.
 */
#include "ESpeechReco.h"

#include "RecognitionWorker.h"

#include <QMediaDevices>
#include <QThread>

namespace speech {

ESpeechReco::ESpeechReco(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("语音识别1"));
    hide();
}

ESpeechReco::~ESpeechReco()
{
    // Also in the middle of an utterance: the worker stops before this object goes,
    // so no result can reach it afterwards.
    stopWorker();
}

RecognizerEngine ESpeechReco::engineFor(int language, const QList<RecognizerEngine> &engines)
{
    if (engines.isEmpty())
        return {};
    RecognizerEngine chosen = engines.constFirst(); // the default engine
    // With several matches the last one listed wins; with none, the first engine is used, so
    // language 1 with only a Mandarin engine installed gets that engine.
    for (const RecognizerEngine &engine : engines) // with several, the last one listed
        if ((language == 0 && engine.isMandarin()) || (language == 1 && engine.isUsEnglish()))
            chosen = engine;
    return chosen;
}

bool ESpeechReco::StartRecognition(int language, int kind)
{
    if (language < 0 || language > 1 || kind < 0 || kind > 1 || isRunning())
        return false;
    const RecognizerEngine engine = engineFor(language, installedRecognizerEngines());
    // An empty engine list yields a default engine whose acoustic model is empty, and the start
    // ends here.
    if (engine.acousticModel.isEmpty())
        return false;

    const quint64 generation = ++m_generation;
    // The callback runs on the worker thread. It posts back to this object's thread and emits only
    // when the generation it captured is still the current one.
    auto *worker = new RecognitionWorker([this, generation](const QString &text) {
        QMetaObject::invokeMethod(this, [this, generation, text] {
            if (generation == m_generation && isRunning())
                emit Recognized(text);
        }, Qt::QueuedConnection);
    });
    auto *thread = new QThread;
    thread->setObjectName(QStringLiteral("recognition"));
    worker->moveToThread(thread);
    thread->start();
    const QAudioDevice input = QMediaDevices::defaultAudioInput();
    bool started = false;
    // This blocks until worker->start has run on the worker thread, so started is set before it is
    // read.
    QMetaObject::invokeMethod(worker, [&] { started = worker->start(engine, input); },
                              Qt::BlockingQueuedConnection);
    // These are stored before the check, so that stopWorker can tear down the thread and worker of
    // a failed start.
    m_worker = worker;
    m_thread = thread;
    if (!started) {
        stopWorker();
        return false;
    }
    m_engine = engine;
    m_language = language;
    m_phrases.clear();
    return true;
}

bool ESpeechReco::AddPhrases(const QStringList &phrases)
{
    if (!isRunning())
        return false;
    QStringList kept;
    for (const QString &phrase : phrases)
        if (!phrase.isEmpty())
            kept.append(phrase);
    bool ok = false;
    QMetaObject::invokeMethod(m_worker, [&] { ok = m_worker->setPhrases(kept); }, Qt::BlockingQueuedConnection);
    // When setPhrases fails, no phrases are kept.
    m_phrases = ok ? kept : QStringList();
    return ok;
}

bool ESpeechReco::ShowTraining()
{
    // No training wizard yet: nothing is shown.
    return false;
}

bool ESpeechReco::ReleaseRecognition()
{
    if (!isRunning())
        return false;
    stopWorker();
    return true;
}

bool ESpeechReco::feed(const QByteArray &pcm)
{
    if (!isRunning())
        return false;
    QMetaObject::invokeMethod(m_worker, [worker = m_worker, pcm] { worker->feed(pcm); }, Qt::QueuedConnection);
    return true;
}

void ESpeechReco::stopWorker()
{
    if (!m_worker)
        return;
    ++m_generation; // results still on their way are dropped
    // Stop listening, then drop the phrases, the dictation and the decoder.
    QMetaObject::invokeMethod(m_worker, [worker = m_worker] {
        worker->setPhrases({});
        worker->stop();
        delete worker;
    }, Qt::BlockingQueuedConnection);
    m_thread->quit();
    m_thread->wait();
    delete m_thread;
    m_worker = nullptr;
    m_thread = nullptr;
    m_phrases.clear();
    m_engine = {};
}

} // namespace speech

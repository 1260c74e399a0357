#include "speech/dictation/ESpeechReco.h"

#include "speech/dictation/RecognitionWorker.h"
#include "speech/models/SpeakerProfile.h"

#include <QMediaDevices>
#include <QThread>

#include <cstdio>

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
    for (const RecognizerEngine &engine : engines) // with several, the last one listed
        if ((language == 0 && engine.isMandarin()) || (language == 1 && engine.isUsEnglish()))
            chosen = engine;
    return chosen;
}

bool ESpeechReco::StartRecognition(int language, int kind)
{
    if (language < 0 || language > 1 || kind < 0 || kind > 1 || isRunning())
        return false;
    const QList<RecognizerEngine> engines = installedRecognizerEngines();
    const RecognizerEngine engine = engineFor(language, engines);
    if (engine.acousticModel.isEmpty())
        return false;
    // The model is checked only now that it is chosen: no other start pays for it.
    QString problem;
    if (recognizerEngineIntact(engine, &problem) && startWorker(engine)) {
        m_language = language;
        return true;
    }
    // A damaged model: the default engine instead, as when there is none.
    const RecognizerEngine fallback = engines.constFirst();
    if (fallback.acousticModel == engine.acousticModel)
        return false;
    std::fprintf(stderr, "vocarim: the recognition model \"%s\" (%s) %s; using \"%s\" instead\n",
                 qPrintable(engine.displayName), qPrintable(engine.folder.isEmpty() ? engine.acousticModel : engine.folder),
                 qPrintable(problem.isEmpty() ? QStringLiteral("could not be loaded") : problem),
                 qPrintable(fallback.displayName));
    if (!startWorker(fallback))
        return false;
    m_language = language;
    return true;
}

bool ESpeechReco::startWorker(const RecognizerEngine &engine)
{
    const quint64 generation = ++m_generation;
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
    const SpeakerProfile profile = SpeakerProfile::load(engine);
    bool started = false;
    bool hasInput = false;
    QMetaObject::invokeMethod(worker, [&] {
        started = worker->start(engine, profile, input);
        hasInput = worker->hasInput();
    }, Qt::BlockingQueuedConnection);
    m_worker = worker;
    m_thread = thread;
    if (!started) {
        stopWorker();
        return false;
    }
    m_engine = engine;
    m_hasInput = hasInput;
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
    m_phrases = ok ? kept : QStringList();
    return ok;
}

bool ESpeechReco::ShowTraining()
{
    if (!isRunning() || !m_trainingDialog)
        return false;
    // The wizard records through the recogniser's own input, and dictation rests
    // meanwhile, so that the training sentences do not turn up as dictated text.
    divertInput(true);
    m_trainingDialog(*this, parentWidget() ? parentWidget()->window() : nullptr);
    divertInput(false);
    return true;
}

SphinxDecoder::Profile ESpeechReco::profileInUse() const
{
    if (!isRunning())
        return SphinxDecoder::Profile::None;
    SphinxDecoder::Profile profile = SphinxDecoder::Profile::None;
    QMetaObject::invokeMethod(m_worker, [&] { profile = m_worker->profile(); }, Qt::BlockingQueuedConnection);
    return profile;
}

void ESpeechReco::reloadProfile()
{
    if (!isRunning())
        return;
    // Queued: the model loads on the worker's thread while the interface goes on; the
    // control's later calls queue behind it.
    QMetaObject::invokeMethod(m_worker, [worker = m_worker, engine = m_engine, profile = SpeakerProfile::load(m_engine)] {
        if (!worker->reopen(engine, profile))
            std::fprintf(stderr, "vocarim: the recogniser could not be opened again\n");
    }, Qt::QueuedConnection);
}

void ESpeechReco::divertInput(bool diverted)
{
    if (!isRunning())
        return;
    std::function<void(const QByteArray &)> tap;
    if (diverted)
        tap = [this, generation = m_generation](const QByteArray &pcm) {
            QMetaObject::invokeMethod(this, [this, generation, pcm] {
                if (generation == m_generation)
                    emit inputAudio(pcm);
            }, Qt::QueuedConnection);
        };
    QMetaObject::invokeMethod(m_worker, [worker = m_worker, tap] { worker->divertInput(tap); },
                              Qt::BlockingQueuedConnection);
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
    m_hasInput = false;
}

} // namespace speech

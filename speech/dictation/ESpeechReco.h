#pragma once

#include "speech/models/RecognizerEngines.h"
#include "speech/dictation/SphinxDecoder.h"

#include <QStringList>
#include <QWidget>

#include <functional>

class QThread;

namespace speech {

class RecognitionWorker;

// The dictation control of the recognition window: never shown, it listens to the
// default input through the chosen engine and raises Recognized with each phrase, on
// the interface thread, in order. Destroying it releases everything it holds.
class ESpeechReco : public QWidget
{
    Q_OBJECT
public:
    explicit ESpeechReco(QWidget *parent = nullptr);
    ~ESpeechReco() override;

    // language 0: Mandarin Chinese, 1: US English; kind 0: shared, 1: private (both
    // run in this process). False when a value is out of range, recognition is
    // running already, or the decoder could not be made.
    bool StartRecognition(int language, int kind);
    // The non-empty texts become the phrases in effect, replacing earlier ones.
    bool AddPhrases(const QStringList &phrases);
    // Opens the training wizard, modal to this control's window, and returns when it
    // is closed: true once it was shown, false (nothing shown) when not running or
    // when no wizard was given.
    bool ShowTraining();
    // The training wizard: runs it for `recognizer`, modal to `parent`, until it is
    // closed. The owner of the control gives it, so that dictation knows no training.
    using TrainingDialog = std::function<void(ESpeechReco &recognizer, QWidget *parent)>;
    void setTrainingDialog(TrainingDialog dialog) { m_trainingDialog = std::move(dialog); }
    bool ReleaseRecognition();

    bool isRunning() const { return m_worker != nullptr; }
    QString engineName() const { return m_engine.displayName; }
    int language() const { return m_language; } // of the latest start, or -1
    QStringList phrases() const { return m_phrases; }
    RecognizerEngine engine() const { return m_engine; }
    // What of the user's speech profile the running decoder uses.
    SphinxDecoder::Profile profileInUse() const;
    // Loads the engine's speech profile anew into the running decoder (after training
    // or a reset). The decoder is ready again before the next call to the control.
    void reloadProfile();
    // Whether the default input could be opened when recognition started.
    bool hasInput() const { return m_hasInput; }
    // While diverted, what the input hears comes as inputAudio() instead of being
    // dictated (the training wizard records through it).
    void divertInput(bool diverted);
    // Decodes PCM (16 kHz, 16-bit mono) as if the input had delivered it.
    bool feed(const QByteArray &pcm);

    // The engine that a language picks among `engines`.
    static RecognizerEngine engineFor(int language, const QList<RecognizerEngine> &engines);

signals:
    void Recognized(const QString &text);
    void inputAudio(const QByteArray &pcm);

private:
    bool startWorker(const RecognizerEngine &engine);
    void stopWorker();

    RecognitionWorker *m_worker = nullptr;
    QThread *m_thread = nullptr;
    RecognizerEngine m_engine;
    QStringList m_phrases;
    int m_language = -1;
    bool m_hasInput = false;
    quint64 m_generation = 0; // results of an earlier run are dropped
    TrainingDialog m_trainingDialog;
};

} // namespace speech

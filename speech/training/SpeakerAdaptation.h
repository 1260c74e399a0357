#pragma once

#include "speech/models/RecognizerEngines.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <atomic>

class QThread;

namespace speech {

// One sentence the user read: its text and the recording, 16 kHz 16-bit mono PCM.
struct TrainingRecording {
    QString text;
    QByteArray pcm;
};

// Adapts an engine's acoustic model to the speaker of some recordings with the
// Sphinx training tools: features by sphinx_fe, state occupancy counts by bw, a
// speaker transform (MLLR) by mllr_solve, and then, starting from the model with the
// transform applied (mllr_transform, bw again), a re-estimated model (MAP) by
// map_adapt. The transform carries a little speech a long way; MAP from the
// transformed model then refines each sound with what was heard of it.
// The result becomes the engine's speech profile (SpeakerProfile); an earlier profile
// is replaced only by a complete new one. Runs in the caller's thread (run()) or on a
// thread of its own (start()), reporting through queued signals.
class SpeakerAdaptation : public QObject
{
    Q_OBJECT
public:
    // The programs it runs, found on PATH or in the folders where Debian keeps them.
    struct Tools {
        QString featureExtractor; // sphinx_fe
        QString modelConverter;   // pocketsphinx_mdef_convert
        QString baumWelch;        // bw
        QString mllrSolve;        // mllr_solve
        QString mllrTransform;    // mllr_transform
        QString mapAdapt;         // map_adapt
        QStringList missing;      // names of those not found
        static Tools find(const QStringList &folders = defaultFolders());
        static QStringList defaultFolders();
    };

    enum class Step { Recordings, Features, Model, Statistics, Transform, SpeakerStatistics, AdaptedModel, Saving };
    static constexpr int kSteps = 8;
    enum class Outcome { Done, Cancelled, MissingTools, TooLittleSpeech, Failed };

    // Less than this is not enough to estimate anything worth keeping.
    static constexpr int kMinimumSentences = 3;
    static constexpr double kMinimumSeconds = 5.0;

    SpeakerAdaptation(const RecognizerEngine &engine, const QList<TrainingRecording> &recordings,
                      QObject *parent = nullptr);
    ~SpeakerAdaptation() override;

    void setTools(const Tools &tools) { m_tools = tools; }
    static double secondsOf(const QList<TrainingRecording> &recordings);
    // At least kMinimumSentences recordings holding kMinimumSeconds together.
    static bool enoughSpeech(const QList<TrainingRecording> &recordings);

    Outcome run();
    void start();
    // Stops the tool that runs; the earlier profile stays as it was.
    void cancel() { m_cancelled = true; }
    bool isRunning() const;

    // After the end: what went wrong (the failing tool's last words), and how much
    // speech the tools could use.
    QString detail() const { return m_detail; }
    int sentencesUsed() const { return m_sentencesUsed; }
    double secondsUsed() const { return m_secondsUsed; }

signals:
    void stepStarted(speech::SpeakerAdaptation::Step step);
    void finished(speech::SpeakerAdaptation::Outcome outcome);

private:
    bool runTool(const QString &program, const QStringList &arguments, const QString &workFolder,
                 QByteArray *output = nullptr);
    Outcome fail(const QString &detail);
    void countUsedSpeech(const QByteArray &bwOutput);

    RecognizerEngine m_engine;
    QList<TrainingRecording> m_recordings;
    Tools m_tools;
    std::atomic<bool> m_cancelled{false};
    QThread *m_thread = nullptr;
    QString m_detail;
    int m_sentencesUsed = 0;
    double m_secondsUsed = 0;
};

} // namespace speech

Q_DECLARE_METATYPE(speech::SpeakerAdaptation::Step)
Q_DECLARE_METATYPE(speech::SpeakerAdaptation::Outcome)

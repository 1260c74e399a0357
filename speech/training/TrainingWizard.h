#pragma once

#include "speech/training/SpeakerAdaptation.h"

#include <QWizard>

class QLabel;
class QProgressBar;
class QPushButton;

namespace speech {

class ESpeechReco;
class VoiceRecorder;

// The recogniser's training wizard: the speaker reads sentences aloud, and the
// recogniser's model is adapted to that voice and microphone. An introduction (which
// also offers to reset the profile), one page per sentence (record with a level
// meter, play back, record again, or skip), and a last page that runs the adaptation
// in the background and applies the new profile to the running recogniser.
class TrainingWizard : public QWizard
{
    Q_OBJECT
public:
    TrainingWizard(ESpeechReco *recognizer, QWidget *parent);
    ~TrainingWizard() override;
    // Shows a wizard for `recognizer`, modal to `parent`, until it is closed: the
    // recogniser's training dialog (ESpeechReco::setTrainingDialog).
    static void run(ESpeechReco &recognizer, QWidget *parent);

    ESpeechReco *recognizer() const { return m_recognizer; }
    VoiceRecorder *recorder() const { return m_recorder; }
    QStringList prompts() const { return m_prompts; }
    // The recording of each prompt; empty where skipped.
    QList<TrainingRecording> &recordings() { return m_recordings; }
    // Those of the prompts that were recorded.
    QList<TrainingRecording> recorded() const;

    void reject() override;

private:
    ESpeechReco *m_recognizer;
    VoiceRecorder *m_recorder;
    QStringList m_prompts;
    QList<TrainingRecording> m_recordings;
};

// One sentence to read.
class PromptPage : public QWizardPage
{
    Q_OBJECT
public:
    PromptPage(TrainingWizard *wizard, int index);
    bool hasRecording() const;
    int index() const { return m_index; }

    void initializePage() override;
    void cleanupPage() override;
    bool validatePage() override;

private:
    void toggleRecording();
    void togglePlaying();
    void recordingFinished();
    void update();

    TrainingWizard *m_wizard;
    int m_index;
    QLabel *m_status;
    QProgressBar *m_level;
    QPushButton *m_record;
    QPushButton *m_play;
    bool m_mine = false; // the recorder works for this page
    QString m_problem;
};

// Runs the adaptation and says how it went.
class AdaptationPage : public QWizardPage
{
    Q_OBJECT
public:
    explicit AdaptationPage(TrainingWizard *wizard);
    void initializePage() override;
    bool isComplete() const override { return m_ended; }
    bool succeeded() const { return m_succeeded; }
    bool isRunning() const { return m_adaptation && m_adaptation->isRunning(); }
    void cancel();

private:
    void finished(SpeakerAdaptation::Outcome outcome);

    TrainingWizard *m_wizard;
    QLabel *m_status;
    QProgressBar *m_progress;
    QPushButton *m_more;
    SpeakerAdaptation *m_adaptation = nullptr;
    bool m_ended = false;
    bool m_succeeded = false;
};

} // namespace speech

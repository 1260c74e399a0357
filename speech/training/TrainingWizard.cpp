/*
 * Guides the speaker through reading sentences and then adapts the recognizer's acoustic model to
 * that voice. The intro page checks the engine, tools and microphone and shows the current
 * profile. There is one prompt page per sentence, and the last page runs SpeakerAdaptation on the
 * kept takes. Every page shares the wizard's list of recordings, indexed like the prompts, and one
 * VoiceRecorder fed from the recognizer's input audio. A prompt page only reacts to the recorder's
 * signals while its m_mine flag says it started the current recording or play-back. reject() and
 * AdaptationPage::cancel() stop that recorder and any running adaptation before the dialog closes.
 */
#include "speech/training/TrainingWizard.h"

#include "speech/dictation/ESpeechReco.h"
#include "speech/models/SpeakerProfile.h"
#include "speech/training/TrainingPrompts.h"
#include "speech/training/VoiceRecorder.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace speech {

namespace {

// The normal button row. AdaptationPage swaps in shorter rows once it ends, so it puts this one
// back each time it is entered.
const QList<QWizard::WizardButton> kButtons{QWizard::Stretch, QWizard::BackButton, QWizard::NextButton,
                                            QWizard::FinishButton, QWizard::CancelButton};

// One decimal for every seconds figure shown, e.g. 7.46 becomes "7.5".
QString secondsText(double seconds)
{
    return QString::number(seconds, 'f', 1);
}

// Created without a parent; the layout it is added to gives it one.
QLabel *wrappingLabel(const QString &text = QString())
{
    auto *label = new QLabel(text);
    label->setWordWrap(true);
    return label;
}

// What the speaker should know before starting, what the current profile is, and why
// training cannot start where it cannot.
class IntroPage : public QWizardPage
{
public:
    // The label texts are filled in by initializePage(), which runs each time the page is shown,
    // not here.
    explicit IntroPage(TrainingWizard *wizard) : m_wizard(wizard)
    {
        setTitle(QStringLiteral("语音训练"));
        auto *layout = new QVBoxLayout(this);
        layout->addWidget(wrappingLabel(QStringLiteral(
            "朗读一些英文句子，识别引擎就能适应您的声音和麦克风，更准确地识别您的语音。\n\n"
            "请在安静的地方，用平常的语速和音量朗读每一句。每句录音后可以回放、重新录音，也可以跳过。"
            "至少需要 %1 句、共 %2 秒的语音；录得越多，效果越好。")
                                          .arg(SpeakerAdaptation::kMinimumSentences)
                                          .arg(SpeakerAdaptation::kMinimumSeconds)));
        m_engine = wrappingLabel();
        layout->addWidget(m_engine);
        auto *row = new QHBoxLayout;
        m_profile = wrappingLabel();
        m_profile->setObjectName(QStringLiteral("profile"));
        m_reset = new QPushButton(QStringLiteral("重置语音档案"));
        m_reset->setObjectName(QStringLiteral("reset"));
        row->addWidget(m_profile, 1);
        row->addWidget(m_reset);
        layout->addLayout(row);
        m_problem = wrappingLabel();
        m_problem->setObjectName(QStringLiteral("problem"));
        m_problem->setStyleSheet(QStringLiteral("color: #b00020"));
        layout->addWidget(m_problem);
        layout->addStretch(1);
        connect(m_reset, &QPushButton::clicked, this, &IntroPage::resetProfile);
    }

    // Recomputed on every visit, so installing tools or plugging in a microphone counts after
    // going Back to this page.
    void initializePage() override
    {
        // The engine is taken from the recognizer at this moment, so the checks and the profile
        // shown match what will be trained.
        const RecognizerEngine engine = m_wizard->recognizer()->engine();
        m_engine->setText(QStringLiteral("识别引擎：%1").arg(engine.displayName));
        QStringList problems;
        // Only US English and Mandarin engines can be trained, matching the two prompt sets.
        if (!engine.isUsEnglish() && !engine.isMandarin())
            problems << QStringLiteral("只能训练英文和中文识别引擎。");
        // Searches PATH and the default folders; each program not found is named in the message.
        if (const QStringList missing = SpeakerAdaptation::Tools::find().missing; !missing.isEmpty())
            problems << QStringLiteral("缺少训练工具：%1。请安装 sphinxtrain、sphinxbase-utils 和 pocketsphinx。")
                            .arg(missing.join(QStringLiteral("、")));
        if (!m_wizard->recognizer()->hasInput())
            problems << QStringLiteral("没有找到麦克风：请接上麦克风后再打开训练向导。");
        // An empty label when nothing is wrong; otherwise all problems, one per line.
        m_problem->setText(problems.isEmpty() ? QString() : QStringLiteral("无法训练：") + problems.join(QLatin1Char('\n')));
        m_ready = problems.isEmpty();
        showProfile();
        // m_ready may have changed, and isComplete() reads it, so the wizard must re-read it to
        // enable or disable Next.
        emit completeChanged();
    }

    bool isComplete() const override { return m_ready; }

private:
    // Reset stays enabled when the profile folder exists even though load() returned an empty
    // profile, so leftovers in that folder can still be removed.
    void showProfile()
    {
        const SpeakerProfile profile = SpeakerProfile::load(m_wizard->recognizer()->engine());
        if (profile.isEmpty()) {
            m_profile->setText(QStringLiteral("当前没有语音档案：识别引擎使用默认模型。"));
        } else {
            // The training date is written in the Chinese locale's short format.
            m_profile->setText(QStringLiteral("当前语音档案：%1 句、%2 秒的语音，训练于 %3。")
                                   .arg(profile.sentences)
                                   .arg(secondsText(profile.seconds))
                                   .arg(QLocale(QLocale::Chinese, QLocale::China)
                                            .toString(profile.trained, QLocale::ShortFormat)));
        }
        m_reset->setEnabled(!profile.isEmpty() || QFileInfo::exists(SpeakerProfile::folderFor(m_wizard->recognizer()->engine())));
    }

    // Whether the deletion works or fails, the recognizer reloads and the label is refreshed, so
    // both reflect what is left on disk.
    void resetProfile()
    {
        if (QMessageBox::question(this, QStringLiteral("重置语音档案"),
                                  QStringLiteral("删除当前的语音档案，让识别引擎恢复使用默认模型吗？"))
            != QMessageBox::Yes)
            return;
        QString error;
        if (!SpeakerProfile::reset(m_wizard->recognizer()->engine(), &error))
            QMessageBox::warning(this, QStringLiteral("重置语音档案"), QStringLiteral("无法删除语音档案：%1").arg(error));
        m_wizard->recognizer()->reloadProfile();
        showProfile();
    }

    TrainingWizard *m_wizard;
    QLabel *m_engine;
    QLabel *m_profile;
    QPushButton *m_reset;
    QLabel *m_problem;
    bool m_ready = false;
};

} // namespace

// The recorder belongs to the wizard. It gets audio from the recognizer's inputAudio signal, the
// same stream dictation uses, and the prompt set follows the engine's language.
TrainingWizard::TrainingWizard(ESpeechReco *recognizer, QWidget *parent)
    : QWizard(parent), m_recognizer(recognizer), m_recorder(new VoiceRecorder(this)), m_prompts(trainingPrompts(recognizer->engine().isMandarin()))
{
    connect(recognizer, &ESpeechReco::inputAudio, m_recorder, &VoiceRecorder::feed);
    setObjectName(QStringLiteral("UserTraining"));
    setWindowTitle(QStringLiteral("语音训练向导"));
    setWindowModality(Qt::WindowModal);
    setWizardStyle(QWizard::ClassicStyle);
    setOption(QWizard::NoBackButtonOnLastPage);
    setButtonLayout(kButtons);
    setButtonText(QWizard::FinishButton, QStringLiteral("完成"));
    setButtonText(QWizard::CancelButton, QStringLiteral("取消"));
    setButtonText(QWizard::BackButton, QStringLiteral("< 上一步"));
    setButtonText(QWizard::NextButton, QStringLiteral("下一步 >"));
    // One slot per prompt, each starting with empty pcm, so slot i belongs to prompt page i.
    for (const QString &prompt : std::as_const(m_prompts))
        m_recordings.append({prompt, {}});
    // The page order matters: reject() and the "more" button rely on the AdaptationPage being the
    // last page and the intro page being the start.
    addPage(new IntroPage(this));
    for (int i = 0; i < m_prompts.size(); ++i)
        addPage(new PromptPage(this, i));
    addPage(new AdaptationPage(this));
    resize(600, 420);
}

TrainingWizard::~TrainingWizard() = default;

// Modal and on the stack: the wizard, its recordings and any finished adaptation are destroyed
// when exec() returns.
void TrainingWizard::run(ESpeechReco &recognizer, QWidget *parent)
{
    TrainingWizard wizard(&recognizer, parent);
    wizard.exec();
}

// Skipped sentences have empty pcm and drop out; the rest keep prompt order, so each text stays
// with its own audio.
QList<TrainingRecording> TrainingWizard::recorded() const
{
    QList<TrainingRecording> kept;
    for (const TrainingRecording &r : m_recordings)
        if (!r.pcm.isEmpty())
            kept.append(r);
    return kept;
}

// Closing is confirmed only while training runs, or when takes exist that no successful training
// has used. A closed question box counts as No.
void TrainingWizard::reject()
{
    auto *last = qobject_cast<AdaptationPage *>(page(pageIds().constLast()));
    const qsizetype recordedCount = recorded().size();
    // Recordings not yet used, or training under way, are given up only on request.
    QString question;
    if (last->isRunning())
        question = QStringLiteral("训练还没有完成。要停止训练吗？原有的语音档案保持不变。");
    else if (recordedCount > 0 && !last->succeeded())
        question = QStringLiteral("已经录了 %1 句。关闭向导会丢弃这些录音，原有的语音档案保持不变。要关闭吗？").arg(recordedCount);
    if (!question.isEmpty()
        && QMessageBox::question(this, windowTitle(), question, QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
               != QMessageBox::Yes)
        return;
    // The shared recorder and any running adaptation are stopped before the dialog goes away.
    m_recorder->stop();
    m_recorder->stopPlaying();
    last->cancel(); // the profile stays as it was
    QWizard::reject();
}

// Page names run prompt1, prompt2 and so on. The sentence is shown with chineseText, which drops
// the dictionary's word spaces.
PromptPage::PromptPage(TrainingWizard *wizard, int index) : m_wizard(wizard), m_index(index)
{
    setObjectName(QStringLiteral("prompt%1").arg(index + 1));
    setTitle(QStringLiteral("第 %1 句，共 %2 句").arg(index + 1).arg(wizard->prompts().size()));
    setSubTitle(QStringLiteral("请点击“录音”，然后朗读下面的句子。读完停一下，录音会自己结束。"));
    auto *layout = new QVBoxLayout(this);
    auto *sentence = wrappingLabel(chineseText(wizard->prompts().at(index)));
    sentence->setObjectName(QStringLiteral("sentence"));
    QFont big = sentence->font();
    // The sentence font is 1.6 times the label's normal size.
    big.setPointSizeF(big.pointSizeF() * 1.6);
    sentence->setFont(big);
    sentence->setMinimumHeight(70);
    layout->addWidget(sentence);
    m_level = new QProgressBar;
    m_level->setObjectName(QStringLiteral("level"));
    m_level->setRange(0, 100);
    m_level->setTextVisible(false);
    m_level->setMaximumHeight(14);
    layout->addWidget(m_level);
    auto *buttons = new QHBoxLayout;
    m_record = new QPushButton;
    m_record->setObjectName(QStringLiteral("record"));
    m_play = new QPushButton;
    m_play->setObjectName(QStringLiteral("play"));
    buttons->addWidget(m_record);
    buttons->addWidget(m_play);
    buttons->addStretch(1);
    layout->addLayout(buttons);
    m_status = wrappingLabel();
    m_status->setObjectName(QStringLiteral("status"));
    layout->addWidget(m_status);
    layout->addStretch(1);

    connect(m_record, &QPushButton::clicked, this, &PromptPage::toggleRecording);
    connect(m_play, &QPushButton::clicked, this, &PromptPage::togglePlaying);
    VoiceRecorder *recorder = wizard->recorder();
    // Every prompt page is connected to the same recorder, so m_mine filters the signals. A level
    // of 0.42, for example, shows as 42 on the 0 to 100 bar.
    connect(recorder, &VoiceRecorder::levelChanged, this, [this](double level) {
        if (m_mine)
            m_level->setValue(int(level * 100));
    });
    connect(recorder, &VoiceRecorder::recordingFinished, this, [this] {
        if (m_mine)
            recordingFinished();
    });
    connect(recorder, &VoiceRecorder::playingFinished, this, [this] {
        if (m_mine)
            update();
    });
}

// Reads the wizard's shared slot, so a take made on an earlier visit still counts.
bool PromptPage::hasRecording() const
{
    return !m_wizard->recordings().at(m_index).pcm.isEmpty();
}

// A problem shown on an earlier visit is dropped, but the earlier take is kept.
void PromptPage::initializePage()
{
    m_problem.clear();
    update();
}

// Going Back runs the same stop as going Next, so a recording never carries on under another page.
void PromptPage::cleanupPage()
{
    validatePage();
}

// Always true: an unrecorded sentence may be skipped. Only the page that started the recorder
// stops it, and the words heard so far are kept.
bool PromptPage::validatePage()
{
    // Leaving the page ends its recording (keeping what was heard) and its play-back.
    if (m_mine) {
        m_wizard->recorder()->stop();
        m_wizard->recorder()->stopPlaying();
        m_mine = false;
    }
    return true;
}

// A second click while this page records stops the recorder; the take then arrives through
// recordingFinished. m_mine is set before record() so the signals this recording sends are not
// ignored.
void PromptPage::toggleRecording()
{
    VoiceRecorder *recorder = m_wizard->recorder();
    if (m_mine && recorder->isRecording()) {
        recorder->stop();
        return;
    }
    // Recording and play-back share the recorder, so any play-back ends first.
    recorder->stopPlaying();
    m_mine = true;
    m_problem.clear();
    recorder->record();
    update();
}

void PromptPage::recordingFinished()
{
    const QByteArray pcm = m_wizard->recorder()->recording();
    // A take in which nothing was heard keeps the earlier one.
    if (pcm.isEmpty())
        m_problem = QStringLiteral("没有听到声音：请检查麦克风，然后再录一次。");
    else
        m_wizard->recordings()[m_index].pcm = pcm;
    update();
}

void PromptPage::togglePlaying()
{
    VoiceRecorder *recorder = m_wizard->recorder();
    if (m_mine && recorder->isPlaying()) {
        recorder->stopPlaying();
        return;
    }
    m_mine = true;
    // play() returns false when there is no output device, and that is shown as a problem.
    if (!recorder->play(m_wizard->recordings().at(m_index).pcm))
        m_problem = QStringLiteral("无法回放：没有找到声音输出设备。");
    update();
}

// Rebuilds the buttons and status from the recorder and the slot. Recording is disabled during
// play-back, and play-back is disabled while recording or before any take exists.
void PromptPage::update()
{
    VoiceRecorder *recorder = m_wizard->recorder();
    const bool recording = m_mine && recorder->isRecording();
    const bool playing = m_mine && recorder->isPlaying();
    m_record->setText(recording ? QStringLiteral("停止") : hasRecording() ? QStringLiteral("重新录音") : QStringLiteral("录音"));
    m_play->setText(playing ? QStringLiteral("停止回放") : QStringLiteral("回放"));
    m_play->setEnabled(hasRecording() && !recording);
    m_record->setEnabled(!playing);
    QString status;
    if (recording)
        status = QStringLiteral("正在录音……");
    else if (hasRecording())
        status = QStringLiteral("已录音 %1 秒。").arg(secondsText(SpeakerAdaptation::secondsOf({m_wizard->recordings().at(m_index)})));
    else
        status = QStringLiteral("尚未录音。不想读这一句，可以点击“跳过”。");
    if (!m_problem.isEmpty())
        status += QLatin1Char('\n') + m_problem;
    m_status->setText(status);
    // Next reads "next sentence" once a take exists and "skip" before, because leaving an
    // unrecorded page skips it.
    setButtonText(QWizard::NextButton, hasRecording() ? QStringLiteral("下一句 >") : QStringLiteral("跳过 >"));
}

AdaptationPage::AdaptationPage(TrainingWizard *wizard) : m_wizard(wizard)
{
    setObjectName(QStringLiteral("adaptation"));
    setTitle(QStringLiteral("训练"));
    auto *layout = new QVBoxLayout(this);
    m_progress = new QProgressBar;
    m_progress->setObjectName(QStringLiteral("progress"));
    m_progress->setRange(0, SpeakerAdaptation::kSteps);
    layout->addWidget(m_progress);
    m_status = wrappingLabel();
    m_status->setObjectName(QStringLiteral("status"));
    layout->addWidget(m_status);
    // With too little speech, back to the sentences, with what was recorded kept.
    m_more = new QPushButton(QStringLiteral("返回继续录音"));
    m_more->setObjectName(QStringLiteral("more"));
    m_more->hide();
    auto *row = new QHBoxLayout;
    row->addWidget(m_more);
    row->addStretch(1);
    layout->addLayout(row);
    layout->addStretch(1);
    // Returns to the first unrecorded sentence. Say takes 0 and 1 exist: target is 2, and Back
    // repeats from this page through pages 26, 25 and so on down to the page with index 2. If
    // every sentence is recorded, target equals the count, and one Back reaches the last prompt
    // page. The loop also stops at the start page.
    connect(m_more, &QPushButton::clicked, this, [this] {
        // To the first sentence not yet recorded; every page after it is in the history.
        int target = 0;
        while (target < m_wizard->recordings().size() && !m_wizard->recordings().at(target).pcm.isEmpty())
            ++target;
        for (auto *page = qobject_cast<PromptPage *>(m_wizard->page(m_wizard->currentId()));
             m_wizard->currentId() != m_wizard->startId() && (!page || page->index() > target);
             page = qobject_cast<PromptPage *>(m_wizard->currentPage()))
            m_wizard->back();
    });
}

// The page may be entered again after going back for more takes, so the flags, the "more" button
// and the button row are reset first.
void AdaptationPage::initializePage()
{
    m_ended = m_succeeded = false;
    m_more->hide();
    wizard()->setButtonLayout(kButtons);
    const QList<TrainingRecording> recorded = m_wizard->recorded();
    const double seconds = SpeakerAdaptation::secondsOf(recorded);
    m_progress->setValue(0);
    // Too little speech ends the page at once: no adaptation runs, the old profile is untouched,
    // and only Finish, Cancel and "more" remain.
    if (!SpeakerAdaptation::enoughSpeech(recorded)) {
        m_status->setText(QStringLiteral("录音太少：至少需要 %1 句、共 %2 秒的语音，现在只有 %3 句、%4 秒。"
                                         "原有的语音档案保持不变。")
                              .arg(SpeakerAdaptation::kMinimumSentences)
                              .arg(SpeakerAdaptation::kMinimumSeconds)
                              .arg(recorded.size())
                              .arg(secondsText(seconds)));
        m_ended = true;
        m_more->show();
        wizard()->setButtonLayout({QWizard::Stretch, QWizard::FinishButton, QWizard::CancelButton});
        emit completeChanged();
        return;
    }
    m_status->setText(QStringLiteral("正在用 %1 句、%2 秒的录音训练识别引擎……").arg(recorded.size()).arg(secondsText(seconds)));
    // Any earlier run is deleted before a new one is made; deleting a null pointer does nothing.
    delete m_adaptation;
    m_adaptation = new SpeakerAdaptation(m_wizard->recognizer()->engine(), recorded, this);
    // kWhat follows the order of the Step enum, and the static_assert keeps its length equal to
    // kSteps. The bar's value is the step's index, so it counts the steps already finished, and
    // %v/%m shows that value over the maximum.
    connect(m_adaptation, &SpeakerAdaptation::stepStarted, this, [this](SpeakerAdaptation::Step step) {
        static const char *const kWhat[] = {"准备录音", "提取语音特征", "准备声学模型", "统计语音与模型的对应",
                                            "估计说话人变换", "按说话人变换重新统计", "调整声学模型", "保存语音档案"};
        static_assert(std::size(kWhat) == SpeakerAdaptation::kSteps);
        m_progress->setValue(int(step));
        m_progress->setFormat(QString::fromUtf8(kWhat[int(step)]) + QStringLiteral("（%v/%m）"));
    });
    connect(m_adaptation, &SpeakerAdaptation::finished, this, &AdaptationPage::finished);
    emit completeChanged();
    m_adaptation->start();
}

// Every outcome ends the page. Without Back or Cancel, the run cannot be restarted or abandoned
// half-way.
void AdaptationPage::finished(SpeakerAdaptation::Outcome outcome)
{
    using Outcome = SpeakerAdaptation::Outcome;
    m_ended = true;
    // Nothing is left to cancel.
    wizard()->setButtonLayout({QWizard::Stretch, QWizard::FinishButton});
    switch (outcome) {
    case Outcome::Done:
        m_succeeded = true;
        m_progress->setValue(SpeakerAdaptation::kSteps);
        m_progress->setFormat(QStringLiteral("完成"));
        m_status->setText(QStringLiteral("训练完成：使用了 %1 句、共 %2 秒的语音。新的语音档案已经保存，并已用于语音识别。")
                              .arg(m_adaptation->sentencesUsed())
                              .arg(secondsText(m_adaptation->secondsUsed())));
        // Done is the only outcome that reloads the recognizer; every other case leaves the
        // earlier profile in use.
        m_wizard->recognizer()->reloadProfile();
        break;
    case Outcome::TooLittleSpeech:
        m_status->setText(QStringLiteral("能用的语音太少（%1 句，%2 秒）：录音与句子对不上。请在安静的地方清楚地朗读提示的句子，"
                                         "然后重新训练。原有的语音档案保持不变。")
                              .arg(m_adaptation->sentencesUsed())
                              .arg(secondsText(m_adaptation->secondsUsed())));
        break;
    case Outcome::MissingTools:
        m_status->setText(QStringLiteral("缺少训练工具：%1。原有的语音档案保持不变。").arg(m_adaptation->detail()));
        break;
    case Outcome::Cancelled:
        m_status->setText(QStringLiteral("训练已取消，原有的语音档案保持不变。"));
        break;
    case Outcome::Failed:
        m_status->setText(QStringLiteral("训练失败，原有的语音档案保持不变。\n%1").arg(m_adaptation->detail()));
        break;
    }
    emit completeChanged();
}

// Only a run still in progress is stopped. A finished run is kept so its counts and detail stay
// readable. The page disconnects first, so a queued finished signal cannot reach finished(), which
// would dereference the m_adaptation pointer set to null here.
void AdaptationPage::cancel()
{
    if (m_adaptation && m_adaptation->isRunning()) {
        disconnect(m_adaptation, nullptr, this, nullptr);
        delete m_adaptation; // stops the tool that runs and waits for the thread
        m_adaptation = nullptr;
    }
}

} // namespace speech

// Chinese dictation on CMU Sphinx's Mandarin model as the build prepares it: the model
// chosen for Chinese, its words as one line of Chinese, phrases that the dictionary
// lacks, and the fall-back to English when the model is missing or broken.
#include "speech/dictation/ESpeechReco.h"
#include "speech/dictation/Phonetizer.h"
#include "speech/training/TrainingPrompts.h"
#include "speech/training/TrainingWizard.h"
#include "support/Recordings.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using speech::ESpeechReco;
using speech::RecognizerEngine;

namespace {

// Real Mandarin recordings, read where the project's shared data lies beside it.
const QString kRecordings = QStringLiteral(VOCARIM_SOURCE_DIR "/../shared/speech/mandarin-dev");

// The model that Chinese dictation picks, or none.
RecognizerEngine mandarinEngine()
{
    const RecognizerEngine engine = ESpeechReco::engineFor(0, speech::installedRecognizerEngines());
    return engine.isMandarin() ? engine : RecognizerEngine{};
}

// Every text that the speech gives, in order (a pause inside it may end a line).
QStringList recognise(ESpeechReco &reco, const QByteArray &speech)
{
    QSignalSpy spy(&reco, &ESpeechReco::Recognized);
    reco.feed(recordings::silence(300) + speech + recordings::silence(1500));
    // The worker decodes what it is fed in order and answers profileInUse() after it:
    // once that returns, every phrase of the speech has been queued to this thread,
    // however slowly the machine decodes.
    (void)reco.profileInUse();
    QCoreApplication::processEvents();
    QStringList texts;
    for (const QList<QVariant> &args : spy)
        texts.append(args.at(0).toString());
    return texts;
}

} // namespace

class MandarinDictationTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        if (mandarinEngine().acousticModel.isEmpty())
            QSKIP("no Mandarin dictation model was built: scripts/setup.sh installs it");
    }

    void chineseIsDictatedOnTheMandarinModel()
    {
        ESpeechReco reco;
        QVERIFY(reco.StartRecognition(0, 0));
        QVERIFY(reco.engine().isMandarin());
        QCOMPARE(reco.engine().sampleRate, 8000);
        QVERIFY(reco.ReleaseRecognition());
        // English is left as it was.
        QVERIFY(reco.StartRecognition(1, 0));
        QCOMPARE(reco.engineName(), QStringLiteral("CMU Sphinx US English"));
        QVERIFY(reco.ReleaseRecognition());

        const QString recording = kRecordings + QStringLiteral("/paddlespeech_zh.wav");
        if (!QFile::exists(recording))
            QSKIP("the Mandarin recordings are not beside the project");
        QVERIFY(reco.StartRecognition(0, 0));
        // "我认为跑步最重要的就是给我带来了身体健康": the model, weak as it is, hears most
        // of its second half; its lines hold Chinese words with no spaces between them.
        const QString text = recognise(reco, recordings::pcm(recording)).join(QString());
        QVERIFY2(text.contains(QStringLiteral("最重要的就是")) && text.contains(QStringLiteral("身体健康")),
                 qPrintable(text));
        QVERIFY2(!text.contains(QLatin1Char(' ')), qPrintable(text));
    }

    void pronunciationsFromPinyin_data()
    {
        QTest::addColumn<QString>("pinyin");
        QTest::addColumn<QString>("phones");
        // As the model's dictionary writes them.
        QTest::newRow("initial and final") << "zhong1 guo2" << "zh ong g uo";
        QTest::newRow("apical vowels") << "zi3 si4 zhi1 shi4 ri4" << "z if s if zh ib sh ib r ib";
        QTest::newRow("ü after n, l, j, q, x") << "nv3 lve4 xue2 quan2 jun1 qu4" << "n ux l uxe x uxe q uxan j uxn q ux";
        QTest::newRow("y and w") << "yi1 ye3 yan1 you3 wu3 wo3 wei4" << "y i y ie y an y ou w u w o w ei";
        QTest::newRow("yu") << "yu2 yue4 yuan2 yun2" << "uxs ux uxs uxe uxs an uxs en";
        QTest::newRow("no initial") << "an1 ai4 ou1 e4 er2 en1" << "as an as ai os ou es e es er es en";
        QTest::newRow("contracted finals") << "niu2 dui4 lun4" << "n iu d ui l un";
        QTest::newRow("erhua and the nasal interjection") << "huar1 ng2" << "h ua er es en";
        QTest::newRow("not pinyin") << "xyz1" << "";
    }
    void pronunciationsFromPinyin()
    {
        QFETCH(QString, pinyin);
        QFETCH(QString, phones);
        QCOMPARE(speech::mandarinPhonesFromPinyin(pinyin.split(QLatin1Char(' '))), phones);
    }

    void pronunciationsAgreeWithTheDictionary()
    {
        // The words of the model's own dictionary, read by the front end: their phones
        // are the dictionary's except where a character has another reading.
        QFile dictionary(mandarinEngine().dictionary);
        QVERIFY(dictionary.open(QIODevice::ReadOnly));
        int compared = 0, same = 0;
        QStringList differing;
        qsizetype line = 0;
        while (!dictionary.atEnd()) {
            const QString entry = QString::fromUtf8(dictionary.readLine()).trimmed();
            if (++line % 40 != 0) // every fortieth word: about 2,400
                continue;
            const qsizetype tab = entry.indexOf(QLatin1Char('\t'));
            const QString word = entry.left(tab);
            if (tab < 0 || word.contains(QLatin1Char('(')) || word.front().script() != QChar::Script_Han)
                continue;
            ++compared;
            const QString phones = speech::mandarinPronunciation(word);
            if (phones == entry.mid(tab + 1).simplified())
                ++same;
            else if (differing.size() < 10)
                differing << word + QLatin1Char(' ') + phones;
        }
        QVERIFY(compared > 2000);
        qInfo("%d of %d dictionary words read as the dictionary has them", same, compared);
        QVERIFY2(same >= compared * 95 / 100, qPrintable(differing.join(QStringLiteral(" | "))));
    }

    void aPhraseIsRecognisedWhereDictationMissesIt()
    {
        // A real speaker (AISHELL-1) saying "一二线城市虽然也处于调整中": dictation
        // alone hears "第二线…"; 一二线城市 is not a word of the dictionary, and its
        // pronunciation comes from the front end's pinyin.
        const QString recording = kRecordings + QStringLiteral("/aishell1_BAC009S0764W0122.wav");
        if (!QFile::exists(recording))
            QSKIP("the Mandarin recordings are not beside the project");
        const QByteArray speech = recordings::pcm(recording);
        const QString phrase = QStringLiteral("一二线城市");
        ESpeechReco reco;
        QVERIFY(reco.StartRecognition(0, 0));
        const QString alone = recognise(reco, speech).join(QString());
        QVERIFY2(!alone.contains(phrase), qPrintable(alone));

        QVERIFY(reco.AddPhrases({phrase}));
        const QString withPhrase = recognise(reco, speech).join(QString());
        QVERIFY2(withPhrase.contains(phrase), qPrintable(withPhrase));
        QVERIFY2(withPhrase.contains(QStringLiteral("处于调整中")), qPrintable(withPhrase));
        QVERIFY2(!withPhrase.contains(QLatin1Char(' ')), qPrintable(withPhrase));
    }

    void theTrainingWizardAsksForChineseSentences()
    {
        ESpeechReco reco;
        QVERIFY(reco.StartRecognition(0, 0));
        speech::TrainingWizard wizard(&reco, nullptr);
        QCOMPARE(wizard.prompts(), speech::trainingPrompts(true));
        // Shown as written, without the spaces that cut them into the dictionary's words.
        auto *first = wizard.findChild<QWidget *>(QStringLiteral("prompt1"));
        QVERIFY(first);
        const QString shown = first->findChild<QLabel *>(QStringLiteral("sentence"))->text();
        QCOMPARE(shown, QStringLiteral("今天的天气很好，我们一起去公园散步吧。"));
    }

    void brokenModelsFallBackToEnglish_data()
    {
        QTest::addColumn<QString>("broken");
        QTest::newRow("none installed") << "none";
        QTest::newRow("half installed: no language model") << "half";
        QTest::newRow("damaged: a truncated model definition") << "damaged";
    }
    void brokenModelsFallBackToEnglish()
    {
        QFETCH(QString, broken);
        const RecognizerEngine real = mandarinEngine();
        QTemporaryDir models;
        if (broken != QLatin1String("none")) {
            // The model's files, linked, but for the one that is broken.
            const QString folder = models.filePath(QStringLiteral("zh"));
            const QString acoustic = folder + QStringLiteral("/am");
            QVERIFY(QDir().mkpath(acoustic));
            for (const QFileInfo &file : QDir(real.acousticModel).entryInfoList(QDir::Files))
                if (!(broken == QLatin1String("damaged") && file.fileName() == QLatin1String("mdef")))
                    QVERIFY(QFile::link(file.absoluteFilePath(), acoustic + QLatin1Char('/') + file.fileName()));
            if (broken == QLatin1String("damaged")) {
                QFile mdef(real.acousticModel + QStringLiteral("/mdef"));
                QFile cut(acoustic + QStringLiteral("/mdef"));
                QVERIFY(mdef.open(QIODevice::ReadOnly) && cut.open(QIODevice::WriteOnly));
                cut.write(mdef.read(mdef.size() / 3));
            }
            QVERIFY(QFile::link(real.dictionary, folder + QStringLiteral("/words.dic")));
            // The checksums that come with the model, for these names.
            QFile sums(QFileInfo(real.dictionary).dir().filePath(QStringLiteral("SHA256SUMS")));
            QFile ours(folder + QStringLiteral("/SHA256SUMS"));
            QVERIFY(sums.open(QIODevice::ReadOnly) && ours.open(QIODevice::WriteOnly));
            ours.write(sums.readAll()
                           .replace(QFileInfo(real.acousticModel).fileName().toUtf8() + '/', "am/")
                           .replace("mandarin_notone.dic", "words.dic")
                           .replace(QFileInfo(real.languageModel).fileName().toUtf8(), "lm.bin"));
            ours.close();
            if (broken != QLatin1String("half"))
                QVERIFY(QFile::link(real.languageModel, folder + QStringLiteral("/lm.bin")));
            QFile ini(folder + QStringLiteral("/engine.ini"));
            QVERIFY(ini.open(QIODevice::WriteOnly));
            ini.write("name=Broken Mandarin\nlanguage=zh-CN\nacoustic=am\ndictionary=words.dic\n"
                      "languagemodel=lm.bin\nsamplerate=8000\n");
        }
        qputenv("VOCARIM_MODELS_DIR", models.path().toUtf8());
        ESpeechReco reco;
        const bool started = reco.StartRecognition(0, 0);
        qunsetenv("VOCARIM_MODELS_DIR");
        QVERIFY(started);
        QCOMPARE(reco.engineName(), QStringLiteral("CMU Sphinx US English"));
        QCOMPARE(reco.language(), 0);
        const QStringList texts = recognise(reco, recordings::pcm(recordings::kData + QStringLiteral("/goforward.raw")));
        QCOMPARE(texts, QStringList{QStringLiteral("go forward ten meters")});
    }
};

QTEST_MAIN(MandarinDictationTest)
#include "tst_mandarin_dictation.moc"

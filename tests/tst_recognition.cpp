// The dictation control on real PocketSphinx with Debian's en-us model.
#include "speech/dictation/ESpeechReco.h"
#include "speech/dictation/Phonetizer.h"
#include "support/Recordings.h"

#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using speech::ESpeechReco;
using speech::RecognizerEngine;

// Each slot builds its own ESpeechReco and reads results only through the Recognized signal, whose
// first argument carries the recognised text.
class RecognitionTest : public QObject
{
    Q_OBJECT

    static QStringList recognise(ESpeechReco &reco, const QByteArray &speech, int expected = 1)
    {
        // The spy is attached before any audio is fed, so an emission during feed() cannot be
        // missed.
        QSignalSpy spy(&reco, &ESpeechReco::Recognized);
        // The speech is framed by silence on both sides, so the whole utterance, start and end,
        // arrives in one feed.
        reco.feed(recordings::silence(300) + speech + recordings::silence(1000));
        (void)QTest::qWaitFor([&] { return spy.size() >= expected; }, 20000);
        // The extra pause collects any emissions beyond the expected count, so unwanted extra
        // results show up in the returned list.
        QTest::qWait(300);
        QStringList texts;
        for (const QList<QVariant> &args : spy)
            texts.append(args.at(0).toString());
        return texts;
    }

private slots:
    void conditionsOfEveryOperation()
    {
        ESpeechReco reco;
        // Before a successful start, adding phrases, releasing and training all report failure.
        QVERIFY(!reco.AddPhrases({QStringLiteral("x")}));
        QVERIFY(!reco.ReleaseRecognition());
        QVERIFY(!reco.ShowTraining());
        // Only 0 and 1 are accepted for both arguments; each pair here puts one of them out of
        // range.
        for (auto [language, kind] : {std::pair{2, 0}, {-1, 0}, {0, 2}, {1, -1}})
            QVERIFY(!reco.StartRecognition(language, kind));
        QVERIFY(!reco.isRunning());

        QVERIFY(reco.StartRecognition(1, 1));
        // A second start while running fails, and the engine from the first start stays in use.
        QVERIFY(!reco.StartRecognition(1, 0)); // running already
        QCOMPARE(reco.engineName(), QStringLiteral("CMU Sphinx US English"));
        // The empty string is dropped, so the stored list holds only the real phrase.
        QVERIFY(reco.AddPhrases({QString(), QStringLiteral("hello world")}));
        QCOMPARE(reco.phrases(), QStringList{QStringLiteral("hello world")});
        QVERIFY(reco.ReleaseRecognition());
        // Release succeeds once; after it, phrases are cleared and adding fails again, as before
        // the first start.
        QVERIFY(!reco.ReleaseRecognition());
        QVERIFY(!reco.AddPhrases({QStringLiteral("x")}));
        QVERIFY(reco.phrases().isEmpty());
    }

    void modelsInstalledByTheUserAreFound()
    {
        // A "Mandarin" model made of the en-us files, installed where users put models.
        QTemporaryDir home;
        // The layout under the temporary directory mirrors where models are looked up once
        // XDG_DATA_HOME points at it.
        const QString folder = home.filePath(QStringLiteral("vocarim/models/zh-test"));
        QVERIFY(QDir().mkpath(folder));
        QFile ini(folder + QStringLiteral("/engine.ini"));
        QVERIFY(ini.open(QIODevice::WriteOnly));
        const QString model = QStringLiteral("/usr/share/pocketsphinx/model/en-us");
        // Each %1 becomes the model directory, so all three paths point into the system en-us
        // model.
        ini.write(QStringLiteral("name=Test Mandarin\nlanguage=zh-CN\nacoustic=%1/en-us\n"
                                 "dictionary=%1/cmudict-en-us.dict\nlanguagemodel=%1/en-us.lm.bin\n")
                      .arg(model).toUtf8());
        ini.close();
        const QByteArray saved = qgetenv("XDG_DATA_HOME");
        // The variable is changed only around the lookup and the start, and restored before any
        // check, because a failing QCOMPARE or QVERIFY returns early and would otherwise leave it
        // changed for later slots.
        qputenv("XDG_DATA_HOME", home.path().toUtf8());
        const QList<RecognizerEngine> engines = speech::installedRecognizerEngines();
        ESpeechReco reco;
        // Language 0 is the Chinese case, so the user-installed zh-CN model must be picked.
        const bool started = reco.StartRecognition(0, 0);
        qputenv("XDG_DATA_HOME", saved);
        // Listed after the models that come with the program, so that it is the one
        // Chinese picks.
        QCOMPARE(engines.constLast().displayName, QStringLiteral("Test Mandarin"));
        QCOMPARE(engines.constFirst().displayName, QStringLiteral("CMU Sphinx US English"));
        QVERIFY(started);
        QCOMPARE(reco.engineName(), QStringLiteral("Test Mandarin"));
    }

    void engineChoice_data()
    {
        QTest::addColumn<int>("language");
        QTest::addColumn<QStringList>("languages");
        QTest::addColumn<int>("chosen");
        // engineFor picks the last engine whose language matches, and falls back to index 0 when
        // none matches.
        QTest::newRow("English, only English") << 1 << QStringList{"en-US"} << 0;
        QTest::newRow("Chinese, none: the default") << 0 << QStringList{"en-US", "de-DE"} << 0;
        // "cmn" at index 2 wins over "zh-CN" at index 1, so both codes count as Chinese.
        QTest::newRow("Chinese, two: the last") << 0 << QStringList{"en-US", "zh-CN", "cmn"} << 2;
        QTest::newRow("English, two: the last") << 1 << QStringList{"en-US", "zh-CN", "en-US"} << 2;
    }
    void engineChoice()
    {
        QFETCH(int, language);
        QFETCH(QStringList, languages);
        QFETCH(int, chosen);
        QList<RecognizerEngine> engines;
        for (qsizetype i = 0; i < languages.size(); ++i)
            engines.append({QStringLiteral("engine %1").arg(i), languages[i], {}, {}, {}});
        QCOMPARE(ESpeechReco::engineFor(language, engines).displayName, QStringLiteral("engine %1").arg(chosen));
    }

    void pronunciationsFromEspeak_data()
    {
        QTest::addColumn<QString>("ipa");
        QTest::addColumn<QString>("cmu");
        // Underscores separate phones and stress marks are dropped, so both ˈæ and ˌɪ map to a
        // plain vowel.
        QTest::newRow("tavrelin") << QStringLiteral("t_ˈæ_v_ɹ_ɪ_l_ˌɪ_n") << QStringLiteral("T AE V R IH L IH N");
        QTest::newRow("church") << QStringLiteral("tʃ_ˈɜː_tʃ") << QStringLiteral("CH ER CH");
        QTest::newRow("hair") << QStringLiteral("h_ˈɛɹ") << QStringLiteral("HH EH R");
        // The space between words disappears: all phones come out in one space-separated sequence.
        QTest::newRow("two words") << QStringLiteral("h_ə_l_ˈoʊ w_ˈɜː_l_d") << QStringLiteral("HH AH L OW W ER L D");
    }
    void pronunciationsFromEspeak()
    {
        QFETCH(QString, ipa);
        QFETCH(QString, cmu);
        QCOMPARE(speech::cmuPhonesFromIpa(ipa), cmu);
    }

    void dictationOfRecordedSpeech()
    {
        ESpeechReco reco;
        QVERIFY(reco.StartRecognition(1, 0));
        const QStringList texts = recognise(reco, recordings::pcm(recordings::kData + QStringLiteral("/goforward.raw")));
        QCOMPARE(texts, QStringList{QStringLiteral("go forward ten meters")});
        // Silence and noise raise nothing.
        QCOMPARE(recognise(reco, recordings::silence(2000), 0), QStringList());
    }

    void aPhraseIsRecognisedWhereDictationMissesIt()
    {
        const QByteArray speech = recordings::spoken(QStringLiteral("Tavrelin"));
        QVERIFY(!speech.isEmpty());
        ESpeechReco reco;
        QVERIFY(reco.StartRecognition(1, 0));
        // Plain dictation must not produce the made-up word, or the phrase check below would prove
        // nothing.
        const QStringList alone = recognise(reco, speech);
        QVERIFY2(!alone.join(' ').contains(QLatin1String("tavrelin")), qPrintable(alone.join('|')));

        QVERIFY(reco.AddPhrases({QStringLiteral("Tavrelin")}));
        const QStringList withPhrase = recognise(reco, speech);
        QVERIFY2(withPhrase.join(' ').contains(QLatin1String("tavrelin")), qPrintable(withPhrase.join('|')));

        // A second call replaces the phrase; an empty list leaves dictation alone.
        QVERIFY(reco.AddPhrases({QStringLiteral("good morning")}));
        // "good morning" replaces Tavrelin, so the word is no longer recognised.
        QVERIFY(!recognise(reco, speech).join(' ').contains(QLatin1String("tavrelin")));
        QVERIFY(reco.AddPhrases({QStringLiteral("Tavrelin")}));
        // Phrases do not survive a release and a fresh start: the restarted control misses the
        // word again.
        QVERIFY(reco.ReleaseRecognition());
        QVERIFY(reco.StartRecognition(1, 0));
        const QStringList released = recognise(reco, speech);
        QVERIFY2(!released.join(' ').contains(QLatin1String("tavrelin")), qPrintable(released.join('|')));
    }

    void releaseInTheMiddleOfAnUtterance()
    {
        auto *reco = new ESpeechReco;
        QVERIFY(reco->StartRecognition(1, 0));
        QSignalSpy spy(reco, &ESpeechReco::Recognized);
        const QByteArray speech = recordings::pcm(recordings::kData + QStringLiteral("/goforward.raw"));
        // Only the first half reaches the recogniser before release; the second half and the
        // trailing silence arrive afterwards.
        reco->feed(recordings::silence(300) + speech.left(speech.size() / 2));
        QVERIFY(reco->ReleaseRecognition());
        reco->feed(speech.mid(speech.size() / 2) + recordings::silence(1000));
        QTest::qWait(500);
        QCOMPARE(spy.size(), 0);
        // Destroyed while decoding: no result reaches anything afterwards.
        QVERIFY(reco->StartRecognition(1, 0));
        reco->feed(recordings::silence(300) + speech + recordings::silence(1000));
        // The control is deleted while audio is still being decoded. The wait gives any queued
        // work time to run, and the slot passes only if nothing crashes.
        delete reco;
        QTest::qWait(500);
    }
};

// QTEST_MAIN creates the application object and runs the private slots in declaration order.
QTEST_MAIN(RecognitionTest)
#include "tst_recognition.moc"

// Speaker adaptation with the real Sphinx tools on Debian's en-us model: the mixture
// weights recovered from the model's sendump, a profile built from espeak-ng speech,
// how a damaged profile is passed over, and what stops an adaptation.
#include "speech/models/RecognizerEngines.h"
#include "speech/training/SpeakerAdaptation.h"
#include "speech/models/SpeakerProfile.h"
#include "speech/dictation/ESpeechReco.h"
#include "speech/dictation/SphinxDecoder.h"
#include "speech/models/SphinxModelFiles.h"
#include "speech/training/TrainingPrompts.h"
#include "support/FileContents.h"
#include "support/Recordings.h"
#include "support/WordErrors.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <cstring>

using namespace speech;
namespace files = speech::sphinxfiles;

namespace {

// Folder of the English acoustic model. initTestCase requires the first installed engine to use
// it, and the sendump checks read its files directly.
const QString kModel = QStringLiteral("/usr/share/pocketsphinx/model/en-us/en-us");

// Builds one recording for each of the first count prompts, spoken by recordings::spoken and
// framed by silence(300) on both sides. count must not exceed the number of prompts, because
// prompts[i] is indexed without a check.
QList<TrainingRecording> spokenPrompts(int count)
{
    QList<TrainingRecording> recordings;
    const QStringList prompts = trainingPrompts();
    for (int i = 0; i < count; ++i)
        recordings.append({prompts[i], recordings::silence(300) + recordings::spoken(prompts[i]) + recordings::silence(300)});
    return recordings;
}

// The model that Chinese dictation picks, or none.
RecognizerEngine mandarinEngine()
{
    const RecognizerEngine engine = ESpeechReco::engineFor(0, installedRecognizerEngines());
    // Whatever engineFor picks is kept only if it is Mandarin; otherwise a default-constructed
    // engine is returned, and callers treat an empty acousticModel as no Mandarin model and skip.
    return engine.isMandarin() ? engine : RecognizerEngine{};
}

// Copies a folder tree one file at a time, recursing into subfolders and returning false at the
// first failure. QFile::copy does not overwrite an existing file, so the target must not already
// hold those names, which is why aDamagedProfileIsPassedOver removes the profile before copying
// back into it.
bool copyFolder(const QString &from, const QString &to)
{
    QDir().mkpath(to);
    for (const QFileInfo &entry : QDir(from).entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QString target = to + QLatin1Char('/') + entry.fileName();
        if (entry.isDir() ? !copyFolder(entry.filePath(), target) : !QFile::copy(entry.filePath(), target))
            return false;
    }
    return true;
}

} // namespace

// Qt Test runs the slots in declaration order, and they share one profile on disk.
// adaptationWritesAProfileThatTheDecoderLoads creates it, aDamagedProfileIsPassedOver damages
// copies of it, aProfileWithNothingUsableIsIgnored resets it, and
// whatStopsAnAdaptationLeavesTheProfileAlone builds a fresh one, so reordering the slots breaks
// the chain.
class SpeakerAdaptationTest : public QObject
{
    Q_OBJECT

    QTemporaryDir m_home;
    // The first installed recognizer engine, which initTestCase checks is the English model.
    RecognizerEngine m_engine;
    // Six spoken prompts, made once and reused by every English adaptation run.
    QList<TrainingRecording> m_recordings;

private slots:
    void initTestCase()
    {
        // Profiles are written to a data folder of this test's own.
        qputenv("XDG_DATA_HOME", m_home.path().toUtf8());
        // installedRecognizerEngines is called after XDG_DATA_HOME is set, so every later profile
        // path resolves inside the test's own folder.
        m_engine = installedRecognizerEngines().value(0);
        QCOMPARE(m_engine.acousticModel, kModel);
        m_recordings = spokenPrompts(6);
        // Each recording must hold more than 32000 bytes, so a prompt that produced no speech
        // fails set-up here rather than surfacing later as an odd adaptation outcome.
        for (const TrainingRecording &r : std::as_const(m_recordings))
            QVERIFY(r.pcm.size() > 32000);
    }

    void mixtureWeightsFromTheSendump()
    {
        files::SendumpShape sendump;
        QString error;
        // The sendump's shape is read on its own first, so a header that cannot be read is
        // reported before any conversion is attempted.
        QVERIFY2(files::readSendumpShape(kModel + QStringLiteral("/sendump"), &sendump, &error), qPrintable(error));
        QTemporaryDir dir;
        const QString out = dir.filePath(QStringLiteral("mixture_weights"));
        QVERIFY2(files::writeMixtureWeights(kModel + QStringLiteral("/sendump"), out, &error), qPrintable(error));
        files::Shape shape;
        QVERIFY2(files::readShape(out, files::Kind::ThreeDimensional, &shape, &error), qPrintable(error));
        // One weight per senone (5126 in the model definition), stream and codeword.
        QCOMPARE(shape.dims, (std::vector<uint32_t>{5126, 3, 128}));
        QCOMPARE(sendump.senones, 5126u);

        // Each senone's weights in each stream add up to one.
        const QByteArray bytes = fileContents(out);
        // The 4-byte float weights fill the last values*4 bytes of the file, so counting back from
        // the end skips whatever header precedes them. With dims 5126×3×128 that is 1968384
        // values, or 7873536 bytes.
        const char *data = bytes.constData() + bytes.size() - qsizetype(shape.values) * 4;
        // There are 5126*3 = 15378 senone-and-stream rows of 128 weights each. The check samples
        // the first two, one in the middle, and the last (15377), whose weights start at byte
        // 15377*128*4 = 7873024 of the data.
        for (uint64_t row : {0ull, 1ull, 7777ull, 5126ull * 3 - 1}) {
            double sum = 0;
            for (int c = 0; c < 128; ++c) {
                float w;
                std::memcpy(&w, data + (row * 128 + c) * 4, 4);
                QVERIFY(w >= 0);
                sum += w;
            }
            // The tolerance of 1e-4 allows for float rounding over 128 additions.
            QVERIFY2(std::abs(sum - 1.0) < 1e-4, qPrintable(QString::number(sum)));
        }

        // A sendump cut short is refused, not read past its end.
        const QString cut = dir.filePath(QStringLiteral("sendump"));
        QFile file(cut);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Only the first 100000 bytes are kept, far fewer than the weights alone take.
        file.write(fileContents(kModel + QStringLiteral("/sendump")).left(100000));
        file.close();
        QVERIFY(!files::writeMixtureWeights(cut, out + QStringLiteral(".2"), &error));
        // A refused conversion must not leave a partial output file behind.
        QVERIFY(!QFile::exists(out + QStringLiteral(".2")));
    }

    void adaptationWritesAProfileThatTheDecoderLoads()
    {
        SpeakerAdaptation adaptation(m_engine, m_recordings);
        QList<SpeakerAdaptation::Step> steps;
        // The connection is direct, so the lambda runs inside run() as each step starts, and steps
        // is complete by the time run() returns its outcome.
        connect(&adaptation, &SpeakerAdaptation::stepStarted, this,
                [&](SpeakerAdaptation::Step step) { steps.append(step); }, Qt::DirectConnection);
        QCOMPARE(adaptation.run(), SpeakerAdaptation::Outcome::Done);
        QCOMPARE(steps.size(), SpeakerAdaptation::kSteps);
        QCOMPARE(adaptation.sentencesUsed(), 6);
        QVERIFY(adaptation.secondsUsed() > 8.0);

        const SpeakerProfile profile = SpeakerProfile::load(m_engine);
        // The adapted model lives in the model subfolder of the engine's profile folder.
        QCOMPARE(profile.adaptedModel, SpeakerProfile::folderFor(m_engine) + QStringLiteral("/model"));
        QVERIFY(!profile.transform.isEmpty());
        QCOMPARE(profile.sentences, 6);
        QVERIFY(profile.trained.isValid());
        // Only the profile is left behind: no work folders.
        QCOMPARE(QDir(SpeakerProfile::profilesFolder()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                 QStringList{QFileInfo(SpeakerProfile::folderFor(m_engine)).fileName()});

        // Sentences it was not trained on are recognised with fewer errors.
        const QStringList heldOut{QStringLiteral("please open the window before you leave the room"),
                                  QStringLiteral("the museum is closed on mondays"),
                                  QStringLiteral("our flight leaves early in the morning")};
        // Decodes the three held-out sentences with the given profile and sums their word errors.
        // It returns -1 when the decoder does not open, or opens with a profile kind other than
        // expected, so a profile that quietly fell back to less cannot pass.
        auto errors = [&](const SpeakerProfile &with, SphinxDecoder::Profile expected) {
            SphinxDecoder decoder;
            if (!decoder.open(m_engine, with) || decoder.profile() != expected)
                return -1;
            int count = 0;
            for (const QString &sentence : heldOut) {
                const QByteArray speech = recordings::silence(300) + recordings::spoken(sentence) + recordings::silence(1000);
                QString heard;
                // The sample count is the byte count halved, because the recordings hold 16-bit
                // samples.
                decoder.feed(reinterpret_cast<const int16_t *>(speech.constData()), std::size_t(speech.size() / 2),
                             [&](const QString &text) { heard += text + QLatin1Char(' '); });
                // Each recognized piece is appended with a trailing space, so splitting with
                // SkipEmptyParts drops the empty word this would leave.
                count += wordErrors(sentence.split(QLatin1Char(' ')), heard.split(QLatin1Char(' '), Qt::SkipEmptyParts));
            }
            return count;
        };
        // An empty profile must open as Profile::None, the unadapted baseline.
        const int before = errors({}, SphinxDecoder::Profile::None);
        const int after = errors(profile, SphinxDecoder::Profile::AdaptedModel);
        // after >= 0 also rules out the -1 failure value, which would otherwise compare below any
        // real count.
        QVERIFY2(after >= 0 && after < before, qPrintable(QStringLiteral("%1 word errors before, %2 after").arg(before).arg(after)));
        qInfo("held-out word errors: %d before, %d after", before, after);
    }

    void theMandarinModelIsAdaptedToo()
    {
        const RecognizerEngine mandarin = mandarinEngine();
        if (mandarin.acousticModel.isEmpty())
            QSKIP("no Mandarin dictation model was built");
        // Its mixture weights are stored clustered: 4-bit indices into sixteen weights.
        QTemporaryDir dir;
        const QString out = dir.filePath(QStringLiteral("mixture_weights"));
        QString error;
        QVERIFY2(files::writeMixtureWeights(mandarin.acousticModel + QStringLiteral("/sendump"), out, &error),
                 qPrintable(error));
        files::Shape shape;
        QVERIFY2(files::readShape(out, files::Kind::ThreeDimensional, &shape, &error), qPrintable(error));
        // 5210 senones, 3 streams and 256 codewords, against 5126×3×128 for the English model.
        QCOMPARE(shape.dims, (std::vector<uint32_t>{5210, 3, 256}));

        // Chinese prompts, said by the recorded Mandarin voice (a stand-in for a
        // speaker): the adapted model and the transform are made and loaded.
        if (!QFile::exists(QStringLiteral("/usr/share/mbrola/cn1/cn1")))
            QSKIP("the recorded Mandarin voice is not installed");
        QList<TrainingRecording> spoken;
        const QStringList prompts = trainingPrompts(true);
        // Six prompts, the same number the English runs use, each rendered by the vocarim-export
        // binary built with the tests.
        for (int i = 0; i < 6; ++i) {
            const QByteArray speech = recordings::recordedMandarin(QStringLiteral(VOCARIM_BINARY_DIR "/vocarim-export"),
                                                                   chineseText(prompts[i]));
            // An empty rendering means the export produced nothing, which would otherwise show up
            // only as an adaptation failure.
            QVERIFY(!speech.isEmpty());
            spoken.append({prompts[i], recordings::silence(300) + speech + recordings::silence(300)});
        }
        SpeakerAdaptation adaptation(mandarin, spoken);
        QCOMPARE(adaptation.run(), SpeakerAdaptation::Outcome::Done);
        QCOMPARE(adaptation.sentencesUsed(), 6);
        const SpeakerProfile profile = SpeakerProfile::load(mandarin);
        QVERIFY(!profile.adaptedModel.isEmpty() && !profile.transform.isEmpty());
        SphinxDecoder decoder;
        QVERIFY(decoder.open(mandarin, profile));
        QCOMPARE(decoder.profile(), SphinxDecoder::Profile::AdaptedModel);
        // The English profile is a profile of its own.
        QVERIFY(SpeakerProfile::folderFor(mandarin) != SpeakerProfile::folderFor(m_engine));
        // Resetting leaves only the English profile in the profiles folder, which
        // whatStopsAnAdaptationLeavesTheProfileAlone expects to hold exactly one entry.
        QVERIFY(SpeakerProfile::reset(mandarin, &error));
    }

    void mandarinPromptsAreWordsOfTheDictionary()
    {
        const RecognizerEngine mandarin = mandarinEngine();
        if (mandarin.acousticModel.isEmpty())
            QSKIP("no Mandarin dictation model was built");
        QSet<QString> words;
        QFile dictionary(mandarin.dictionary);
        QVERIFY(dictionary.open(QIODevice::ReadOnly));
        while (!dictionary.atEnd())
            words.insert(QString::fromUtf8(dictionary.readLine()).section(QLatin1Char('\t'), 0, 0));
        // Only words that begin with a Han character are looked up; punctuation and Latin tokens
        // in the prompts are not expected in the dictionary.
        for (const QString &prompt : trainingPrompts(true))
            for (const QString &word : prompt.split(QLatin1Char(' '), Qt::SkipEmptyParts))
                if (word.front().script() == QChar::Script_Han)
                    QVERIFY2(words.contains(word), qPrintable(word + QStringLiteral(" in ") + prompt));
    }

    void aDamagedProfileIsPassedOver_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QByteArray>("replacement"); // empty: the file is removed
        // The expected kind is carried as the enum's integer value and compared as an int.
        QTest::addColumn<int>("expected");           // SphinxDecoder::Profile

        // Damage to any file of the adapted model leaves only the transform usable, while damage
        // to the transform or to the summary still leaves the adapted model usable.
        const auto transformOnly = int(SphinxDecoder::Profile::Transform);
        QTest::newRow("means cut short") << "model/means" << QByteArray("s3\nversion 1.0\nendhdr\n") << transformOnly;
        QTest::newRow("weights missing") << "model/mixture_weights" << QByteArray() << transformOnly;
        QTest::newRow("model definition missing") << "model/mdef" << QByteArray() << transformOnly;
        QTest::newRow("transform garbled") << "mllr_matrix" << QByteArray("1\n3\n13\nnot numbers") << int(SphinxDecoder::Profile::AdaptedModel);
        QTest::newRow("summary garbled") << "profile.ini" << QByteArray("\xff\xfe[[[") << int(SphinxDecoder::Profile::AdaptedModel);
    }

    void aDamagedProfileIsPassedOver()
    {
        QFETCH(QString, file);
        QFETCH(QByteArray, replacement);
        QFETCH(int, expected);
        const QString profile = SpeakerProfile::folderFor(m_engine);
        QVERIFY(QFileInfo::exists(profile));
        const QString good = m_home.filePath(QStringLiteral("good-profile"));
        // The first row saves an untouched copy of the profile. Every row then restores from that
        // copy, so each row sees exactly one damaged file and not the damage left by earlier rows.
        if (!QFileInfo::exists(good))
            QVERIFY(copyFolder(profile, good));
        QDir(profile).removeRecursively();
        QVERIFY(copyFolder(good, profile));

        const QString path = profile + QLatin1Char('/') + file;
        // The removal must succeed, which proves the named file exists in a good profile. An empty
        // replacement leaves the file missing.
        QVERIFY(QFile::remove(path));
        if (!replacement.isEmpty()) {
            QFile damaged(path);
            QVERIFY(damaged.open(QIODevice::WriteOnly));
            damaged.write(replacement);
        }
        SphinxDecoder decoder;
        // The decoder still opens with a damaged profile; only the kind of profile it applies
        // changes.
        QVERIFY(decoder.open(m_engine, SpeakerProfile::load(m_engine)));
        QCOMPARE(int(decoder.profile()), expected);
    }

    void aProfileWithNothingUsableIsIgnored()
    {
        const QString profile = SpeakerProfile::folderFor(m_engine);
        // Without variances the adapted model is unusable, and a transform cut to two lines is
        // unusable too, so load must return an empty profile.
        QVERIFY(QFile::remove(profile + QStringLiteral("/model/variances")));
        QFile transform(profile + QStringLiteral("/mllr_matrix"));
        QVERIFY(transform.open(QIODevice::WriteOnly));
        transform.write("2\n3\n");
        transform.close();
        QVERIFY(SpeakerProfile::load(m_engine).isEmpty());
        SphinxDecoder decoder;
        QVERIFY(decoder.open(m_engine, SpeakerProfile::load(m_engine)));
        QCOMPARE(decoder.profile(), SphinxDecoder::Profile::None);
        QString error;
        // Reset deletes the whole profile folder, so the next test starts with no profile at all.
        QVERIFY(SpeakerProfile::reset(m_engine, &error));
        QVERIFY(!QFileInfo::exists(profile));
    }

    void whatStopsAnAdaptationLeavesTheProfileAlone()
    {
        // A good profile to keep.
        SpeakerAdaptation first(m_engine, m_recordings);
        QCOMPARE(first.run(), SpeakerAdaptation::Outcome::Done);
        const QString means = SpeakerProfile::folderFor(m_engine) + QStringLiteral("/model/means");
        const QByteArray kept = fileContents(means);
        // The means and the training time are kept, to show that none of the failed or stopped
        // runs below touches them.
        const QDateTime trained = SpeakerProfile::load(m_engine).trained;

        // Too little speech: two sentences.
        SpeakerAdaptation few(m_engine, m_recordings.mid(0, 2));
        // Two sentences fall below kMinimumSentences.
        QCOMPARE(few.run(), SpeakerAdaptation::Outcome::TooLittleSpeech);

        // Recordings far too short for their sentences cannot be aligned to them.
        QList<TrainingRecording> wrong = m_recordings;
        for (TrainingRecording &r : wrong)
            r.text = trainingPrompts().mid(0, 10).join(QLatin1Char(' '));
        SpeakerAdaptation unaligned(m_engine, wrong);
        QCOMPARE(unaligned.run(), SpeakerAdaptation::Outcome::TooLittleSpeech);
        QVERIFY(unaligned.sentencesUsed() < SpeakerAdaptation::kMinimumSentences);

        // Tools that are not installed.
        const QByteArray path = qgetenv("PATH");
        // While Tools::find runs, PATH names only the empty test home, and it is restored right
        // after, so no installed tool can be found.
        qputenv("PATH", m_home.path().toUtf8());
        const SpeakerAdaptation::Tools none = SpeakerAdaptation::Tools::find({m_home.path()});
        qputenv("PATH", path);
        // All six tools are reported missing, and the run's detail names bw among them.
        QCOMPARE(none.missing.size(), 6);
        SpeakerAdaptation toolless(m_engine, m_recordings);
        toolless.setTools(none);
        QCOMPARE(toolless.run(), SpeakerAdaptation::Outcome::MissingTools);
        QVERIFY(toolless.detail().contains(QStringLiteral("bw")));

        // Cancelled while a tool runs.
        auto *cancelled = new SpeakerAdaptation(m_engine, m_recordings);
        QSignalSpy ended(cancelled, &SpeakerAdaptation::finished);
        // Because the connection is direct, cancel() is called from whichever thread emits
        // stepStarted, exactly as the Features step begins and its tool is running.
        connect(cancelled, &SpeakerAdaptation::stepStarted, cancelled, [cancelled](SpeakerAdaptation::Step step) {
            if (step == SpeakerAdaptation::Step::Features)
                cancelled->cancel();
        }, Qt::DirectConnection);
        cancelled->start();
        // The cancelled run gets up to 60 seconds to wind down and report.
        QVERIFY(ended.wait(60000));
        QCOMPARE(ended.at(0).at(0).value<SpeakerAdaptation::Outcome>(), SpeakerAdaptation::Outcome::Cancelled);
        delete cancelled;

        // The kept means, the training time and the single profile folder must all be unchanged
        // after every stopped run.
        QCOMPARE(fileContents(means), kept);
        QCOMPARE(SpeakerProfile::load(m_engine).trained, trained);
        QCOMPARE(QDir(SpeakerProfile::profilesFolder()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).size(), 1);

        // Training again replaces the profile.
        QTest::qWait(1100); // a later time stamp
        // mid(1) drops the first recording, leaving five, which is the sentence count the new
        // profile must then show.
        SpeakerAdaptation again(m_engine, m_recordings.mid(1));
        QCOMPARE(again.run(), SpeakerAdaptation::Outcome::Done);
        QCOMPARE(SpeakerProfile::load(m_engine).sentences, 5);
        QVERIFY(SpeakerProfile::load(m_engine).trained > trained);
    }
};

// QTEST_GUILESS_MAIN provides main with a QCoreApplication only, with no GUI.
QTEST_GUILESS_MAIN(SpeakerAdaptationTest)
#include "tst_speaker_adaptation.moc"

// Export writes the sound format its file's name asks for: each format as FFmpeg's
// own tools identify it, the same length of sound as the WAVE file, and the words
// still heard in it by the recogniser; the same text and settings give the same file.
#include "speech/dictation/SphinxDecoder.h"
#include "speech/models/RecognizerEngines.h"
#include "speech/synthesis/ETextToSpeech.h"
#include "support/FileContents.h"
#include "support/WordErrors.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using speech::ETextToSpeech;

namespace {

// The voice the recogniser follows best (espeak-ng's is heard as other words).
const QString kEnglish = QStringLiteral("Flite RMS (English, US, male)");
const QString kSentence = QStringLiteral("Please open the window before you leave the room. "
                                         "She bought three apples and a loaf of bread at the market. "
                                         "The museum is closed on Mondays.");

// What ffprobe says of a file: "format codec channels sample-rate".
QString probe(const QString &path)
{
    QProcess ffprobe;
    ffprobe.start(QStringLiteral("ffprobe"), {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_entries"),
                                              QStringLiteral("format=format_name:stream=codec_name,channels,sample_rate"),
                                              QStringLiteral("-of"), QStringLiteral("default=nw=1:nk=1"), path});
    if (!ffprobe.waitForFinished(30000) || ffprobe.exitCode() != 0)
        return QString();
    // The stream's fields come first, then the format's.
    const QStringList fields = QString::fromUtf8(ffprobe.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    return fields.size() == 4 ? QStringList{fields[3], fields[0], fields[2], fields[1]}.join(u' ') : fields.join(u' ');
}

// The file decoded by ffmpeg, as 16 kHz 16-bit mono samples.
QByteArray decoded(const QString &path)
{
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"), {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"), path,
                                            QStringLiteral("-f"), QStringLiteral("s16le"), QStringLiteral("-ac"),
                                            QStringLiteral("1"), QStringLiteral("-ar"), QStringLiteral("16000"),
                                            QStringLiteral("-")});
    if (!ffmpeg.waitForFinished(60000) || ffmpeg.exitCode() != 0)
        return QByteArray();
    return ffmpeg.readAllStandardOutput();
}

// What the recogniser hears in 16 kHz samples: a decoder of its own each time, as
// one adapts to what it heard before.
QString heard(const QByteArray &samples)
{
    speech::SphinxDecoder decoder;
    const auto engines = speech::installedRecognizerEngines();
    if (engines.isEmpty() || !decoder.open(engines.constFirst()))
        return QStringLiteral("(no recogniser)");
    QStringList words;
    const auto collect = [&](const QString &text) { words += text.split(u' ', Qt::SkipEmptyParts); };
    const QByteArray silence(16000, '\0'); // half a second on either side
    const QByteArray audio = silence + samples + silence;
    decoder.startStream(collect);
    decoder.feed(reinterpret_cast<const int16_t *>(audio.constData()), std::size_t(audio.size() / 2), collect);
    decoder.flush(collect);
    return words.join(u' ');
}

} // namespace

class SoundFilesTest : public QObject
{
    Q_OBJECT

    ETextToSpeech m_engine;
    QTemporaryDir m_dir;
    QByteArray m_wave; // the WAVE file's sound, decoded as the others are

    // Of the words said, the share the recogniser gets wrong.
    static double wordErrorRate(const QString &heardWords)
    {
        const QStringList said = kSentence.toLower().remove(u'.').split(u' ', Qt::SkipEmptyParts);
        return double(wordErrors(said, heardWords.split(u' ', Qt::SkipEmptyParts))) / double(said.size());
    }

private slots:
    void initTestCase()
    {
        m_engine.Create();
        QVERIFY(m_engine.SetVoice(kEnglish));
        const QString wav = m_dir.filePath(QStringLiteral("speech.wav"));
        QVERIFY(m_engine.SpeakToFile(0, kSentence, wav));
        QCOMPARE(probe(wav), QStringLiteral("wav pcm_s16le 1 16000"));
        m_wave = decoded(wav);
        const QString waveHeard = heard(m_wave);
        QVERIFY2(wordErrorRate(waveHeard) < 0.15, qPrintable(waveHeard));
    }

    void eachNameGetsItsFormat_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("probed");
        QTest::newRow("mp4") << QStringLiteral("speech.mp4") << QStringLiteral("mov,mp4,m4a,3gp,3g2,mj2 aac 1 16000");
        QTest::newRow("m4a") << QStringLiteral("speech.M4A") << QStringLiteral("mov,mp4,m4a,3gp,3g2,mj2 aac 1 16000");
        QTest::newRow("mp3") << QStringLiteral("speech.mp3") << QStringLiteral("mp3 mp3 1 16000");
        QTest::newRow("wma") << QStringLiteral("speech.wma") << QStringLiteral("asf wmav2 1 16000");
        QTest::newRow("awb") << QStringLiteral("speech.awb") << QStringLiteral("amr amr_wb 1 16000");
        QTest::newRow("ogg") << QStringLiteral("speech.ogg") << QStringLiteral("ogg vorbis 1 16000");
        QTest::newRow("opus") << QStringLiteral("speech.opus") << QStringLiteral("ogg opus 1 48000");
        QTest::newRow("flac") << QStringLiteral("speech.flac") << QStringLiteral("flac flac 1 16000");
        // A type that holds no sound, and no type at all: RIFF WAVE.
        QTest::newRow("mid") << QStringLiteral("speech.mid") << QStringLiteral("wav pcm_s16le 1 16000");
        QTest::newRow("no extension") << QStringLiteral("speech") << QStringLiteral("wav pcm_s16le 1 16000");
    }
    void eachNameGetsItsFormat()
    {
        QFETCH(QString, name);
        QFETCH(QString, probed);
        const QString path = m_dir.filePath(name);
        QVERIFY(m_engine.SpeakToFile(0, kSentence, path));
        QCOMPARE(probe(path), probed);
        // The same speech: its length within 1%, and its words heard as in the WAVE
        // file (to the word, the recogniser's answer shifts with any change of the
        // sound; a wrong rate or a lost stretch costs far more than 15% of them).
        const QByteArray sound = decoded(path);
        QVERIFY2(std::abs(sound.size() - m_wave.size()) * 100 <= m_wave.size(),
                 qPrintable(QStringLiteral("%1 samples against %2").arg(sound.size() / 2).arg(m_wave.size() / 2)));
        const QString words = heard(sound);
        QVERIFY2(wordErrorRate(words) < 0.15, qPrintable(words));
        // Exported again, the file is the same to the byte; no file is left beside it.
        const QByteArray first = fileContents(path);
        QVERIFY(m_engine.SpeakToFile(0, kSentence, path));
        QVERIFY(fileContents(path) == first);
        QCOMPARE(QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden).filter(QStringLiteral(".part")), QStringList());
    }
};

QTEST_GUILESS_MAIN(SoundFilesTest)
#include "tst_sound_files.moc"

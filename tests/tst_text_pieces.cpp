// How texts are cut into pieces for the synthesizers, and the WAV writer.
#include "speech/synthesis/TextChunker.h"
#include "speech/audio/WavWriter.h"
#include "support/WaveFile.h"

#include <QTemporaryDir>
#include <QTest>

using speech::TextChunker;

// Checks TextChunker's cut points and WavWriter's output against hand-worked expectations.
class TextPiecesTest : public QObject
{
    Q_OBJECT

    static QStringList pieces(const QString &text, qsizetype soft, qsizetype hard)
    {
        // Drains the chunker by calling next() until atEnd(), so every piece it yields is
        // collected in order, including an empty one.
        TextChunker chunks(text, soft, hard);
        QStringList out;
        while (!chunks.atEnd())
            out.append(chunks.next());
        return out;
    }

private slots:
    void cutsAtSentencesThenSpacesThenAnywhere_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("soft");
        QTest::addColumn<int>("hard");
        QTest::addColumn<QStringList>("expected");
        // Empty text is expected to give one empty piece, not an empty list.
        QTest::newRow("empty text is one empty piece") << QString() << 5 << 10 << QStringList{QString()};
        QTest::newRow("short text whole") << QStringLiteral("Hi there.") << 50 << 100 << QStringList{QStringLiteral("Hi there.")};
        // A soft limit of 5 is smaller than every sentence, so each sentence end becomes a cut,
        // and the space after a full stop opens the next piece.
        QTest::newRow("sentence ends") << QStringLiteral("One two. Three four. Five.") << 5 << 100
                                       << QStringList{QStringLiteral("One two."), QStringLiteral(" Three four."), QStringLiteral(" Five.")};
        // Only the stop before " Yes." is a cut, so the dot inside 3.14 must not count as a
        // sentence end.
        QTest::newRow("no cut inside 3.14") << QStringLiteral("Pi is 3.14 or so. Yes.") << 5 << 100
                                            << QStringList{QStringLiteral("Pi is 3.14 or so."), QStringLiteral(" Yes.")};
        QTest::newRow("chinese full stops") << QStringLiteral("你好。世界！再见") << 2 << 100
                                            << QStringList{QStringLiteral("你好。"), QStringLiteral("世界！"), QStringLiteral("再见")};
        // With a hard limit of 8, "aaaa bbbb" (9 characters) is too long, so the cut falls after
        // the first space: "aaaa " is 5 characters and keeps its space.
        QTest::newRow("long sentence at a space") << QStringLiteral("aaaa bbbb cccc") << 50 << 8
                                                  << QStringList{QStringLiteral("aaaa "), QStringLiteral("bbbb "), QStringLiteral("cccc")};
        // With no space or stop, the cut falls exactly at the hard limit of 3 characters.
        QTest::newRow("no space: hard cut") << QStringLiteral("一二三四五六七") << 50 << 3
                                            << QStringList{QStringLiteral("一二三"), QStringLiteral("四五六"), QStringLiteral("七")};
        // U+1F600 is a surrogate pair: never split it.
        QTest::newRow("surrogate pair kept") << QStringLiteral("ab\U0001F600cd") << 50 << 3
                                             << QStringList{QStringLiteral("ab"), QStringLiteral("\U0001F600c"), QStringLiteral("d")};
    }
    void cutsAtSentencesThenSpacesThenAnywhere()
    {
        QFETCH(QString, text);
        QFETCH(int, soft);
        QFETCH(int, hard);
        QFETCH(QStringList, expected);
        const QStringList got = pieces(text, soft, hard);
        QCOMPARE(got, expected);
        // Joining the pieces must give back the exact input, so no cut may drop or repeat a
        // character.
        QCOMPARE(got.join(QString()), text); // nothing lost, nothing repeated
    }

    void wavWriterCompletesTheHeader()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("t.wav"));
        speech::WavWriter writer;
        QVERIFY(writer.open(path, 16000));
        const int16_t samples[] = {0, 1000, -1000, 32767, -32768};
        // Two writes of 5 samples each: the header must count both, giving 10 samples × 2 bytes =
        // 20 data bytes.
        QVERIFY(writer.write(samples, 5));
        QVERIFY(writer.write(samples, 5));
        QVERIFY(writer.close());
        const WaveFile wave = WaveFile::read(path);
        QVERIFY(wave.valid);
        QCOMPARE(wave.sampleRate, 16000);
        QCOMPARE(wave.channels, 1);
        QCOMPARE(wave.dataBytes, 20);
        // Index 3 holds the top of the 16-bit range, which checks sample order and byte layout.
        QCOMPARE(reinterpret_cast<const int16_t *>(wave.data.constData())[3], int16_t(32767));
        // Opening inside a missing folder must fail: open does not create the folder.
        QVERIFY(!writer.open(dir.filePath(QStringLiteral("missing/t.wav")), 16000));
    }
};

// Runs without widgets, so the test needs no display.
QTEST_GUILESS_MAIN(TextPiecesTest)
#include "tst_text_pieces.moc"

// The program's voices for Speech Dispatcher. First the output module on its own,
// driven line by line as the server drives it; then inside a Speech Dispatcher of
// the test's own (its configuration, socket and logs in a temporary folder, the
// session's sound server), driven through its client library as a screen reader
// drives it, and heard on the session's sink.
#include "speech/dispatcher/OutputModule.h"
#include "speech/mandarin/MandarinReader.h"
#include "support/Pitch.h"
#include "support/SinkRecorder.h"

#include <libspeechd.h>

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

namespace {

const QString kModule = QStringLiteral(VOCARIM_BINARY_DIR "/sd_vocarim");
const char *const kChinese = "今天气温-5℃，我用iPhone给138-0000-1234打了电话。";
const char *const kLong = "第一句话很长，我们慢慢地读下去。第二句话也很长，我们还是慢慢地读。第三句话同样很长，一直读到最后。"
                          "第四句话也不短，大家耐心地听。第五句话是最后一句，读完就结束了。";

// The module as a child process, with its output read line by line.
class ModuleProcess
{
public:
    ModuleProcess()
    {
        m_process.setProgram(kModule);
        m_process.setArguments({QStringLiteral("/dev/null")});
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start();
    }
    ~ModuleProcess()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }

    void send(const QByteArray &lines)
    {
        m_process.write(lines);
        m_process.waitForBytesWritten(5000);
    }
    // Lines written since the last call, up to and with the first that starts with
    // `last` (within the time given); empty when it did not come.
    QList<QByteArray> until(const QByteArray &last, int timeoutMs = 15000)
    {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < timeoutMs) {
            while (m_process.canReadLine()) {
                const QByteArray line = m_process.readLine().chopped(1);
                m_lines.append(line);
                if (line.startsWith(last))
                    return std::exchange(m_lines, {});
            }
            if (!m_process.waitForReadyRead(int(std::max<qint64>(1, timeoutMs - clock.elapsed()))))
                break;
        }
        return {};
    }
    QProcess &process() { return m_process; }

private:
    QProcess m_process;
    QList<QByteArray> m_lines;
};

// A Speech Dispatcher of the test's own with the module as its default, and a client
// connection to it.
class PrivateDispatcher
{
public:
    bool start()
    {
        QDir().mkpath(m_folder.filePath(QStringLiteral("modules")));
        QFile config(m_folder.filePath(QStringLiteral("speechd.conf")));
        if (!config.open(QIODevice::WriteOnly))
            return false;
        config.write(QStringLiteral("AddModule \"vocarim\" \"%1\" \"vocarim.conf\"\n"
                                    "DefaultModule vocarim\n"
                                    "LanguageDefaultModule \"zh\" \"vocarim\"\n"
                                    "AudioOutputMethod \"pulse\"\n"
                                    "LogLevel 5\n")
                         .arg(kModule)
                         .toUtf8());
        config.close();
        QFile(m_folder.filePath(QStringLiteral("modules/vocarim.conf"))).open(QIODevice::WriteOnly);
        m_socket = m_folder.filePath(QStringLiteral("socket"));
        m_server.setProgram(QStringLiteral("speech-dispatcher"));
        m_server.setArguments({QStringLiteral("-s"), QStringLiteral("-t"), QStringLiteral("0"), QStringLiteral("-C"),
                               m_folder.path(), QStringLiteral("-c"), QStringLiteral("unix_socket"), QStringLiteral("-S"),
                               m_socket, QStringLiteral("-P"), m_folder.filePath(QStringLiteral("pid")), QStringLiteral("-L"),
                               m_folder.path()});
        // What the server prints goes to its log beside its configuration.
        m_server.setProcessChannelMode(QProcess::MergedChannels);
        m_server.setStandardOutputFile(m_folder.filePath(QStringLiteral("server.out")));
        m_server.start();
        if (!m_server.waitForStarted(5000) || !QTest::qWaitFor([&] { return QFile::exists(m_socket); }, 10000))
            return false;
        const QByteArray address = "unix_socket:" + QFile::encodeName(m_socket);
        SPDConnectionAddress *where = spd_get_default_address(nullptr);
        if (where) {
            free(where->unix_socket_name);
            where->method = SPD_METHOD_UNIX_SOCKET;
            where->unix_socket_name = strdup(QFile::encodeName(m_socket).constData());
        }
        char *error = nullptr;
        m_connection = spd_open2("vocarim-tests", "main", nullptr, SPD_MODE_THREADED, where, 0, &error);
        free(error);
        if (where) {
            free(where->unix_socket_name);
            free(where);
        }
        return m_connection != nullptr;
    }
    ~PrivateDispatcher()
    {
        if (m_connection)
            spd_close(m_connection);
        m_server.terminate();
        if (!m_server.waitForFinished(5000))
            m_server.kill();
    }
    SPDConnection *connection() const { return m_connection; }
    // Starts a long Chinese text and waits until it is heard on `sink`.
    bool readingALongText(SinkRecorder &sink)
    {
        spd_set_language(m_connection, "zh");
        return spd_say(m_connection, SPD_MESSAGE, kLong) >= 0
               && QTest::qWaitFor([&] { return sink.voicedMs(0, sink.positionMs()) > 300; }, 10000);
    }
    // What the module wrote to its log.
    QByteArray moduleLog() const
    {
        QFile log(m_folder.filePath(QStringLiteral("vocarim.log")));
        return log.open(QIODevice::ReadOnly) ? log.readAll() : QByteArray();
    }
    // As `systemctl reload` or a changed configuration does: the modules start anew.
    void reload() { ::kill(pid_t(m_server.processId()), SIGHUP); }
    // The module processes this server runs.
    QList<int> modules() const
    {
        QList<int> pids;
        for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
            bool number = false;
            const int pid = entry.toInt(&number);
            if (!number)
                continue;
            QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
            QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(pid));
            if (!stat.open(QIODevice::ReadOnly) || !cmdline.open(QIODevice::ReadOnly))
                continue;
            const QList<QByteArray> fields = stat.readAll().split(')').value(1).trimmed().split(' ');
            if (cmdline.readAll().startsWith(QFile::encodeName(kModule)) && fields.value(1).toLongLong() == m_server.processId())
                pids.append(pid);
        }
        return pids;
    }

private:
    QTemporaryDir m_folder;
    QString m_socket;
    QProcess m_server;
    SPDConnection *m_connection = nullptr;
};


} // namespace

class DispatcherModuleTest : public QObject
{
    Q_OBJECT

private slots:
    // Started, given its audio settings and a language, the module lists its voices
    // with their languages and speaks a message, telling its marks in their order.
    void answersAsTheServerExpects()
    {
        if (!SinkRecorder::available())
            QSKIP("needs the test session's sound daemon");
        ModuleProcess module;
        module.send("INIT\n");
        QCOMPARE(module.until("299 "), (QList<QByteArray>{"299-Vocarim: initialized successfully.", "299 OK LOADED SUCCESSFULLY"}));
        module.send("AUDIO\naudio_output_method=pulse\n.\n");
        QCOMPARE(module.until("203 ").last(), QByteArray("203 OK AUDIO INITIALIZED"));
        module.send("LIST VOICES\n");
        const QList<QByteArray> voices = module.until("200 OK");
        // The Mandarin voice the program starts with comes first: the recorded one where
        // it is installed, else espeak-ng's.
        const QByteArray first = QFile::exists(QStringLiteral("/usr/share/mbrola/cn1/cn1"))
                                     ? QByteArray("200-Chinese (Mandarin, cn1, female)\tzh\tnone")
                                     : QByteArray("200-Chinese (Mandarin, latin as English)\tzh\tnone");
        QCOMPARE(voices.first(), first);
        QVERIFY(voices.contains("200-Chinese (Mandarin, latin as English)\tzh\tnone"));
        QVERIFY(voices.contains("200-Flite RMS (English, US, male)\ten-US\tnone"));
        module.send("SET\nlanguage=zh\nrate=0\nvolume=100\n.\n");
        QCOMPARE(module.until("203 OK SETTINGS").size(), 2);
        module.send("SPEAK\n<speak>今天<mark name=\"one\"/>气温-5℃，<mark name=\"two\"/>我用iPhone打电话。<mark name=\"end\"/></speak>\n.\n");
        QCOMPARE(module.until("702 "), (QList<QByteArray>{"202 OK RECEIVING MESSAGE", "200 OK SPEAKING", "701 BEGIN",
                                                         "700-one", "700 INDEX MARK", "700-two", "700 INDEX MARK",
                                                         "700-end", "700 INDEX MARK", "702 END"}));
        module.send("QUIT\n");
        QCOMPARE(module.until("210 ").last(), QByteArray("210 OK QUIT"));
        QVERIFY(module.process().waitForFinished(5000));
        QCOMPARE(module.process().exitCode(), 0);
    }

    // What the server may send that cannot be spoken or set gets an answer that says
    // so, and the module goes on answering.
    void badInputGetsAClearAnswer_data()
    {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QByteArray>("answer");
        QTest::newRow("empty text") << QByteArray("SPEAK\n\n.\n") << QByteArray("702 END");
        QTest::newRow("empty message") << QByteArray("SPEAK\n<speak></speak>\n.\n") << QByteArray("702 END");
        QTest::newRow("invalid UTF-8") << QByteArray("SPEAK\n\xff\xfe\xc3(\n.\n") << QByteArray("305 ERROR NOT VALID UTF-8");
        QTest::newRow("SSML that does not parse") << QByteArray("SPEAK\n<speak>你好<mark name=\"a\"></speak>\n.\n")
                                                  << QByteArray("306 ERROR NOT VALID SSML");
        QTest::newRow("unknown voice") << QByteArray("SET\nsynthesis_voice=No Such Voice\n.\n")
                                       << QByteArray("303 ERROR INVALID PARAMETER OR VALUE");
        QTest::newRow("unknown language") << QByteArray("SET\nlanguage=xx-none\n.\n")
                                          << QByteArray("303 ERROR INVALID PARAMETER OR VALUE");
        QTest::newRow("rate out of range") << QByteArray("SET\nrate=500\n.\n") << QByteArray("303 ERROR INVALID PARAMETER OR VALUE");
        QTest::newRow("unknown command") << QByteArray("HELLO\n") << QByteArray("300 ERROR UNKNOWN COMMAND");
        // Past the module's limits: a message of more than 4 MiB, an element with more
        // attributes than any SSML element has (which the XML reader takes seconds on).
        const QByteArray line = QByteArray(kLong) + '\n';
        QTest::newRow("a message beyond the largest")
            << "SPEAK\n" + line.repeated(int(speech::OutputModule::kLargestMessage / line.size()) + 1) + ".\n"
            << QByteArray("301 ERROR CANT SPEAK");
        QByteArray attributes;
        for (int i = 0; i < 100000; ++i)
            attributes += " a" + QByteArray::number(i) + "=\"\"";
        QTest::newRow("an element of 100,000 attributes") << "SPEAK\n<speak>你好<mark" + attributes + "/></speak>\n.\n"
                                                           << QByteArray("306 ERROR NOT VALID SSML");
    }
    void badInputGetsAClearAnswer()
    {
        if (!SinkRecorder::available())
            QSKIP("needs the test session's sound daemon");
        QFETCH(QByteArray, input);
        QFETCH(QByteArray, answer);
        ModuleProcess module;
        module.send("INIT\n");
        QVERIFY(!module.until("299 ").isEmpty());
        module.send(input);
        QCOMPARE(module.until(answer.left(4)).last(), answer);
        module.send("LIST VOICES\n");
        QVERIFY(!module.until("200 OK VOICE LIST SENT").isEmpty());
    }

    // A mark's name is the client's text (a web page's): whatever it holds, it is told
    // on its line, and no event can be forged with it.
    void markNamesCannotForgeEvents()
    {
        if (!SinkRecorder::available())
            QSKIP("needs the test session's sound daemon");
        ModuleProcess module;
        module.send("INIT\n");
        QVERIFY(!module.until("299 ").isEmpty());
        module.send("SPEAK\n<speak>你好<mark name=\"x&#10;702 END&#13;&#10;299 OK\"/>世界</speak>\n.\n");
        QCOMPARE(module.until("702 "), (QList<QByteArray>{"202 OK RECEIVING MESSAGE", "200 OK SPEAKING", "701 BEGIN",
                                                         "700-x 702 END  299 OK", "700 INDEX MARK", "702 END"}));
    }

    // A megabyte of text starts to be heard and stops at once; the module then quits.
    void aMegabyteStartsAndStops()
    {
        if (!SinkRecorder::available())
            QSKIP("needs the test session's sound daemon");
        ModuleProcess module;
        module.send("INIT\n");
        QVERIFY(!module.until("299 ").isEmpty());
        QByteArray text;
        while (text.size() < 1024 * 1024)
            text += QByteArray(kLong) + '\n';
        SinkRecorder sink;
        QVERIFY(sink.start());
        module.send("SPEAK\n" + text + ".\n");
        QCOMPARE(module.until("701 ").mid(1), (QList<QByteArray>{"200 OK SPEAKING", "701 BEGIN"}));
        QVERIFY(QTest::qWaitFor([&] { return sink.voicedMs(0, sink.positionMs()) > 300; }, 10000));
        module.send("STOP\n");
        QCOMPARE(module.until("703 ").last(), QByteArray("703 STOP"));
        module.send("QUIT\n");
        QVERIFY(!module.until("210 ").isEmpty());
        QVERIFY(module.process().waitForFinished(5000));
    }

    void keysAndCharactersAreNamed_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("chinese");
        QTest::addColumn<QString>("said");
        QTest::newRow("space in Chinese") << "space" << true << QStringLiteral("空格");
        QTest::newRow("space in English") << "space" << false << "space";
        QTest::newRow("enter") << "enter" << true << QStringLiteral("回车");
        QTest::newRow("with a modifier") << "shift_a" << true << QStringLiteral("上档 a");
        QTest::newRow("a full stop") << QStringLiteral("。") << true << QStringLiteral("句号");
        QTest::newRow("a character said as it is") << QStringLiteral("好") << true << QStringLiteral("好");
        QTest::newRow("a letter") << "x" << false << "x";
    }
    void keysAndCharactersAreNamed()
    {
        QFETCH(QString, key);
        QFETCH(bool, chinese);
        QFETCH(QString, said);
        QCOMPARE(speech::OutputModule::nameOfKey(key, chinese), said);
    }

    // The client's punctuation mode: the marks it asks for are said by name.
    void punctuationIsSaidAsAsked_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<bool>("chinese");
        QTest::addColumn<QString>("said");
        const QString text = QStringLiteral("你好，我在@家。");
        QTest::newRow("none") << "none" << true << text;
        QTest::newRow("some: signs") << "some" << true << QStringLiteral("你好，我在 艾特 家。");
        QTest::newRow("most: all but a sentence's") << "most" << true << QStringLiteral("你好，我在 艾特 家。");
        QTest::newRow("all") << "all" << true << QStringLiteral("你好 逗号 我在 艾特 家 句号 ");
        QTest::newRow("all, in English") << "all" << false << QStringLiteral("你好 comma 我在 at 家 full stop ");
    }
    void punctuationIsSaidAsAsked()
    {
        QFETCH(QString, mode);
        QFETCH(bool, chinese);
        QFETCH(QString, said);
        const QString text = QStringLiteral("你好，我在@家。");
        QList<qsizetype> places;
        QCOMPARE(speech::OutputModule::withPunctuationSaid(text, mode, chinese, &places), said);
        // Every character keeps a place, so that a mark after it moves with it.
        QCOMPARE(places.size(), text.size() + 1);
        QCOMPARE(said.mid(places[text.indexOf(u'家')], 1), QStringLiteral("家"));
    }

    // Through Speech Dispatcher: the voices with their languages; Chinese heard; the
    // rate, the volume and the pitch change what is heard.
    void throughSpeechDispatcher()
    {
        if (!SinkRecorder::available())
            QSKIP("needs the test session's sound daemon");
        PrivateDispatcher dispatcher;
        QVERIFY(dispatcher.start());
        SPDConnection *client = dispatcher.connection();

        SPDVoice **voices = spd_list_synthesis_voices(client);
        QVERIFY(voices);
        QStringList listed;
        for (int i = 0; voices[i]; ++i)
            listed.append(QString::fromUtf8(voices[i]->name) + u'|' + QString::fromUtf8(voices[i]->language));
        free_spd_voices(voices);
        QVERIFY2(listed.contains(QStringLiteral("Chinese (Mandarin, latin as English)|zh")), qPrintable(listed.join(u',')));

        auto heard = [&](int rate, int volume, int *peak, int pitch = 0, double *pitchHz = nullptr) {
            SinkRecorder sink;
            if (!sink.start())
                return qint64(-1);
            spd_set_language(client, "zh");
            spd_set_voice_rate(client, rate);
            spd_set_volume(client, volume);
            spd_set_voice_pitch(client, pitch);
            const qint64 from = sink.positionMs();
            if (spd_say(client, SPD_MESSAGE, kChinese) < 0)
                return qint64(-1);
            if (!QTest::qWaitFor([&] { return sink.voicedMs(from, sink.positionMs()) > 0; }, 10000))
                return qint64(-1);
            if (!QTest::qWaitFor([&] { // the end: a second of silence
                    const qint64 now = sink.positionMs();
                    return now - sink.lastVoicedMs(from, now) > 1000;
                }, 20000))
                return qint64(-1);
            const qint64 first = sink.firstVoicedMs(from, sink.positionMs());
            const qint64 last = sink.lastVoicedMs(from, sink.positionMs());
            *peak = sink.peak(first, last);
            if (pitchHz) {
                const QByteArray pcm = sink.audio(first, last);
                *pitchHz = medianPitchHz(reinterpret_cast<const int16_t *>(pcm.constData()), std::size_t(pcm.size() / 2),
                                         sink.rate());
            }
            return first < 0 ? qint64(-1) : last - first;
        };
        int normalPeak = 0, fastPeak = 0, quietPeak = 0;
        const qint64 normal = heard(0, 100, &normalPeak);
        const qint64 fast = heard(60, 100, &fastPeak);
        const qint64 quiet = heard(0, -60, &quietPeak);
        qInfo("heard for %lld ms at rate 0, %lld ms at rate 60; peaks %d at full volume, %d at -60",
              normal, fast, normalPeak, quietPeak);
        QVERIFY(normal > 2000);
        // What was read is what vocarim-pinyin prints for the text.
        static const speech::MandarinReader &reader = speech::MandarinReader::shared();
        const QByteArray expected = "vocarim: reading: " + speech::MandarinReader::spoken(reader.read(QString::fromUtf8(kChinese))).toUtf8();
        QVERIFY2(dispatcher.moduleLog().contains(expected), dispatcher.moduleLog().right(2000).constData());
        QVERIFY(fast > 0 && fast < normal * 8 / 10);
        QVERIFY(quiet > 0 && quietPeak < normalPeak * 6 / 10);
        // The pitch moves the voice: lower at -60, higher at 60.
        int ignored = 0;
        double low = 0, high = 0;
        heard(0, 100, &ignored, -60, &low);
        heard(0, 100, &ignored, 60, &high);
        spd_set_voice_pitch(client, 0);
        qInfo("pitch %.0f Hz at -60, %.0f Hz at 60", low, high);
        QVERIFY(low > 0 && high > low * 1.2);

        // English goes to the clearest English voice, and is heard too.
        SinkRecorder sink;
        QVERIFY(sink.start());
        spd_set_volume(client, 100);
        spd_set_voice_rate(client, 0);
        spd_set_language(client, "en");
        QVERIFY(spd_say(client, SPD_MESSAGE, "The weather is fine today.") >= 0);
        QVERIFY(QTest::qWaitFor([&] { return sink.voicedMs(0, sink.positionMs()) > 500; }, 10000));
    }

    // A screen reader stops speech at every key: the sound stops within 50 ms of the
    // client's cancel, and a burst of short messages each cancelled at once leaves
    // neither sound nor a second module behind.
    void stopIsHeardAtOnce()
    {
        if (!SinkRecorder::available())
            QSKIP("needs the test session's sound daemon");
        PrivateDispatcher dispatcher;
        QVERIFY(dispatcher.start());
        SPDConnection *client = dispatcher.connection();
        SinkRecorder sink;
        QVERIFY(sink.start());
        QVERIFY(dispatcher.readingALongText(sink));
        const qint64 atNs = SinkRecorder::nowNs();
        spd_cancel(client);
        QTest::qWait(500);
        const qint64 at = sink.msAt(atNs);
        const qint64 lastSound = sink.lastVoicedMs(at - 100, sink.positionMs());
        qInfo("sound until %lld ms after the cancel", lastSound - at);
        QVERIFY2(lastSound - at <= 50 + SinkRecorder::kFrameMs, qPrintable(QString::number(lastSound - at)));

        for (int i = 0; i < 100; ++i) {
            spd_say(client, SPD_TEXT, i % 2 ? "你好" : "下一行");
            spd_cancel(client);
        }
        QTest::qWait(1000);
        const qint64 now = sink.positionMs();
        QCOMPARE(sink.voicedMs(now - 500, now), qint64(0));
        QCOMPARE(dispatcher.modules().size(), 1);
    }

    // The module killed in the middle of a text: the text ends, nothing is left
    // playing, and once Speech Dispatcher reloads (it starts modules anew then; it
    // does not by itself), the next message is heard.
    void aKilledModuleSpeaksAgainAfterAReload()
    {
        if (!SinkRecorder::available())
            QSKIP("needs the test session's sound daemon");
        PrivateDispatcher dispatcher;
        QVERIFY(dispatcher.start());
        SPDConnection *client = dispatcher.connection();
        SinkRecorder sink;
        QVERIFY(sink.start());
        QVERIFY(dispatcher.readingALongText(sink));
        const QList<int> modules = dispatcher.modules();
        QCOMPARE(modules.size(), 1);
        ::kill(modules.first(), SIGKILL);
        QTest::qWait(600);
        const qint64 killed = sink.positionMs();
        QCOMPARE(sink.voicedMs(killed - 300, killed), qint64(0)); // its sound went with it
        dispatcher.reload();
        QVERIFY(QTest::qWaitFor([&] { return dispatcher.modules().size() == 1 && dispatcher.modules() != modules; }, 10000));
        const qint64 from = sink.positionMs();
        bool spoken = false;
        for (int attempt = 0; attempt < 3 && !spoken; ++attempt) {
            spd_say(client, SPD_MESSAGE, "你好，我又回来了。");
            spoken = QTest::qWaitFor([&] { return sink.voicedMs(from, sink.positionMs()) > 300; }, 5000);
        }
        QVERIFY(spoken);
    }
};

QTEST_GUILESS_MAIN(DispatcherModuleTest)
#include "tst_dispatcher_module.moc"

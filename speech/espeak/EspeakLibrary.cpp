#include "speech/espeak/EspeakLibrary.h"

#include "speech/espeak/EspeakMessages.h"
#include "speech/espeak/MessageSocket.h"

#include <QDataStream>
#include <QIODevice>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <chrono>
#include <thread>

#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace speech {

namespace {

// The plain text with every dot and apostrophe as a space, character for character:
// what is said again after the library failed on a text.
QString espeakSafeText(const QString &text)
{
    QString safe = espeakPlainText(text);
    static const QStringView marks = u".'\u2018\u2019\u02bc\u2024\uff0e\uff07";
    for (QChar &c : safe)
        if (marks.contains(c))
            c = QLatin1Char(' ');
    return safe;
}

// The espeak-ng process's program: beside the running program (the build, and the
// export program in libexec), where it is installed, then in the build folder.
QByteArray helperPath()
{
    const QString self = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalPath();
    const QStringList folders{self, self + QStringLiteral("/../libexec/vocarim"),
                              self + QStringLiteral("/../../libexec/vocarim"),
                              QStringLiteral(VOCARIM_INSTALLED_HELPER_DIR), QStringLiteral(VOCARIM_BINARY_DIR)};
    for (const QString &folder : folders) {
        const QString path = QDir::cleanPath(folder + QStringLiteral("/vocarim-espeak"));
        if (QFileInfo(path).isExecutable())
            return QFile::encodeName(path);
    }
    return QByteArray();
}

} // namespace

// What one synthesis hands on, and how far it came.
struct EspeakLibrary::Attempt {
    WordPacedSink *paced = nullptr;
    QStringList *phonemes = nullptr;
    const QList<qsizetype> *characterAt = nullptr; // UTF-16 index of each character of the text
    qsizetype firstCharacter = 0; // the character of the whole text where this attempt's text starts
    qsizetype saidUpTo = 0;       // the character after the last word told
    bool tellsWords = false;      // the caller wants to be told of the words
    bool stopped = false;         // the sink asked to stop
};

EspeakLibrary &EspeakLibrary::instance()
{
    static EspeakLibrary library;
    return library;
}

EspeakLibrary::EspeakLibrary()
{
    std::lock_guard guard(m_lock);
    start();
}

EspeakLibrary::~EspeakLibrary()
{
    std::lock_guard guard(m_lock);
    stop();
}

bool EspeakLibrary::start()
{
    if (m_pid > 0)
        return true;
    static const QByteArray program = helperPath();
    if (program.isEmpty()) {
        std::fputs("vocarim: vocarim-espeak was not found; espeak-ng's voices are not available\n", stderr);
        return false;
    }
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0)
        return false;
    // The process reads and writes its socket as standard input; its standard output
    // is the program's standard error, so that nothing it prints can reach a protocol
    // on the program's standard output.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pair[1], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, STDERR_FILENO, STDOUT_FILENO);
    char *const argv[] = {const_cast<char *>(program.constData()), nullptr};
    pid_t pid = 0;
    const int spawned = ::posix_spawn(&pid, program.constData(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pair[1]);
    if (spawned != 0) {
        ::close(pair[0]);
        return false;
    }
    m_pid = pid;
    m_socket.reset(pair[0]);
    const QByteArray hello = answer();
    QDataStream in(hello);
    quint8 kind = 0;
    qint32 rate = 0;
    quint32 count = 0;
    in >> kind >> rate >> count;
    if (kind != quint8(EspeakMessage::Hello) || in.status() != QDataStream::Ok) {
        stop();
        return false;
    }
    if (m_voices.isEmpty()) { // the first start: later ones find the same voices
        for (quint32 i = 0; i < count && in.status() == QDataStream::Ok; ++i) {
            Voice voice;
            in >> voice.name >> voice.identifier >> voice.language;
            m_voices.append(voice);
        }
        m_sampleRate = in.status() == QDataStream::Ok ? rate : 0;
    }
    if (rate <= 0) { // no library or no data: the process has ended already
        stop();
        return false;
    }
    return true;
}

void EspeakLibrary::stop()
{
    if (m_socket.fd() >= 0)
        ::close(m_socket.fd()); // a process that is well ends when its socket closes
    m_socket.reset(-1);
    if (m_pid <= 0)
        return;
    for (int waited = 0; waited < 100; ++waited) {
        const pid_t ended = ::waitpid(m_pid, nullptr, WNOHANG);
        if (ended == m_pid || (ended < 0 && errno != EINTR)) {
            m_pid = 0;
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::kill(m_pid, SIGKILL);
    ::waitpid(m_pid, nullptr, 0);
    m_pid = 0;
}

void EspeakLibrary::abandon()
{
    if (m_pid > 0)
        ::kill(m_pid, SIGKILL);
    stop();
}

QByteArray EspeakLibrary::answer()
{
    QByteArray reply;
    if (m_socket.receive(reply, kAnswerMs) && !reply.isEmpty())
        return reply;
    abandon(); // gone already, or hung
    return QByteArray();
}

QByteArray EspeakLibrary::ask(const QByteArray &request)
{
    if (!start())
        return QByteArray();
    if (!m_socket.send(request)) {
        abandon();
        return QByteArray();
    }
    return answer();
}

bool EspeakLibrary::synthesizeOnce(const QByteArray &request, Attempt &attempt)
{
    for (QByteArray reply = ask(request); !reply.isEmpty(); reply = answer()) {
        QDataStream in(reply);
        quint8 kind = 0;
        in >> kind;
        if (kind == quint8(EspeakMessage::Done)) {
            bool done = false;
            in >> done;
            return done;
        }
        if (kind != quint8(EspeakMessage::Sound))
            break;
        quint32 words = 0;
        in >> words;
        const QList<qsizetype> &at = *attempt.characterAt;
        for (quint32 w = 0; w < words && in.status() == QDataStream::Ok; ++w) {
            qint64 sample = 0;
            qint32 position = 0, length = 0;
            in >> sample >> position >> length;
            // Positions count characters from 1; the sample counts from the start of
            // the text.
            const qsizetype first = std::clamp<qsizetype>(attempt.firstCharacter + position - 1, 0, at.size() - 1);
            const qsizetype last = std::clamp<qsizetype>(first + std::max(length, 1), 0, at.size() - 1);
            if (attempt.tellsWords)
                attempt.paced->addWord(sample, at[first], at[last] - at[first]);
            attempt.saidUpTo = std::max(attempt.saidUpTo, last);
        }
        QStringList phonemes;
        QByteArray pcm;
        in >> phonemes >> pcm;
        if (in.status() != QDataStream::Ok)
            break;
        if (attempt.stopped) // what was made before the process heard the stop
            continue;
        if (attempt.phonemes)
            *attempt.phonemes += phonemes;
        if (!pcm.isEmpty()
            && !attempt.paced->hand(reinterpret_cast<const int16_t *>(pcm.constData()),
                                    pcm.size() / qsizetype(sizeof(int16_t)))) {
            attempt.stopped = true;
            if (!m_socket.send(espeakMessage(EspeakMessage::Stop)))
                break;
        }
    }
    abandon(); // gone, hung, or an answer out of turn: start afresh
    return false;
}

bool EspeakLibrary::synthesize(const QString &voiceName, int wordsPerMinute, const QString &text,
                               const PcmSink &sink, bool endPause, QStringList *phonemes, const WordSink &words,
                               int pitch)
{
    if (m_sampleRate <= 0)
        return false;
    // espeak-ng counts characters; a character beyond the first plane takes two here.
    QList<qsizetype> characterAt;
    characterAt.reserve(text.size() + 1);
    for (qsizetype i = 0; i < text.size(); ++i)
        if (!text[i].isLowSurrogate() || i == 0 || !text[i - 1].isHighSurrogate())
            characterAt.append(i);
    characterAt.append(text.size());

    std::lock_guard guard(m_lock);
    Attempt attempt;
    attempt.phonemes = phonemes;
    attempt.characterAt = &characterAt;
    attempt.tellsWords = bool(words);
    for (int tries = 0; tries < 2; ++tries) {
        // Again after a failure: from the word after the last one told, read safely.
        const qsizetype from = characterAt[attempt.saidUpTo];
        const QString said = tries == 0 ? espeakPlainText(text) : espeakSafeText(text.mid(from));
        if (tries > 0)
            std::fprintf(stderr, "vocarim: espeak-ng failed on a text; going on from its character %lld, "
                                 "with dots and apostrophes read as spaces\n", qlonglong(attempt.saidUpTo));
        QByteArray request = espeakMessage(EspeakMessage::Synthesize);
        {
            QDataStream out(&request, QIODevice::WriteOnly | QIODevice::Append);
            out << voiceName << qint32(wordsPerMinute) << qint32(pitch) << endPause << (phonemes != nullptr)
                << said.toUtf8();
        }
        WordPacedSink paced(sink, words);
        attempt.paced = &paced;
        attempt.firstCharacter = attempt.saidUpTo;
        if (synthesizeOnce(request, attempt))
            return true;
        if (attempt.stopped || m_pid > 0) // asked to stop, or a text the library refused
            return attempt.stopped;
    }
    return false;
}

QString EspeakLibrary::ipaPhonemes(const QString &voiceName, const QString &text)
{
    if (m_sampleRate <= 0)
        return QString();
    std::lock_guard guard(m_lock);
    for (const QString &said : {espeakPlainText(text), espeakSafeText(text)}) {
        QByteArray request = espeakMessage(EspeakMessage::Phonemize);
        {
            QDataStream out(&request, QIODevice::WriteOnly | QIODevice::Append);
            out << voiceName << said.toUtf8();
        }
        const QByteArray reply = ask(request);
        if (reply.isEmpty())
            continue; // the process failed on it: once more, safely
        QDataStream in(reply);
        quint8 kind = 0;
        QString ipa;
        in >> kind >> ipa;
        return kind == quint8(EspeakMessage::Phonemes) ? ipa : QString();
    }
    return QString();
}

QString espeakPlainText(const QString &text)
{
    QString plain = text;
    for (QChar &c : plain) {
        const char16_t u = c.unicode();
        if ((u < 0x20 && u != u'\n' && u != u'\t') || u == 0x7f)
            c = QLatin1Char(' ');
    }
    return plain;
}

} // namespace speech

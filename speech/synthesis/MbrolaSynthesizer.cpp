#include "speech/synthesis/MbrolaSynthesizer.h"

#include "speech/mandarin/MandarinPieces.h"
#include "speech/mbrola/MandarinProsody.h"
#include "speech/mbrola/MbrolaProcess.h"

#include <QFileInfo>
#include <QStandardPaths>
#include <QtGlobal>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace speech {

MbrolaSynthesizer::MbrolaSynthesizer(EnglishVoice english, const QString &voices, const QString &program)
    : m_english(std::move(english))
{
    QString folder = voices;
    if (folder.isEmpty())
        folder = qEnvironmentVariable("VOCARIM_MBROLA_VOICES", QStringLiteral("/usr/share/mbrola"));
    const QString database = folder + QStringLiteral("/cn1/cn1");
    if (QFileInfo(database).isReadable())
        m_database = database;
    m_program = program.isEmpty() ? QStandardPaths::findExecutable(QStringLiteral("mbrola")) : program;
}

MbrolaSynthesizer::~MbrolaSynthesizer()
{
    // The texts being prepared are waited for (the futures' destructors wait); their
    // threads read nothing of this object.
}

QList<VoiceInfo> MbrolaSynthesizer::voices() const
{
    if (!isAvailable())
        return {};
    return {{QStringLiteral("cn1"), QString::fromLatin1(kVoiceName), QStringLiteral("cmn"), 0}};
}

std::unique_ptr<MbrolaProcess> MbrolaSynthesizer::takeProcess()
{
    std::unique_ptr<MbrolaProcess> process;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        process = std::move(m_ready);
    }
    if (!process)
        process = MbrolaProcess::start(m_program, m_database);
    std::unique_ptr<MbrolaProcess> next = MbrolaProcess::start(m_program, m_database);
    std::lock_guard<std::mutex> lock(m_lock);
    if (!m_ready)
        m_ready = std::move(next);
    m_running = process ? process->pid() : -1;
    return process;
}

pid_t MbrolaSynthesizer::runningPid() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_running;
}

QByteArray MbrolaSynthesizer::pho(const QString &text, int rate) const
{
    QByteArray all;
    for (const Planned &piece : planPieces(text, rate, 0))
        all += piece.pho; // none for an English piece
    return all;
}

QList<MbrolaSynthesizer::Planned> MbrolaSynthesizer::planPieces(const QString &text, int rate, int pitch)
{
    // A pitch moves the voice's whole range; the tones keep their shapes within it.
    ProsodyTable table = ProsodyTable::standard();
    table.bottomHz *= pitchFactor(pitch);
    table.topHz *= pitchFactor(pitch);
    QList<Planned> pieces;
    for (MandarinPiece &piece : mandarinPieces(text)) {
        MandarinProsody plan = piece.english ? MandarinProsody{} : MandarinProsody::plan(piece.tokens, text, rate, table);
        QByteArray pho = piece.english ? QByteArray() : plan.pho();
        pieces.append({std::move(piece), std::move(plan), std::move(pho)});
    }
    return pieces;
}

void MbrolaSynthesizer::prepare(const QString &voiceId, int rate, int pitch, const QString &text)
{
    if (!isAvailable() || voiceId != u"cn1")
        return;
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_prepared.size() >= 2)
        m_prepared.pop_front(); // waits for its thread
    m_prepared.push_back({text, rate, pitch, std::async(std::launch::async, planPieces, text, rate, pitch)});
}

void MbrolaSynthesizer::dropPrepared()
{
    std::list<Prepared> prepared;
    std::unique_ptr<MbrolaProcess> ready;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        prepared.swap(m_prepared);
        ready = std::move(m_readyForFile.process);
    }
    // Their threads are waited for, the process is ended, outside the lock.
}

QList<MbrolaSynthesizer::Planned> MbrolaSynthesizer::piecesOf(const QString &text, int rate, int pitch)
{
    {
        std::lock_guard<std::mutex> lock(m_lock);
        for (auto it = m_prepared.begin(); it != m_prepared.end(); ++it)
            if (it->text == text && it->rate == rate && it->pitch == pitch) {
                QList<Planned> pieces = it->pieces.get();
                m_prepared.erase(m_prepared.begin(), std::next(it)); // and those passed over
                return pieces;
            }
    }
    return planPieces(text, rate, pitch);
}

qint64 MbrolaSynthesizer::synthesizeIntoFile(const QString &voiceId, int rate, double gain, const QString &text,
                                            int file)
{
    if (!isAvailable() || voiceId != u"cn1")
        return -1;
    const QList<Planned> pieces = piecesOf(text, rate, 0);
    qint64 expected = 0; // bytes, as planned
    for (const Planned &piece : pieces) {
        if (piece.piece.english)
            return kCannotWriteFiles; // its English is said by another voice, through us
        expected += qint64(piece.plan.totalMs()) * kSampleRate / 1000 * 2;
    }
    const off_t start = ::lseek(file, 0, SEEK_CUR);
    struct stat where {};
    if (start < 0 || (::fcntl(file, F_GETFL) & O_APPEND) || ::fstat(file, &where) != 0)
        return kCannotWriteFiles;
    // mbrola's lengths round each sound to its own samples: a little more or less than
    // planned may come.
    const qint64 slack = expected / 100;
    const qint64 room = expected + slack + 65536;
    if (::fallocate(file, 0, start, room) != 0)
        return errno == EOPNOTSUPP || errno == ENOSYS || errno == EINVAL || errno == ENODEV ? kCannotWriteFiles : -1;
    // Each process is started while the one before it speaks (and the first of the
    // next text, when one is prepared), so that its start and the loading of its
    // database cost no time; it writes nothing before it is given its text. A process
    // started for a file is taken only for that very file and volume.
    const auto readyFor = [&] {
        std::lock_guard<std::mutex> lock(m_lock);
        std::unique_ptr<MbrolaProcess> ready = std::move(m_readyForFile.process);
        const bool same = m_readyForFile.device == where.st_dev && m_readyForFile.inode == where.st_ino
                          && m_readyForFile.gain == gain;
        return same ? std::move(ready) : nullptr;
    };
    bool said = true;
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        const Planned &piece = pieces[i];
        std::unique_ptr<MbrolaProcess> process = readyFor();
        if (!process)
            process = MbrolaProcess::start(m_program, m_database, file, gain);
        bool more = i + 1 < pieces.size();
        if (!more) {
            std::lock_guard<std::mutex> lock(m_lock);
            more = !m_prepared.empty();
        }
        if (more) {
            std::unique_ptr<MbrolaProcess> next = MbrolaProcess::start(m_program, m_database, file, gain);
            std::lock_guard<std::mutex> lock(m_lock);
            m_readyForFile = {std::move(next), where.st_dev, where.st_ino, gain};
        }
        const MbrolaProcess::Result result = process ? process->run(piece.pho, {}) : MbrolaProcess::Result::Failed;
        if (result != MbrolaProcess::Result::Finished) {
            if (process)
                qWarning("mbrola ended before the text was said: %s", process->messages().trimmed().constData());
            said = false;
            break;
        }
    }
    // What mbrola wrote ends where the file's offset now is; the room left over goes.
    const off_t end = ::lseek(file, 0, SEEK_CUR);
    if (end < start || ::ftruncate(file, end) != 0 || !said)
        return -1;
    const qint64 written = end - start;
    if (written > room || written < expected - slack - 4096)
        return -1; // mbrola does not say when a write fails: a short file is a failure
    return written;
}

bool MbrolaSynthesizer::synthesize(const QString &voiceId, int rate, int pitch, const QString &text,
                                   const PcmSink &sink, const WordSink &words)
{
    if (!isAvailable() || voiceId != u"cn1")
        return false;
    const QList<Planned> pieces = piecesOf(text, rate, pitch);
    bool stopped = false;
    const PcmSink watched = [&](const int16_t *samples, std::size_t count) {
        stopped = stopped || !sink(samples, count);
        return !stopped;
    };
    const WordSink none;
    for (const Planned &planned : std::as_const(pieces)) {
        const MandarinPiece &piece = planned.piece;
        if (stopped)
            break;
        if (piece.english) {
            const English english = m_english ? m_english() : English{};
            if (!english.synthesizer || english.synthesizer->sampleRate(english.voiceId) != kSampleRate)
                continue; // no English voice to say it in: the Chinese goes on
            QList<MandarinPiece::Word> placed;
            const QString line = piece.line(&placed);
            // espeak-ng may cut a word in two (iPhone): each word is told once.
            const MandarinPiece::Word *told = nullptr;
            const WordSink mapped = [&](qsizetype at, qsizetype) {
                const MandarinPiece::Word *word = MandarinPiece::wordAt(placed, at);
                if (word && word != told)
                    words(word->sourceStart, word->sourceEnd - word->sourceStart);
                told = word;
            };
            if (!english.synthesizer->synthesize(english.voiceId, rate, pitch, line, watched, words ? mapped : none))
                return false;
            continue;
        }
        const MandarinProsody &plan = planned.plan;
        std::unique_ptr<MbrolaProcess> process = takeProcess();
        if (!process)
            return false;
        WordPacedSink paced(watched, words);
        if (words)
            for (const MandarinProsody::WordStart &word : plan.words)
                paced.addWord(qint64(word.ms) * kSampleRate / 1000, word.sourceStart,
                              word.sourceEnd - word.sourceStart);
        const PcmSink hand = [&](const int16_t *samples, std::size_t count) {
            return paced.hand(samples, qint64(count));
        };
        const MbrolaProcess::Result result = process->run(planned.pho, hand);
        {
            std::lock_guard<std::mutex> lock(m_lock);
            m_running = -1;
        }
        if (result == MbrolaProcess::Result::Failed) {
            qWarning("mbrola ended before the text was said: %s", process->messages().trimmed().constData());
            return false;
        }
    }
    return true;
}

} // namespace speech

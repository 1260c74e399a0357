#include "speech/synthesis/MbrolaSynthesizer.h"

#include "speech/mandarin/MandarinPieces.h"
#include "speech/mbrola/MandarinProsody.h"
#include "speech/mbrola/MbrolaProcess.h"

#include <QFileInfo>
#include <QStandardPaths>
#include <QtGlobal>

#include <cerrno>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/sendfile.h>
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
    m_prepared.push_back({text, rate, pitch, std::async(std::launch::async, planPieces, text, rate, pitch).share()});
}

void MbrolaSynthesizer::dropPrepared()
{
    std::list<Prepared> prepared;
    std::list<std::unique_ptr<Ahead>> ahead;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        prepared.swap(m_prepared);
        ahead.swap(m_ahead);
    }
    // Their threads are cancelled and waited for outside the lock.
}

QList<MbrolaSynthesizer::Planned> MbrolaSynthesizer::piecesOf(const QString &text, int rate, int pitch)
{
    std::list<Prepared> taken;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        if (takePrepared(m_prepared, taken, [&](const Prepared &p) {
                return p.text == text && p.rate == rate && p.pitch == pitch;
            }))
            return taken.back().pieces.get();
    }
    return planPieces(text, rate, pitch);
}

namespace {

// The bytes of samples a text's pieces are planned to take, or -1 when one of them is
// English, which another voice says through us.
qint64 plannedBytes(const auto &pieces)
{
    qint64 bytes = 0;
    for (const auto &piece : pieces) {
        if (piece.piece.english)
            return -1;
        bytes += qint64(piece.plan.totalMs()) * MbrolaSynthesizer::kSampleRate / 1000 * 2;
    }
    return bytes;
}

// mbrola's lengths round each sound to its own samples: a little more or less than
// planned may come.
qint64 slackOf(qint64 expected)
{
    return expected / 100;
}

// Whether what mbrola wrote is what was planned: it does not say when a write fails, so
// a short file is a failure.
bool writtenAsPlanned(qint64 written, qint64 expected)
{
    return written >= expected - slackOf(expected) - 4096 && written <= expected + slackOf(expected) + 65536;
}

// Takes the room for `bytes` from `offset` on; false with errno set when there is none.
bool takeRoom(int file, off_t offset, qint64 bytes)
{
    return ::fallocate(file, 0, offset, bytes + slackOf(bytes) + 65536) == 0;
}

bool cannotTakeRoom()
{
    return errno == EOPNOTSUPP || errno == ENOSYS || errno == EINVAL || errno == ENODEV;
}

} // namespace

// A text rendered ahead: its own mbrola writes it into memory while the text before it
// is written into the file, so that an export keeps two processes busy. The memory is
// let go, and a process still running is ended, when it is dropped.
struct MbrolaSynthesizer::Ahead {
    struct Rendered {
        int memory = -1;     // holds the samples
        qint64 bytes = -1;   // how many, or -1 on failure, or kCannotWriteFiles
    };
    QString text;
    int rate = 0;
    double gain = 1.0;
    std::atomic<bool> cancelled{false};
    std::future<Rendered> rendered;

    ~Ahead()
    {
        cancelled = true;
        if (rendered.valid())
            if (const Rendered r = rendered.get(); r.memory >= 0)
                ::close(r.memory);
    }

    static Rendered render(const QString &program, const QString &database, double gain,
                           std::shared_future<QList<Planned>> planned, const std::atomic<bool> *cancelled)
    {
        const QList<Planned> &pieces = planned.get();
        const qint64 expected = plannedBytes(pieces);
        if (expected < 0)
            return {-1, kCannotWriteFiles};
        Rendered r{::memfd_create("vocarim-ahead", MFD_CLOEXEC), -1};
        if (r.memory < 0)
            return r;
        bool said = takeRoom(r.memory, 0, expected);
        for (qsizetype i = 0; said && i < pieces.size(); ++i) {
            const std::unique_ptr<MbrolaProcess> process = MbrolaProcess::start(program, database, r.memory, gain);
            const auto result = process ? process->run(pieces[i].pho, {}, cancelled) : MbrolaProcess::Result::Failed;
            said = result == MbrolaProcess::Result::Finished;
            if (result == MbrolaProcess::Result::Failed && process)
                qWarning("mbrola ended before the text was said: %s", process->messages().trimmed().constData());
        }
        const off_t written = ::lseek(r.memory, 0, SEEK_CUR);
        if (said && writtenAsPlanned(written, expected))
            r.bytes = written;
        return r;
    }
};

void MbrolaSynthesizer::renderNextAhead(double gain)
{
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_prepared.empty())
        return;
    const Prepared &next = m_prepared.back();
    if (next.pitch != 0)
        return; // not for a file
    for (const std::unique_ptr<Ahead> &ahead : m_ahead)
        if (ahead->text == next.text && ahead->rate == next.rate && ahead->gain == gain)
            return;
    if (m_ahead.size() >= 2)
        m_ahead.pop_front(); // cancels it and waits for its thread
    auto ahead = std::make_unique<Ahead>();
    ahead->text = next.text;
    ahead->rate = next.rate;
    ahead->gain = gain;
    ahead->rendered = std::async(std::launch::async, Ahead::render, m_program, m_database, gain, next.pieces,
                                 &ahead->cancelled);
    m_ahead.push_back(std::move(ahead));
}

std::unique_ptr<MbrolaSynthesizer::Ahead> MbrolaSynthesizer::aheadFor(const QString &text, int rate, double gain)
{
    std::list<std::unique_ptr<Ahead>> taken; // those passed over are cancelled outside the lock
    {
        std::lock_guard<std::mutex> lock(m_lock);
        if (!takePrepared(m_ahead, taken, [&](const std::unique_ptr<Ahead> &a) {
                return a->text == text && a->rate == rate && a->gain == gain;
            }))
            return nullptr;
    }
    return std::move(taken.back());
}

qint64 MbrolaSynthesizer::synthesizeIntoFile(const QString &voiceId, int rate, double gain, const QString &text,
                                            int file)
{
    if (!isAvailable() || voiceId != u"cn1")
        return -1;
    const QList<Planned> pieces = piecesOf(text, rate, 0);
    const qint64 expected = plannedBytes(pieces);
    if (expected < 0)
        return kCannotWriteFiles;
    const off_t start = ::lseek(file, 0, SEEK_CUR);
    if (start < 0 || (::fcntl(file, F_GETFL) & O_APPEND))
        return kCannotWriteFiles;
    std::unique_ptr<Ahead> ahead = aheadFor(text, rate, gain);
    renderNextAhead(gain); // while this one is written or waited for

    if (ahead) {
        const Ahead::Rendered rendered = ahead->rendered.get(); // its memory is ours now
        const int memory = rendered.memory;
        if (rendered.bytes < 0) {
            if (memory >= 0)
                ::close(memory);
            return rendered.bytes;
        }
        // Copied in the kernel; a full disk fails the copy, and so the export.
        off_t from = 0;
        while (from < rendered.bytes) {
            const ssize_t n = ::sendfile(file, memory, &from, std::size_t(rendered.bytes - from));
            if (n <= 0 && !(n < 0 && errno == EINTR))
                break;
        }
        ::close(memory);
        return from == rendered.bytes ? rendered.bytes : -1;
    }

    if (!takeRoom(file, start, expected))
        return cannotTakeRoom() ? kCannotWriteFiles : -1;
    bool said = true;
    for (const Planned &piece : pieces) {
        const std::unique_ptr<MbrolaProcess> process = MbrolaProcess::start(m_program, m_database, file, gain);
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
    return writtenAsPlanned(end - start, expected) ? end - start : -1;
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

#include "speech/synthesis/MbrolaSynthesizer.h"

#include "speech/mandarin/MandarinPieces.h"
#include "speech/mbrola/MandarinProsody.h"
#include "speech/mbrola/MbrolaProcess.h"

#include <QFileInfo>
#include <QStandardPaths>
#include <QtGlobal>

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
    // A text being prepared is waited for: its thread reads nothing of this object.
    if (m_prepared.pieces.valid())
        m_prepared.pieces.wait();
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
    for (const MandarinPiece &piece : mandarinPieces(text))
        if (!piece.english)
            all += MandarinProsody::plan(piece.tokens, text, rate).pho();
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
    if (m_prepared.pieces.valid())
        m_prepared.pieces.wait(); // one text ahead at most
    m_prepared = {text, rate, pitch, std::async(std::launch::async, planPieces, text, rate, pitch)};
}

bool MbrolaSynthesizer::synthesize(const QString &voiceId, int rate, int pitch, const QString &text,
                                   const PcmSink &sink, const WordSink &words)
{
    if (!isAvailable() || voiceId != u"cn1")
        return false;
    QList<Planned> pieces;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        if (m_prepared.pieces.valid() && m_prepared.text == text && m_prepared.rate == rate && m_prepared.pitch == pitch)
            pieces = m_prepared.pieces.get();
    }
    if (pieces.isEmpty())
        pieces = planPieces(text, rate, pitch);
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

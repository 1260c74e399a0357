#pragma once

#include "speech/mandarin/MandarinPieces.h"
#include "speech/mbrola/MandarinProsody.h"
#include "speech/synthesis/Synthesizer.h"

#include <functional>
#include <future>
#include <list>
#include <memory>
#include <mutex>
#include <sys/types.h>

namespace speech {

class MbrolaProcess;

// The recorded Mandarin voice: MBROLA's cn1 diphone database, played by Debian's
// mbrola program and driven entirely by our own front end and prosody. Chinese is
// read by the Mandarin front end (the same reading as every Mandarin voice), its
// syllables become cn1's phonemes with durations and pitch points of our own
// (MandarinProsody), and mbrola renders them; Latin words inside are said by an
// English voice. Listed only where both mbrola and cn1 are installed.
class MbrolaSynthesizer final : public Synthesizer
{
public:
    // The synthesizer and voice that say the Latin words of a Chinese text, asked
    // for only when a text has one; its sample rate must be cn1's.
    struct English {
        Synthesizer *synthesizer = nullptr;
        QString voiceId;
    };
    using EnglishVoice = std::function<English()>;

    static constexpr int kSampleRate = 22050; // cn1's
    static constexpr const char *kVoiceName = "Chinese (Mandarin, cn1, female)";

    // `voices`: the folder of MBROLA databases ($VOCARIM_MBROLA_VOICES, else
    // /usr/share/mbrola); `program`: mbrola itself, looked for on PATH when empty.
    explicit MbrolaSynthesizer(EnglishVoice english, const QString &voices = QString(),
                               const QString &program = QString());
    ~MbrolaSynthesizer() override;

    QString name() const override { return QStringLiteral("mbrola"); }
    bool isAvailable() const override { return !m_program.isEmpty() && !m_database.isEmpty(); }
    QList<VoiceInfo> voices() const override;
    int sampleRate(const QString &) const override { return kSampleRate; }
    using Synthesizer::synthesize;
    bool synthesize(const QString &voiceId, int rate, int pitch, const QString &text, const PcmSink &sink,
                    const WordSink &words) override;
    // Reads the text and plans its prosody on a thread of its own.
    void prepare(const QString &voiceId, int rate, int pitch, const QString &text) override;
    void dropPrepared() override;
    // mbrola writes into the file itself, for a text without Latin words; the room the
    // samples need is taken first, so that a full disk is told rather than mbrola's
    // writes failing unseen. The prepared text that follows is rendered meanwhile, into
    // memory, by a second mbrola, and copied into the file when it is asked for.
    qint64 synthesizeIntoFile(const QString &voiceId, int rate, double gain, const QString &text, int file) override;

    // The .pho that mbrola is given for the Mandarin pieces of `text`, one after
    // another (what is said, with its durations and pitch).
    QByteArray pho(const QString &text, int rate) const;
    // The process of the text being said, for those who watch it (-1 when none).
    pid_t runningPid() const;

private:
    // A piece of a text as it will be said: English as a line for the English voice,
    // Mandarin as a plan for mbrola.
    struct Planned {
        MandarinPiece piece;
        MandarinProsody plan;
        QByteArray pho; // the plan as mbrola reads it
    };
    struct Prepared {
        QString text;
        int rate = 0;
        int pitch = 0;
        std::shared_future<QList<Planned>> pieces;
    };
    struct Ahead; // a text rendered ahead into memory, for a file
    static QList<Planned> planPieces(const QString &text, int rate, int pitch);
    // The prepared pieces of the text, or its pieces planned now.
    QList<Planned> piecesOf(const QString &text, int rate, int pitch);
    // Starts rendering the next prepared text ahead for a file, unless it is already.
    void renderNextAhead(double gain);
    // The rendering ahead of the text, taken out of the list, or null.
    std::unique_ptr<Ahead> aheadFor(const QString &text, int rate, double gain);
    // A started process for the next piece; another is started at once behind it.
    std::unique_ptr<MbrolaProcess> takeProcess();

    EnglishVoice m_english;
    QString m_program;
    QString m_database;
    mutable std::mutex m_lock;
    std::unique_ptr<MbrolaProcess> m_ready; // guarded by m_lock
    pid_t m_running = -1;                   // guarded by m_lock
    // Texts being prepared, in the order they will be asked for (the one being said and
    // the next; a third pushes out the oldest).
    std::list<Prepared> m_prepared; // guarded by m_lock
    // Texts being rendered ahead for a file, in the order they will be asked for.
    std::list<std::unique_ptr<Ahead>> m_ahead; // guarded by m_lock
};

} // namespace speech

#pragma once

#include "speech/models/RecognizerEngines.h"
#include "speech/dictation/SphinxDecoder.h"

#include <QAudioDevice>
#include <QByteArray>
#include <QObject>

#include <functional>
#include <memory>

class QAudioSource;
class QIODevice;
class QTimer;

namespace speech {

// Dictation on a thread of its own: reads the default input through Qt Multimedia
// (16 kHz mono 16-bit, which the sound daemon converts to), decodes it continuously
// and hands each recognised text to a callback on that thread. Lives in its thread;
// the control drives it with queued or blocking calls.
class RecognitionWorker : public QObject
{
    Q_OBJECT
public:
    using Result = std::function<void(const QString &text)>;

    explicit RecognitionWorker(Result result);
    ~RecognitionWorker() override;

    // On the worker thread.
    bool start(const speech::RecognizerEngine &engine, const speech::SpeakerProfile &profile,
               const QAudioDevice &input);
    bool setPhrases(const QStringList &phrases);
    // Opens the decoder anew with another profile, keeping the phrases in effect.
    bool reopen(const speech::RecognizerEngine &engine, const speech::SpeakerProfile &profile);
    SphinxDecoder::Profile profile() const { return m_decoder.profile(); }
    // While diverted, the input goes to `tap` instead of the decoder (what was heard
    // of an utterance is dropped); an empty tap gives it back to dictation, as a new
    // stream.
    void divertInput(std::function<void(const QByteArray &)> tap);
    bool hasInput() const { return m_input != nullptr; }
    // Stops listening and drops the decoder.
    void stop();
    // Decodes PCM as if it came from the input (tests and benchmarks use it).
    void feed(const QByteArray &pcm);

private:
    void readInput();

    Result m_result;
    SphinxDecoder m_decoder;
    std::unique_ptr<QAudioSource> m_source;
    QIODevice *m_input = nullptr;
    QTimer *m_poll = nullptr;
    std::function<void(const QByteArray &)> m_tap;
};

} // namespace speech

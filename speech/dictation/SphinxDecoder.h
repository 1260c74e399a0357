#pragma once

#include "speech/models/RecognizerEngines.h"
#include "speech/models/SpeakerProfile.h"

#include <QStringList>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

struct ps_decoder_s;
struct cmd_ln_s;
struct ngram_model_s;

namespace speech {

class PcmConverter;

// PocketSphinx dictation over one engine: 16 kHz 16-bit mono PCM in, one text out per
// utterance, utterances cut where the decoder's voice activity detector hears a pause.
// An engine trained on narrower audio (8 kHz telephone and broadcast models) is given
// the audio resampled to its rate. A Chinese engine's words come out as one line of
// Chinese text, without spaces between Chinese words.
// Phrases join the dictation language model as a second, interpolated model, so that a
// phrase is found where dictation alone would miss it. Not thread-safe: one thread
// feeds it.
class SphinxDecoder
{
public:
    static constexpr int kSampleRate = 16000;
    using Result = std::function<void(const QString &text)>;

    SphinxDecoder();
    ~SphinxDecoder();
    SphinxDecoder(const SphinxDecoder &) = delete;
    SphinxDecoder &operator=(const SphinxDecoder &) = delete;

    // Opens the engine, adapted to the speaker by `profile` when it has one. A profile
    // that the decoder cannot load is passed over, with a message on stderr.
    bool open(const RecognizerEngine &engine, const SpeakerProfile &profile = {});
    bool isOpen() const { return m_decoder != nullptr; }
    // What of the speech profile is in use.
    enum class Profile { None, Transform, AdaptedModel };
    Profile profile() const { return m_profile; }
    void close();

    // Decodes PCM; every utterance that ends within it is handed to `result` (texts
    // that hold no word are not).
    void feed(const int16_t *samples, std::size_t count, const Result &result);
    // Ends the utterance under way, if any, and hands over its text.
    void flush(const Result &result);
    bool inUtterance() const { return m_speaking; }
    // A new stream of audio: the detector forgets the noise level it learnt, as when a
    // different recording or microphone starts. Ends the utterance under way.
    void startStream(const Result &result);

    // Makes `phrases` (the non-empty texts, words split at single spaces) the phrases
    // in effect, replacing earlier ones; an empty list leaves dictation alone. Takes
    // effect from the next utterance. False, with no phrases in effect, on failure.
    bool setPhrases(const QStringList &phrases);
    QStringList phrases() const { return m_phrases; }

private:
    bool openWith(const RecognizerEngine &engine, const SpeakerProfile &profile);
    void restartUtterance();
    void applyPendingSearch();
    void decode(const int16_t *samples, std::size_t count, const Result &result);
    QString pronunciation(const QString &word) const;
    float cepstralMean() const;

    ps_decoder_s *m_decoder = nullptr;
    cmd_ln_s *m_config = nullptr;
    QStringList m_phrases;
    bool m_started = false;   // an utterance is open in the decoder
    bool m_speaking = false;  // the detector heard speech in it
    QString m_pendingSearch;  // to switch to at the next utterance
    int m_phraseSlot = 0;
    ngram_model_s *m_phraseModels[2] = {nullptr, nullptr};
    QString m_currentSearch;
    Profile m_profile = Profile::None;
    RecognizerEngine m_engine;
    std::unique_ptr<PcmConverter> m_resampler; // to the engine's rate, where it is not 16 kHz
    bool m_cmnSettled = false; // an utterance has set the cepstral mean since opening
    std::vector<int16_t> m_firstUtterance; // until then: the utterance's samples, to decode again
    float m_meanAtStart = 0; // and the level the cepstral mean had when it began
};

} // namespace speech

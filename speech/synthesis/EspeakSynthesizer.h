#pragma once

#include "speech/mandarin/MandarinPieces.h"
#include "speech/synthesis/Synthesizer.h"

#include <QByteArray>

#include <future>
#include <list>
#include <memory>
#include <mutex>

namespace speech {

class EspeakLibrary;

// espeak-ng's voices, spoken through the program's copy of the library (EspeakLibrary);
// an export's later pieces are rendered ahead in two more.
// espeak-ng's own reading of Chinese characters gets many words wrong (银行 yin2
// xing2) and reads tones as English numbers in one of its voices, so its Mandarin
// voices read through the Mandarin front end instead: the text becomes numbered
// pinyin, said by espeak-ng's pinyin voice, and Latin words in it are said by its
// US English voice (by the pinyin voice, as pinyin, for the "latin as Pinyin" voice).
class EspeakSynthesizer final : public Synthesizer
{
public:
    static EspeakSynthesizer &instance();

    QString name() const override { return QStringLiteral("espeak-ng"); }
    bool isAvailable() const override { return m_sampleRate > 0; }
    QList<VoiceInfo> voices() const override { return m_voices; }
    int sampleRate(const QString &) const override { return m_sampleRate; }
    using Synthesizer::synthesize;
    bool synthesize(const QString &voiceId, int rate, int pitch, const QString &text, const PcmSink &sink,
                    const WordSink &words) override;

    // Renders the text ahead, into memory, in another copy of the library (the texts
    // offered one after another take turns in two), to be handed over when it is asked
    // for without words or phonemes.
    void prepare(const QString &voiceId, int rate, int pitch, const QString &text) override;
    void dropPrepared() override;

    // The same, handing the names of the phonemes said to `phonemes` as well.
    bool synthesize(const QString &voiceId, int rate, const QString &text, const PcmSink &sink,
                    QStringList *phonemes, const WordSink &words = {}, int pitch = 0);

    // The US English voice that says the Latin words of Chinese text (empty when none).
    QString englishVoice() const { return m_englishVoice; }

    // Words per minute that espeak-ng is given for a rate of -10..10.
    static int wordsPerMinute(int rate);
    // espeak-ng's pitch (0..100) for a pitch of -10..10.
    static int espeakPitch(int pitch);

    // One stretch of a text in the voice that says it, and where the words it says
    // start in it and were written in the text read.
    struct Part {
        using Word = MandarinPiece::Word;
        QString voice;
        QString text;
        QList<Word> words;
    };
    // How a text is said in a voice: for a Mandarin voice, the front end's reading
    // cut into parts by the voice that says each; for any other, the text itself.
    QList<Part> parts(const QString &voiceId, const QString &text) const;

private:
    EspeakSynthesizer();
    ~EspeakSynthesizer() override;
    bool synthesizeWith(EspeakLibrary &library, const QString &voiceId, int rate, const QString &text,
                        const PcmSink &sink, QStringList *phonemes, const WordSink &words, int pitch);
    // A text rendered ahead: its samples, and whether it was said whole.
    struct Rendered {
        bool said = false;
        QByteArray pcm;
    };
    struct Ahead;
    // A copy of the library that renders ahead, started by the first text on it.
    struct Lane {
        std::unique_ptr<EspeakLibrary> library;
    };
    // The text's rendering ahead, taken out of the list with those before it, or null.
    std::unique_ptr<Ahead> aheadFor(const QString &voiceId, int rate, int pitch, const QString &text);

    int m_sampleRate = 0;
    QList<VoiceInfo> m_voices;
    QString m_pinyinVoice;  // espeak-ng's Mandarin voice that reads numbered pinyin
    QString m_englishVoice; // and its US English voice
    QString m_latinAsPinyinVoice;
    QStringList m_mandarinVoices;

    std::mutex m_lock;
    // The copies of the library that render ahead, and the texts they render, in the
    // order they were offered; guarded by m_lock.
    static constexpr int kLanes = 2;
    std::shared_ptr<Lane> m_lanes[kLanes];
    std::shared_future<Rendered> m_laneLast[kLanes]; // the text offered last to each
    std::list<std::unique_ptr<Ahead>> m_ahead;
    int m_offered = 0; // texts offered since the last drop: the next takes lane m_offered % kLanes
};

} // namespace speech

/*
 * Records one spoken sentence from PCM pushed in through feed() and plays recordings back. feed()
 * cuts the input into 40 ms blocks, judges each block as speech or silence with levelDb(), and
 * ends the take on its own after a second of silence that follows enough speech, or at 20 s.
 * finishRecording() then trims the capture to the speech plus a margin. Playback owns one sink and
 * buffer at a time, and stopPlaying() tears both down.
 */
#include "speech/training/VoiceRecorder.h"

#include "speech/audio/PcmFormat.h"

#include <QAudioSink>
#include <QBuffer>
#include <QMediaDevices>
#include <QTimer>

#include <algorithm>

#include <cmath>

namespace speech {

namespace {

// 16000 / 25 = 640 samples, which is 1280 bytes.
constexpr qint64 kBlockBytes = VoiceRecorder::kSampleRate / 25 * 2; // 40 ms
constexpr qint64 kBytesPerSecond = VoiceRecorder::kSampleRate * 2;
// The margin is 9600 bytes, or 300 ms. Offsets are counted in bytes, as m_firstSpeech and
// m_lastSpeech are.
constexpr qint64 kMargin = kBytesPerSecond * 3 / 10;     // kept around the speech
constexpr qint64 kEndingSilence = kBytesPerSecond;       // ends a recording
constexpr qint64 kLongest = kBytesPerSecond * 20;
// 6400 bytes is five 40 ms blocks.
constexpr qint64 kShortestSpeech = kBytesPerSecond / 5;  // shorter is a click, not speech

} // namespace

VoiceRecorder::VoiceRecorder(QObject *parent) : QObject(parent) {}

VoiceRecorder::~VoiceRecorder()
{
    stopPlaying();
}

double VoiceRecorder::levelDb(const int16_t *samples, std::size_t count)
{
    if (count == 0)
        return -120.0;
    double sum = 0;
    for (std::size_t i = 0; i < count; ++i)
        sum += double(samples[i]) * samples[i];
    // RMS is taken relative to full scale, so a full-scale square wave gives 0 dB and an RMS of
    // 0.01 gives -40 dB; a near-zero RMS returns the same -120 floor as an empty block.
    const double rms = std::sqrt(sum / double(count)) / 32768.0;
    return rms <= 1e-6 ? -120.0 : 20.0 * std::log10(rms);
}

void VoiceRecorder::record()
{
    stopPlaying();
    m_captured.clear();
    m_take.clear();
    m_pending.clear();
    m_firstSpeech = m_lastSpeech = -1;
    m_recording = true;
}

void VoiceRecorder::feed(const QByteArray &pcm)
{
    if (!m_recording)
        return;
    m_pending += pcm;
    while (m_pending.size() >= kBlockBytes) {
        const QByteArray block = m_pending.left(kBlockBytes);
        m_pending.remove(0, kBlockBytes);
        const double db = levelDb(reinterpret_cast<const int16_t *>(block.constData()), std::size_t(kBlockBytes / 2));
        // Maps -60..0 dB onto 0..1 for the meter; the -42 dB threshold shows as 0.3.
        emit levelChanged(std::clamp((db + 60.0) / 60.0, 0.0, 1.0));
        if (db > kSpeechDb) {
            if (m_firstSpeech < 0)
                m_firstSpeech = m_captured.size();
            // Points at the end of this block, so the silence after speech is counted from there.
            m_lastSpeech = m_captured.size() + kBlockBytes;
        }
        m_captured += block;
        const bool spoke = m_firstSpeech >= 0 && m_lastSpeech - m_firstSpeech >= kShortestSpeech;
        if ((spoke && m_captured.size() - m_lastSpeech >= kEndingSilence) || m_captured.size() >= kLongest) {
            finishRecording();
            return;
        }
    }
}

void VoiceRecorder::stop()
{
    if (m_recording)
        finishRecording();
}

void VoiceRecorder::finishRecording()
{
    m_recording = false;
    // Takes shorter than 200 ms of speech leave m_take empty, since record() cleared it. For
    // example, speech at bytes 16000..48000 keeps bytes 6400..57600.
    if (m_firstSpeech >= 0 && m_lastSpeech - m_firstSpeech >= kShortestSpeech) {
        const qint64 from = std::max<qint64>(0, m_firstSpeech - kMargin);
        const qint64 to = std::min<qint64>(m_captured.size(), m_lastSpeech + kMargin);
        m_take = m_captured.mid(from, to - from);
    }
    m_captured.clear();
    m_pending.clear();
    emit levelChanged(0.0);
    emit recordingFinished();
}

bool VoiceRecorder::play(const QByteArray &pcm)
{
    stopPlaying();
    const QAudioDevice output = QMediaDevices::defaultAudioOutput();
    if (output.isNull() || pcm.isEmpty())
        return false;
    m_playback = std::make_unique<QBuffer>();
    m_playback->setData(pcm);
    m_playback->open(QIODevice::ReadOnly);
    m_sink = std::make_unique<QAudioSink>(output, monoPcmFormat(kSampleRate));
    connect(m_sink.get(), &QAudioSink::stateChanged, this, [this](QAudio::State state) {
        if (state == QAudio::IdleState || state == QAudio::StoppedState)
            QTimer::singleShot(0, this, [this] {
                if (m_sink && m_sink->state() != QAudio::ActiveState)
                    stopPlaying();
            });
    });
    m_sink->start(m_playback.get());
    if (m_sink->error() != QAudio::NoError) {
        stopPlaying();
        return false;
    }
    return true;
}

void VoiceRecorder::stopPlaying()
{
    if (!m_sink)
        return;
    // Disconnects first so that stop() does not set off the state handler again.
    m_sink->disconnect(this);
    m_sink->stop();
    m_sink.reset();
    m_playback.reset();
    emit playingFinished();
}

} // namespace speech

#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QProcess>
#include <QTest>
#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>

// Listens to what the default output really plays: records the monitor of the test
// session's null sink with parec, as 16 kHz mono, and finds where it is voiced.
class SinkRecorder
{
public:
    static constexpr int kRate = 16000;
    static constexpr int kFrameMs = 10;

    static bool available() { return qEnvironmentVariableIsSet("PULSE_SERVER"); }

    bool start()
    {
        m_parec.setProgram(QStringLiteral("parec"));
        m_parec.setArguments({QStringLiteral("--device=speakers.monitor"), QStringLiteral("--raw"),
                              QStringLiteral("--format=s16le"), QStringLiteral("--rate=16000"),
                              QStringLiteral("--channels=1"), QStringLiteral("--latency-msec=10")});
        m_parec.start();
        if (!m_parec.waitForStarted(5000))
            return false;
        m_clock.start();
        // Wait for the first audio so that positions count from a running stream.
        return QTest::qWaitFor([&] { return collect() > 0; }, 5000);
    }

    ~SinkRecorder()
    {
        m_parec.kill();
        m_parec.waitForFinished(2000);
    }

    qsizetype collect()
    {
        m_audio += m_parec.readAllStandardOutput();
        return m_audio.size();
    }

    // Milliseconds recorded so far.
    qint64 positionMs()
    {
        collect();
        return qint64(m_audio.size() / 2) * 1000 / kRate;
    }

    // Peak absolute sample value in [fromMs, toMs).
    int peak(qint64 fromMs, qint64 toMs)
    {
        collect();
        const auto *s = reinterpret_cast<const int16_t *>(m_audio.constData());
        const qsizetype n = m_audio.size() / 2;
        int best = 0;
        for (qsizetype i = std::max<qsizetype>(0, fromMs * kRate / 1000); i < std::min(n, toMs * kRate / 1000); ++i)
            best = std::max(best, std::abs(int(s[i])));
        return best;
    }

    // Milliseconds of 10 ms frames in [fromMs, toMs) whose peak exceeds `threshold`.
    qint64 voicedMs(qint64 fromMs, qint64 toMs, int threshold = 300)
    {
        qint64 voiced = 0;
        for (qint64 t = fromMs; t + kFrameMs <= toMs; t += kFrameMs)
            if (peak(t, t + kFrameMs) > threshold)
                voiced += kFrameMs;
        return voiced;
    }

    // End of the last voiced frame in [fromMs, toMs), or fromMs when none is.
    qint64 lastVoicedMs(qint64 fromMs, qint64 toMs, int threshold = 300)
    {
        qint64 last = fromMs;
        for (qint64 t = fromMs; t + kFrameMs <= toMs; t += kFrameMs)
            if (peak(t, t + kFrameMs) > threshold)
                last = t + kFrameMs;
        return last;
    }

private:
    QProcess m_parec;
    QByteArray m_audio;
    QElapsedTimer m_clock;
};

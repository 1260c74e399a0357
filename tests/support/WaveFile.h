/*
 * Parses a WAVE file that has a fixed 44-byte header, with fmt at offset 12 and data at 36, into
 * its format fields and sample bytes. The two measures then read those bytes as 16-bit samples,
 * and go by sampleRate for time.
 */
#pragma once

#include <QByteArray>
#include <QFile>
#include <QtEndian>

// The header fields of a RIFF WAVE file with one fmt and one data chunk.
struct WaveFile {
    bool valid = false;
    int format = 0;
    int channels = 0;
    int sampleRate = 0;
    int bitsPerSample = 0;
    qint64 dataBytes = 0;
    QByteArray data;

    static WaveFile read(const QString &path)
    {
        WaveFile wave;
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return wave;
        const QByteArray bytes = file.readAll();
        if (bytes.size() < 44 || !bytes.startsWith("RIFF") || bytes.mid(8, 8) != "WAVEfmt ")
            return wave;
        const char *p = bytes.constData();
        // The RIFF size must equal the file size less its first 8 bytes, so a 1044-byte file must
        // say 1036.
        if (qFromLittleEndian<quint32>(p + 4) != quint32(bytes.size() - 8) || bytes.mid(36, 4) != "data")
            return wave;
        wave.format = qFromLittleEndian<quint16>(p + 20);
        wave.channels = qFromLittleEndian<quint16>(p + 22);
        wave.sampleRate = int(qFromLittleEndian<quint32>(p + 24));
        wave.bitsPerSample = qFromLittleEndian<quint16>(p + 34);
        wave.dataBytes = qFromLittleEndian<quint32>(p + 40);
        wave.data = bytes.mid(44);
        // Valid only when the declared data length matches every byte after the header, so a
        // trailing chunk makes the file invalid.
        wave.valid = wave.dataBytes == wave.data.size();
        return wave;
    }

    // Milliseconds of 10 ms frames whose peak exceeds `threshold` (16-bit mono).
    qint64 voicedMs(int threshold = 300) const
    {
        const auto *s = reinterpret_cast<const qint16 *>(data.constData());
        const qsizetype n = data.size() / 2;
        // Each frame is 10 ms of samples, so 220 at 22050 Hz. A partial last frame is skipped, and
        // below 100 Hz the frame is 0 and nothing is counted.
        const qsizetype frame = sampleRate / 100;
        qint64 voiced = 0;
        for (qsizetype at = 0; frame > 0 && at + frame <= n; at += frame) {
            int peak = 0;
            for (qsizetype i = at; i < at + frame; ++i)
                peak = std::max(peak, std::abs(int(s[i])));
            if (peak > threshold)
                voiced += 10;
        }
        return voiced;
    }

    // Milliseconds of sound before the first sample louder than `threshold`; -1 when
    // there is none.
    qint64 silentLeadMs(int threshold = 1000) const
    {
        const auto *s = reinterpret_cast<const qint16 *>(data.constData());
        for (qsizetype i = 0; i < data.size() / 2; ++i)
            if (std::abs(int(s[i])) > threshold)
                return i * 1000 / sampleRate;
        return -1;
    }
};

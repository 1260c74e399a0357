#pragma once

#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

// Speech for the recognition tests, as 16 kHz 16-bit mono PCM.
namespace recordings {

inline const QString kData = QStringLiteral("/usr/share/pocketsphinx/test/data");

// The samples of a raw file, or of the data chunk of a WAVE file.
inline QByteArray pcm(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QByteArray bytes = file.readAll();
    if (!bytes.startsWith("RIFF"))
        return bytes;
    const qsizetype data = bytes.indexOf("data", 12);
    return data < 0 ? QByteArray() : bytes.mid(data + 8);
}

inline QByteArray silence(int ms)
{
    return QByteArray(16 * ms * 2, '\0');
}

// espeak-ng's US English voice (or the voice named) saying `text`, resampled by sox.
inline QByteArray spoken(const QString &text, const QString &voice = QStringLiteral("en-us"))
{
    QTemporaryDir dir;
    const QString wav = dir.filePath(QStringLiteral("s.wav"));
    const QString raw = dir.filePath(QStringLiteral("s.raw"));
    if (QProcess::execute(QStringLiteral("espeak-ng"), {QStringLiteral("-v"), voice,
                                                        QStringLiteral("-w"), wav, text}) != 0)
        return {};
    if (QProcess::execute(QStringLiteral("sox"), {wav, QStringLiteral("-r"), QStringLiteral("16000"),
                                                  QStringLiteral("-c"), QStringLiteral("1"), QStringLiteral("-b"),
                                                  QStringLiteral("16"), QStringLiteral("-e"),
                                                  QStringLiteral("signed-integer"), QStringLiteral("-t"),
                                                  QStringLiteral("raw"), raw}) != 0)
        return {};
    return pcm(raw);
}

// The recorded Mandarin voice cn1 saying `text`, made by the program's own exporter
// (`exporter`: the path of vocarim-export) and resampled by sox; empty on a failure.
inline QByteArray recordedMandarin(const QString &exporter, const QString &text)
{
    QTemporaryDir dir;
    const QString wav = dir.filePath(QStringLiteral("s.wav"));
    QProcess process;
    process.start(exporter, {QStringLiteral("mbrola"), QStringLiteral("cn1"), QStringLiteral("0"), QStringLiteral("100"), wav});
    process.write(text.toUtf8());
    process.closeWriteChannel();
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return {};
    const QString resampled = dir.filePath(QStringLiteral("r.wav"));
    if (QProcess::execute(QStringLiteral("sox"), {QStringLiteral("-D"), wav, QStringLiteral("-r"), QStringLiteral("16000"),
                                                  QStringLiteral("-b"), QStringLiteral("16"), resampled})
        != 0)
        return {};
    return pcm(resampled);
}

} // namespace recordings

// How well Chinese is read: the syllable error rate (edit distance, tones included) of
// the Mandarin front end against the hand-checked reading sets, and of espeak-ng's own
// readings with its two Mandarin voices. espeak-ng's readings are compared as what it
// says: each text and each reference reading are turned into espeak-ng's phonemes
// (the reference through the pinyin voice, its Latin words through the US English
// voice), syllable by syllable. Also: how long the front end takes beside espeak-ng's
// synthesis of the same text.
//
//   bench_mandarin_reading READING_SET.tsv... [--speed TEXT_FILE]
#include "speech/espeak/EspeakLibrary.h"
#include "speech/mandarin/MandarinReader.h"
#include "speech/synthesis/EspeakSynthesizer.h"
#include "support/WordErrors.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QTextStream>

#include <cstdio>

using speech::EspeakLibrary;
using speech::MandarinReader;

namespace {

const QString kPinyinVoice = QStringLiteral("Chinese (Mandarin, latin as Pinyin)");
const QString kEnglishVoice = QStringLiteral("English (America)");
const QString kMandarinVoices[] = {QStringLiteral("Chinese (Mandarin, latin as English)"), kPinyinVoice};

// espeak-ng's phonemes for a text, one item a syllable (a Chinese word in espeak-ng's
// IPA is one syllable; stress marks and language switches are left out).
QStringList spokenSyllables(const QString &voice, const QString &text)
{
    static const QRegularExpression marks(QStringLiteral("[ˈˌ]|\\([a-z-]+\\)"));
    QString ipa = EspeakLibrary::instance().ipaPhonemes(voice, text);
    ipa.remove(marks);
    return ipa.split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

// What espeak-ng says for a reading: pinyin through the pinyin voice, Latin words
// through the English voice.
QStringList spokenReading(const QStringList &reading)
{
    static const QRegularExpression pinyin(QStringLiteral("^[a-z]+[1-5]$"));
    QStringList spoken, run;
    auto flush = [&] {
        if (!run.isEmpty())
            spoken += spokenSyllables(kPinyinVoice, run.join(QLatin1Char(' ')));
        run.clear();
    };
    for (const QString &item : reading) {
        if (pinyin.match(item).hasMatch()) {
            run << item;
        } else {
            flush();
            spoken += spokenSyllables(kEnglishVoice, item);
        }
    }
    flush();
    return spoken;
}

struct Count {
    qint64 errors = 0;
    qint64 total = 0;
    void add(const QStringList &reference, const QStringList &said)
    {
        errors += wordErrors(reference, said);
        total += reference.size();
    }
    QString rate() const
    {
        return QStringLiteral("%1% (%2 of %3)").arg(total ? 100.0 * errors / total : 0, 0, 'f', 2).arg(errors).arg(total);
    }
};

QStringList toneless(QStringList syllables)
{
    for (QString &s : syllables)
        if (!s.isEmpty() && s.back().isDigit())
            s.chop(1);
    return syllables;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    const MandarinReader &reader = MandarinReader::shared();
    QString speedText;
    QStringList sets;
    for (int i = 1; i < argc; ++i) {
        if (QByteArray(argv[i]) == "--speed" && i + 1 < argc)
            speedText = QString::fromLocal8Bit(argv[++i]);
        else
            sets << QString::fromLocal8Bit(argv[i]);
    }

    for (const QString &path : std::as_const(sets)) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "cannot read %s\n", qPrintable(path));
            return 2;
        }
        Count frontEnd, frontEndToneless, frontEndSaid, espeak[2];
        int sentences = 0;
        QTextStream lines(&file);
        while (!lines.atEnd()) {
            const QString line = lines.readLine();
            if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
                continue;
            const QString text = line.section(QLatin1Char('\t'), 0, 0);
            const QStringList reference = line.section(QLatin1Char('\t'), 1).split(QLatin1Char(' '), Qt::SkipEmptyParts);
            const QStringList read = MandarinReader::spoken(reader.read(text)).split(QLatin1Char(' '), Qt::SkipEmptyParts);
            ++sentences;
            frontEnd.add(reference, read);
            frontEndToneless.add(toneless(reference), toneless(read));
            const QStringList referenceSaid = spokenReading(reference);
            frontEndSaid.add(referenceSaid, spokenReading(read));
            for (int v = 0; v < 2; ++v)
                espeak[v].add(referenceSaid, spokenSyllables(kMandarinVoices[v], text));
        }
        std::printf("%s: %d sentences\n", qPrintable(path.section(QLatin1Char('/'), -1)), sentences);
        std::printf("  front end, syllables with tones:  %s\n", qPrintable(frontEnd.rate()));
        std::printf("  front end, without tones:         %s\n", qPrintable(frontEndToneless.rate()));
        std::printf("  said by espeak-ng, as phonemes:\n");
        std::printf("    front end + pinyin voice:       %s\n", qPrintable(frontEndSaid.rate()));
        for (int v = 0; v < 2; ++v)
            std::printf("    %-32s%s\n", qPrintable(kMandarinVoices[v] + QLatin1Char(':')), qPrintable(espeak[v].rate()));
    }

    if (!speedText.isEmpty()) {
        QFile file(speedText);
        if (!file.open(QIODevice::ReadOnly))
            return 2;
        const QString text = QString::fromUtf8(file.readAll());
        // The front end over the whole text, against espeak-ng synthesizing a tenth of it.
        QElapsedTimer clock;
        clock.start();
        qsizetype tokens = 0;
        for (const QString &piece : text.split(QLatin1Char('\n')))
            tokens += reader.read(piece).size();
        const double reading = clock.nsecsElapsed() / 1e9;
        const QString tenth = text.left(text.size() / 10);
        clock.restart();
        qint64 samples = 0;
        EspeakLibrary::instance().synthesize(kPinyinVoice, speech::EspeakSynthesizer::wordsPerMinute(0), tenth,
                                             [&](const int16_t *, std::size_t count) {
                                                 samples += qint64(count);
                                                 return true;
                                             });
        const double synthesis = 10 * clock.nsecsElapsed() / 1e9;
        std::printf("front end over %lld characters: %.3f s (%lld tokens); espeak-ng synthesis of the same, "
                    "estimated from a tenth: %.2f s; front end / synthesis: %.4f\n",
                    static_cast<long long>(text.size()), reading, static_cast<long long>(tokens), synthesis,
                    reading / synthesis);

        // Time in step with the length: the text as one piece (as another program may
        // send it) once, 10 and 100 times over, and 4,000 and 40,000 short numbers.
        auto secondsToRead = [&](const QString &piece) {
            QElapsedTimer timer;
            timer.start();
            const qsizetype read = reader.read(piece).size();
            const double seconds = timer.nsecsElapsed() / 1e9;
            return read > 0 ? seconds : 0.0;
        };
        const double once = secondsToRead(text);
        const double tenTimes = secondsToRead(text.repeated(10));
        const double hundredTimes = secondsToRead(text.repeated(100));
        std::printf("front end over the text as one piece: %.3f s; 10 times over: %.3f s (ratio %.1f); "
                    "100 times over: %.3f s (ratio %.1f)\n",
                    once, tenTimes, tenTimes / once, hundredTimes, hundredTimes / once);
        auto numbers = [](int count) {
            QStringList list;
            for (int i = 0; i < count; ++i)
                list.append(QString::number(i % 97));
            return list.join(QStringLiteral("，"));
        };
        const double few = secondsToRead(numbers(4000));
        const double many = secondsToRead(numbers(40000));
        std::printf("front end over 4,000 numbers: %.3f s; 40,000: %.3f s (ratio %.1f)\n", few, many, many / few);
    }
    return 0;
}

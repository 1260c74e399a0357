/*
 * Finds the dictation engines on this machine and checks them before they are loaded.
 * installedRecognizerEngines builds the list in a fixed order: Debian's model at its fixed path if
 * its parts exist, then each folder with an engine.ini under the program's models folder, then
 * under the user's data folder, with complete() deciding whether the named parts are there.
 * recognizerEngineIntact compares an engine folder's files with the SHA-256 sums listed in its
 * SHA256SUMS. chineseText takes spaces out of a decoded Chinese text. Nothing is cached, so each
 * call reads the file system anew.
 */
#include "speech/models/RecognizerEngines.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

#include <cstdio>

namespace speech {

namespace {

const QString kDebianModel = QStringLiteral("/usr/share/pocketsphinx/model/en-us");

// Only the mdef file stands for the acoustic model folder; the model's other files are not looked
// at here.
bool complete(const RecognizerEngine &engine)
{
    return QFileInfo(engine.acousticModel + QStringLiteral("/mdef")).isFile() && QFileInfo(engine.dictionary).isFile()
           && QFileInfo(engine.languageModel).isFile();
}

// The engines described by the engine.ini of each folder in `models`.
void appendEnginesIn(const QString &models, QList<RecognizerEngine> &engines)
{
    // Folders come in name order, so the engines of one models folder are listed by folder name,
    // not by display name; a models folder that does not exist gives no folders.
    const QFileInfoList folders = QDir(models).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo &folder : folders) {
        const QString ini = folder.absoluteFilePath() + QStringLiteral("/engine.ini");
        if (!QFileInfo(ini).isFile())
            continue;
        QSettings settings(ini, QSettings::IniFormat);
        const QDir dir(folder.absoluteFilePath());
        // Relative paths in engine.ini resolve against the model's folder, and absolute ones are
        // kept. The pause is given in seconds and stored in 10 ms frames: endpause=0.5 gives
        // qRound(50.0) = 50 frames, and the default 0.2 gives 20.
        RecognizerEngine engine{settings.value(QStringLiteral("name"), folder.fileName()).toString(),
                                settings.value(QStringLiteral("language")).toString(),
                                dir.absoluteFilePath(settings.value(QStringLiteral("acoustic")).toString()),
                                dir.absoluteFilePath(settings.value(QStringLiteral("dictionary")).toString()),
                                dir.absoluteFilePath(settings.value(QStringLiteral("languagemodel")).toString()),
                                settings.value(QStringLiteral("samplerate"), 16000).toInt(),
                                qRound(settings.value(QStringLiteral("endpause"), 0.2).toDouble() * 100),
                                settings.value(QStringLiteral("decodefirstagain"), false).toBool(),
                                folder.absoluteFilePath()};
        QString problem;
        // The range is checked only once the files are found, so each folder reports a single
        // problem. Rates from 8000 to 16000 Hz and pauses of 1 to 300 frames pass, so endpause=0
        // (0 frames) or endpause=4 (400 frames) is refused.
        if (!complete(engine))
            problem = QStringLiteral("a file that engine.ini names is missing");
        else if (engine.sampleRate < 8000 || engine.sampleRate > 16000 || engine.endPauseFrames <= 0
                 || engine.endPauseFrames > 300)
            problem = QStringLiteral("engine.ini gives a sample rate or a pause out of range");
        if (problem.isEmpty())
            engines.append(engine);
        else
            std::fprintf(stderr, "vocarim: the recognition model in %s is passed over: %s\n",
                         qPrintable(folder.absoluteFilePath()), qPrintable(problem));
    }
}

// The folder of the models that come with the program: installed beside it, or in the
// build tree.
QString programModels()
{
    // The variable wins even when it is empty or names no folder; it is returned unchecked, and an
    // empty value means no program models.
    if (qEnvironmentVariableIsSet("VOCARIM_MODELS_DIR"))
        return qEnvironmentVariable("VOCARIM_MODELS_DIR");
    QStringList folders;
    // applicationDirPath needs an application object, so without one only the build-tree folder is
    // tried.
    if (QCoreApplication::instance()) {
        const QString program = QCoreApplication::applicationDirPath();
        folders << program + QStringLiteral("/../share/vocarim/models") << program + QStringLiteral("/models");
    }
    folders << QStringLiteral(VOCARIM_BUILD_MODELS_DIR);
    // The first folder that exists wins: the installed share folder, then models beside the
    // binary, then the build tree; when none exists the result is empty.
    for (const QString &folder : std::as_const(folders))
        if (QFileInfo(folder).isDir())
            return folder;
    return QString();
}

} // namespace

// Duplicates are not removed: a model installed in two of these places is listed twice.
QList<RecognizerEngine> installedRecognizerEngines()
{
    QList<RecognizerEngine> engines;
    // Debian's engine keeps the struct's defaults (16000 Hz, 20 frames, one decoding) and an empty
    // folder, which recognizerEngineIntact takes as nothing to check.
    const RecognizerEngine debian{QStringLiteral("CMU Sphinx US English"), QStringLiteral("en-US"),
                                  kDebianModel + QStringLiteral("/en-us"),
                                  kDebianModel + QStringLiteral("/cmudict-en-us.dict"),
                                  kDebianModel + QStringLiteral("/en-us.lm.bin")};
    if (complete(debian))
        engines.append(debian);

    const QString own = programModels();
    if (!own.isEmpty())
        appendEnginesIn(own, engines);
    appendEnginesIn(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
                        + QStringLiteral("/vocarim/models"),
                    engines);
    return engines;
}

// A missing folder or a missing SHA256SUMS counts as intact. `problem` is written only when the
// result is false.
bool recognizerEngineIntact(const RecognizerEngine &engine, QString *problem)
{
    if (engine.folder.isEmpty())
        return true;
    const QDir folder(engine.folder);
    QFile sums(folder.filePath(QStringLiteral("SHA256SUMS")));
    if (!sums.exists())
        return true;
    if (!sums.open(QIODevice::ReadOnly)) {
        *problem = QStringLiteral("SHA256SUMS cannot be read");
        return false;
    }
    // Each line is a hex digest, a space, then a name relative to the folder. The name is what
    // follows the first space, trimmed, with every '*' taken out. Blank lines and lines without a
    // space are skipped.
    for (const QByteArray &line : sums.readAll().split('\n')) {
        const QByteArray entry = line.trimmed();
        const qsizetype space = entry.indexOf(' ');
        if (entry.isEmpty() || space < 0)
            continue;
        const QString name = QString::fromUtf8(entry.mid(space + 1).trimmed()).remove(QLatin1Char('*'));
        QFile file(folder.filePath(name));
        QCryptographicHash hash(QCryptographicHash::Sha256);
        // toHex gives lower-case digits, so a listed digest must be lower case to match. The first
        // file that cannot be opened or read, or that does not match, ends the check.
        if (!file.open(QIODevice::ReadOnly) || !hash.addData(&file) || hash.result().toHex() != entry.left(space)) {
            *problem = name + QStringLiteral(" is damaged or missing");
            return false;
        }
    }
    return true;
}

// A space is dropped only when both of its neighbours are Han or full-width. A space at either end
// is kept, and so is one beside a Latin letter. In "我们 今天 ， 好" every space sits between such
// characters (， is U+FF0C), so all three go. Two spaces in a row are both kept, since each has a
// space as a neighbour.
QString chineseText(const QString &words)
{
    // Chinese characters and the full-width punctuation written with them.
    const auto han = [](QChar c) {
        // Besides Han script, the CJK Symbols and Punctuation block (U+3000–U+303F) and the
        // Halfwidth and Fullwidth Forms block (U+FF00–U+FFEF) count.
        return c.script() == QChar::Script_Han || (c.unicode() >= 0x3000 && c.unicode() <= 0x303f)
               || (c.unicode() >= 0xff00 && c.unicode() <= 0xffef);
    };
    QString text;
    text.reserve(words.size());
    for (qsizetype i = 0; i < words.size(); ++i) {
        if (words[i] == u' ' && i > 0 && i + 1 < words.size() && han(words[i - 1]) && han(words[i + 1]))
            continue;
        text += words[i];
    }
    return text;
}

} // namespace speech

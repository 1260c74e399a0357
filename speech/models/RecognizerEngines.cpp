#include "speech/models/RecognizerEngines.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

namespace speech {

namespace {

const QString kDebianModel = QStringLiteral("/usr/share/pocketsphinx/model/en-us");

bool complete(const RecognizerEngine &engine)
{
    return QFileInfo(engine.acousticModel + QStringLiteral("/mdef")).isFile() && QFileInfo(engine.dictionary).isFile()
           && QFileInfo(engine.languageModel).isFile();
}

} // namespace

QList<RecognizerEngine> installedRecognizerEngines()
{
    QList<RecognizerEngine> engines;
    const RecognizerEngine debian{QStringLiteral("CMU Sphinx US English"), QStringLiteral("en-US"),
                                  kDebianModel + QStringLiteral("/en-us"),
                                  kDebianModel + QStringLiteral("/cmudict-en-us.dict"),
                                  kDebianModel + QStringLiteral("/en-us.lm.bin")};
    if (complete(debian))
        engines.append(debian);

    const QString models = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
                           + QStringLiteral("/vocarim/models");
    const QFileInfoList folders = QDir(models).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo &folder : folders) {
        const QString ini = folder.absoluteFilePath() + QStringLiteral("/engine.ini");
        if (!QFileInfo(ini).isFile())
            continue;
        QSettings settings(ini, QSettings::IniFormat);
        const QDir dir(folder.absoluteFilePath());
        RecognizerEngine engine{settings.value(QStringLiteral("name"), folder.fileName()).toString(),
                                settings.value(QStringLiteral("language")).toString(),
                                dir.absoluteFilePath(settings.value(QStringLiteral("acoustic")).toString()),
                                dir.absoluteFilePath(settings.value(QStringLiteral("dictionary")).toString()),
                                dir.absoluteFilePath(settings.value(QStringLiteral("languagemodel")).toString())};
        if (complete(engine))
            engines.append(engine);
    }
    return engines;
}

} // namespace speech

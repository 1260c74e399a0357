#pragma once

#include <QList>
#include <QString>

namespace speech {

// A dictation engine: an acoustic model with its pronunciation dictionary and its
// language model.
struct RecognizerEngine {
    QString displayName;
    QString language; // BCP 47, e.g. "en-US" or "zh-CN"
    QString acousticModel; // folder
    QString dictionary;
    QString languageModel;

    bool isMandarin() const { return language.startsWith(QLatin1String("zh"), Qt::CaseInsensitive)
                                     || language.startsWith(QLatin1String("cmn"), Qt::CaseInsensitive); }
    bool isUsEnglish() const { return language.compare(QLatin1String("en-US"), Qt::CaseInsensitive) == 0; }
};

// The engines of this machine: Debian's US English model first, then every model that
// the user installed as a folder under $XDG_DATA_HOME/vocarim/models/. Such a folder
// holds an "engine.ini" naming its parts, e.g.
//
//   name=Mandarin Chinese (my model)
//   language=zh-CN
//   acoustic=zh_broadcastnews_ptm256_8000
//   dictionary=zh_broadcastnews_utf8.dic
//   languagemodel=zh_broadcastnews_64000_utf8.DMP
//
// (paths relative to the folder). A folder that lacks a part is passed over.
QList<RecognizerEngine> installedRecognizerEngines();

} // namespace speech

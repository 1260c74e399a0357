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
    int sampleRate = 16000; // what the acoustic model was trained on
    // The pause that ends an utterance, in 10 ms frames: short for English commands and
    // sentences; longer where the speech of the model's language pauses inside its
    // phrases, so that a phrase is decoded whole, with its words' context.
    int endPauseFrames = 20;
    // Whether the first utterance after opening is decoded a second time once it has
    // set the cepstral mean: for models whose initial mean is far from what a
    // microphone gives, which would otherwise lose that utterance.
    bool decodeFirstAgain = false;
    QString folder{}; // where its engine.ini is (none for Debian's model)

    bool isMandarin() const { return language.startsWith(QLatin1String("zh"), Qt::CaseInsensitive)
                                     || language.startsWith(QLatin1String("cmn"), Qt::CaseInsensitive); }
    bool isUsEnglish() const { return language.compare(QLatin1String("en-US"), Qt::CaseInsensitive) == 0; }
};

// The engines of this machine: Debian's US English model first, then the models that
// come with the program (in share/vocarim/models beside it, or in the build tree; the
// folder VOCARIM_MODELS_DIR names instead, where it is set), then every model that the
// user installed as a folder under $XDG_DATA_HOME/vocarim/models/. Such a folder holds
// an "engine.ini" naming its parts, e.g.
//
//   name=Mandarin Chinese (my model)
//   language=zh-CN
//   acoustic=zh_broadcastnews_ptm256_8000
//   dictionary=zh_broadcastnews_utf8.dic
//   languagemodel=zh_broadcastnews_64000_utf8.DMP
//   samplerate=8000
//   endpause=0.5
//   decodefirstagain=true
//
// (paths relative to the folder; where they are not given, the sample rate is 16000,
// an utterance ends at a pause of 0.2 s and is decoded once). A folder that lacks a part
// is passed over, with a line on stderr.
QList<RecognizerEngine> installedRecognizerEngines();

// Whether every file that the engine's folder lists in a SHA256SUMS (if it has one)
// holds what it lists; false with the file that does not. PocketSphinx reads its model
// files without checking them, and a truncated one can bring the process down, so an
// engine is checked before it is loaded (the program's own models have the file).
bool recognizerEngineIntact(const RecognizerEngine &engine, QString *problem);

// Words of a Chinese model's dictionary as a reader writes them: the spaces between
// Chinese words and their punctuation taken out (我们 今天 ， 好 → 我们今天，好), those
// around Latin words kept (用 Linux 系统).
QString chineseText(const QString &words);

} // namespace speech

#pragma once

#include "speech/models/RecognizerEngines.h"

#include <QDateTime>
#include <QString>

namespace speech {

// A user's speech profile for one engine, kept under $XDG_DATA_HOME/vocarim/profiles/:
// the engine's acoustic model adapted to the user's voice and microphone (a complete
// model folder the decoder can load in place of the engine's), and the linear
// transform of the engine's Gaussians that was estimated from the same speech, which
// is used when the adapted model cannot be. Training writes it whole or not at all.
class SpeakerProfile
{
public:
    // The folder that holds the profiles of all engines, and that of one engine.
    static QString profilesFolder();
    static QString folderFor(const RecognizerEngine &engine);

    // The engine's profile, checked against the engine's model. A missing profile
    // reads as empty; a profile that cannot be used reads as empty too, and says why
    // on stderr. A usable transform is kept when only the adapted model is damaged.
    static SpeakerProfile load(const RecognizerEngine &engine);
    // Checks a profile folder; `why` says what is wrong with each part that is.
    static SpeakerProfile check(const RecognizerEngine &engine, const QString &folder, QString *why);

    // Makes the profile built in `built` (a folder on the same file system as the
    // profiles, such as one made inside profilesFolder()) the engine's profile,
    // replacing the earlier one only once the new one is in place.
    static bool install(const RecognizerEngine &engine, const QString &built, QString *error);
    // Removes the engine's profile; true when none is left.
    static bool reset(const RecognizerEngine &engine, QString *error);

    bool isEmpty() const { return adaptedModel.isEmpty() && transform.isEmpty(); }
    // Written beside the model: how much speech trained it, and when.
    static void writeSummary(const QString &folder, int sentences, double seconds);

    QString adaptedModel; // a model folder for the decoder, or empty
    QString transform;    // a transform of the engine's model, or empty
    int sentences = 0;
    double seconds = 0;
    QDateTime trained;
};

} // namespace speech

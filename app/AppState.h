#pragma once

#include <QStringList>
#include <memory>

#include "speech/synthesis/Synthesizer.h"

namespace speech {
class ETextToSpeech;
}

namespace app {

// The state that the handlers of both windows share for the whole run: the speech
// engine and two text arrays. Created once before any window exists; released once
// by the exit routine after the last window is gone.
class AppState
{
public:
    AppState();
    ~AppState();
    AppState(const AppState &) = delete;
    AppState &operator=(const AppState &) = delete;

    // Makes the speech engine over the given synthesizers (calling Create on it) and
    // the two text arrays.
    void create(const QList<speech::Synthesizer *> &synthesizers = speech::installedSynthesizers());
    // The exit routine: Destroy on the engine and release it, then the voice list,
    // then the phrase list. Runs once; later calls do nothing.
    void exitRoutine();
    bool exited() const { return m_exited; }

    std::unique_ptr<speech::ETextToSpeech> speechEngine;
    QStringList voiceList;  // the names of the latest voice listing
    QStringList phraseList; // exactly one element: the phrase last confirmed

private:
    bool m_exited = false;
};

} // namespace app

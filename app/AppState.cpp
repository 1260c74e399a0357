/*
 * Builds the speech engine and empties the text arrays in create, then releases them through the
 * exit routine, which the destructor also calls.
 */
#include "AppState.h"

#include "speech/synthesis/ETextToSpeech.h"

namespace app {

AppState::AppState() = default;

AppState::~AppState()
{
    // This covers a state whose exit routine never ran. After an earlier call, m_exited makes it
    // return at once.
    exitRoutine();
}

void AppState::create(const QList<speech::Synthesizer *> &synthesizers)
{
    speechEngine = std::make_unique<speech::ETextToSpeech>(synthesizers);
    speechEngine->Create();
    voiceList = QStringList();
    phraseList = QStringList{QString()};
}

void AppState::exitRoutine()
{
    if (m_exited)
        return;
    m_exited = true;
    if (speechEngine) {
        speechEngine->Destroy();
        speechEngine.reset();
    }
    voiceList = QStringList();
    phraseList = QStringList();
}

} // namespace app

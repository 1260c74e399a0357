#pragma once

#include <QByteArray>
#include <QtGlobal>

namespace speech {

// The messages between the program and its espeak-ng process (vocarim-espeak), each
// a QDataStream whose first byte says what it is.
enum class EspeakMessage : quint8 {
    // From the process.
    Hello = 'H',   // qint32 sample rate (0: no library or data), quint32 count, then
                   // each voice's name, identifier and first language (QString)
    Sound = 'C',   // quint32 count of words (always told: they say how far a text came), each qint64 sample, qint32 character,
                   // qint32 length; QStringList phonemes; QByteArray PCM. Sent as
                   // they are made, as fast as the program reads them.
    Done = 'D',    // bool: the text was synthesized (or the program asked to stop)
    Phonemes = 'I', // QString: IPA phonemes, empty on failure
    // From the program.
    Synthesize = 'S', // QString voice, qint32 words a minute, qint32 pitch, bool end
                      // pause, bool phonemes wanted, QByteArray text
    Phonemize = 'P',  // QString voice, QByteArray text
    Stop = 'A',       // stop the text being synthesized (it still ends with Done)
};

// A message of that kind, its fields still to be written.
inline QByteArray espeakMessage(EspeakMessage kind)
{
    return QByteArray(1, char(kind));
}

} // namespace speech

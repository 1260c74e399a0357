#pragma once

#include "speech/dispatcher/SsmlText.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>

namespace speech {

class ETextToSpeech;

// The program's engine as an output module of Speech Dispatcher: its protocol, one
// command a line (LF only), with the blocks of SPEAK, SET and AUDIO ended by a line
// holding a single dot. Replies are written at once; the events of a message (begin,
// its index marks as they are heard, end or stop) as the engine reports them, which
// is never between a command and its reply. Lives on the interface thread.
class OutputModule : public QObject
{
public:
    using Write = std::function<void(const QByteArray &)>;

    // `engine` has been created; `write` takes what goes to standard output.
    OutputModule(ETextToSpeech &engine, Write write, QObject *parent = nullptr);

    // One line of input, without its LF, as it came (UTF-8 or not).
    void take(const QByteArray &line);
    bool quitRequested() const { return m_quit; }

    // The largest message or block of settings taken, in bytes: a larger one is
    // answered with an error (301 for a message, 303 for settings) and not read.
    static constexpr qsizetype kLargestMessage = qsizetype(4) << 20;
    // How much of a text the most detailed log level shows the reading of.
    static constexpr qsizetype kLoggedReading = 4096;

    // How a key or a character is said: in Chinese for a Chinese voice (空格, 回车).
    static QString nameOfKey(const QString &key, bool chinese);
    // The text with its punctuation said by name, as the client's punctuation mode
    // asks: "all" every mark, "most" all but the marks of a sentence (，。,.?!…),
    // "some" the signs only (@ # % & * …), "none" nothing. `places`, when given,
    // receives for each character of `text` (and its end) its place in the result.
    static QString withPunctuationSaid(const QString &text, const QString &mode, bool chinese,
                                       QList<qsizetype> *places = nullptr);

protected:
    bool event(QEvent *event) override;

private:
    enum class Block { None, Speak, Char, Key, Icon, Set, Audio, LogLevel };

    void command(const QByteArray &line);
    void endBlock();
    void speak(const QString &text, const QList<SsmlText::Mark> &marks);
    // The settings of a SET block; false when a value was not understood.
    bool apply(const QList<QByteArray> &lines);
    bool chooseLanguage(const QString &language);
    void heard(int start, int length);
    void reply(const QByteArray &lines);
    bool chineseVoice() const;

    ETextToSpeech &m_engine;
    Write m_write;
    Block m_block = Block::None;
    QList<QByteArray> m_lines;
    qsizetype m_received = 0; // bytes of the block being received
    int m_logLevel = 0;
    QString m_punctuation = QStringLiteral("none");
    bool m_speaking = false;
    bool m_quit = false;
    QList<SsmlText::Mark> m_marks; // of the message being spoken, not yet heard
};

} // namespace speech

#include "speech/dispatcher/OutputModule.h"

#include "speech/mandarin/MandarinReader.h"
#include "speech/synthesis/ETextToSpeech.h"
#include "speech/synthesis/FeedbackEvent.h"

#include <QHash>
#include <QStringDecoder>

#include <cmath>
#include <cstdio>

namespace speech {

namespace {

// Text as it came, if it is UTF-8; a null string if it is not.
QString decoded(const QByteArray &bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8);
    QString text = decoder(bytes);
    if (decoder.hasError())
        return QString();
    return text.isNull() ? QStringLiteral("") : text;
}

// The event of an index mark passed. A name is the client's text: it is written on
// one line, whatever it holds, so that it cannot end the event and forge another.
QByteArray indexMark(const SsmlText::Mark &mark)
{
    QByteArray name = mark.name.toUtf8();
    for (char &c : name)
        if (uchar(c) < 0x20 || c == 0x7f)
            c = ' ';
    return "700-" + name + "\n700 INDEX MARK\n";
}

// Speech Dispatcher's language codes for ours: "zh" for Mandarin, "en-US".
QString clientLanguage(const QString &language)
{
    if (language == u"cmn" || language.startsWith(u"cmn-"))
        return QStringLiteral("zh");
    const qsizetype dash = language.indexOf(u'-');
    return dash < 0 ? language : language.left(dash) + language.mid(dash).toUpper();
}

} // namespace

OutputModule::OutputModule(ETextToSpeech &engine, Write write, QObject *parent)
    : QObject(parent), m_engine(engine), m_write(std::move(write))
{
    connect(&m_engine, &ETextToSpeech::wordHeard, this, &OutputModule::heard);
}

void OutputModule::reply(const QByteArray &lines)
{
    m_write(lines);
}

void OutputModule::take(const QByteArray &line)
{
    if (m_block == Block::None) {
        command(line.trimmed());
        return;
    }
    if (line == ".") {
        endBlock();
        return;
    }
    // A message beyond the largest is taken in to its end and then refused.
    m_received += line.size() + 1;
    if (m_received > kLargestMessage) {
        m_lines.clear();
        return;
    }
    // A line of the message that starts with a dot has one more before it.
    m_lines.append(line.startsWith("..") ? line.mid(1) : line);
}

void OutputModule::command(const QByteArray &line)
{
    m_lines.clear();
    if (line == "INIT") {
        if (m_engine.IsReady())
            reply("299-Vocarim: initialized successfully.\n299 OK LOADED SUCCESSFULLY\n");
        else
            reply("399-Vocarim: no voice could be loaded.\n399 ERROR CANT INIT MODULE\n");
    } else if (line == "SPEAK" || line == "CHAR" || line == "KEY" || line == "SOUND_ICON") {
        if (m_speaking) { // the server stops a message before it sends another
            reply("401 ERROR ALREADY SPEAKING\n");
            return;
        }
        m_block = line == "SPEAK" ? Block::Speak : line == "CHAR" ? Block::Char : line == "KEY" ? Block::Key : Block::Icon;
        reply("202 OK RECEIVING MESSAGE\n");
    } else if (line == "SET") {
        m_block = Block::Set;
        reply("203 OK RECEIVING SETTINGS\n");
    } else if (line == "AUDIO") {
        m_block = Block::Audio;
        reply("207 OK RECEIVING AUDIO SETTINGS\n");
    } else if (line == "LOGLEVEL") {
        m_block = Block::LogLevel;
        reply("207 OK RECEIVING LOGLEVEL SETTINGS\n");
    } else if (line == "LIST VOICES") {
        QByteArray list;
        for (const VoiceInfo &voice : m_engine.voiceInfos())
            list += "200-" + voice.displayName.toUtf8() + '\t' + clientLanguage(voice.language).toUtf8() + "\tnone\n";
        reply(list + "200 OK VOICE LIST SENT\n");
    } else if (line == "STOP" || line == "PAUSE") {
        // No reply: the event says when the sound has stopped, which is at once.
        if (m_speaking) {
            m_speaking = false;
            m_marks.clear();
            m_engine.Stop();
            reply(line == "STOP" ? "703 STOP\n" : "704 PAUSE\n");
        }
    } else if (line == "QUIT") {
        if (m_speaking)
            m_engine.Stop();
        m_speaking = false;
        m_quit = true;
        reply("210 OK QUIT\n");
    } else if (!line.isEmpty()) {
        reply("300 ERROR UNKNOWN COMMAND\n");
    }
}

void OutputModule::endBlock()
{
    const Block block = m_block;
    m_block = Block::None;
    const QList<QByteArray> lines = std::exchange(m_lines, {});
    if (std::exchange(m_received, 0) > kLargestMessage) {
        reply(block == Block::Set || block == Block::Audio || block == Block::LogLevel
                  ? "303 ERROR INVALID PARAMETER OR VALUE\n" : "301 ERROR CANT SPEAK\n");
        return;
    }
    switch (block) {
    case Block::Set:
        reply(apply(lines) ? "203 OK SETTINGS RECEIVED\n" : "303 ERROR INVALID PARAMETER OR VALUE\n");
        return;
    case Block::Audio:
        // The sound goes to the session's sound server through the program's own
        // output, whose stop is heard at once; the server's own audio is declined.
        if (lines.contains("audio_output_method=server"))
            reply("303 ERROR INVALID PARAMETER OR VALUE\n");
        else
            reply("203 OK AUDIO INITIALIZED\n");
        return;
    case Block::LogLevel:
        for (const QByteArray &setting : lines)
            if (setting.startsWith("log_level="))
                m_logLevel = setting.mid(10).toInt();
        reply("203 OK LOGLEVEL SET\n");
        return;
    default:
        break;
    }
    const QString message = decoded(lines.join('\n'));
    if (message.isNull()) {
        reply("305 ERROR NOT VALID UTF-8\n");
        return;
    }
    if (block == Block::Icon) { // no sound icons of our own: nothing is said
        reply("200 OK SPEAKING\n701 BEGIN\n702 END\n");
        return;
    }
    if (block == Block::Char || block == Block::Key) {
        speak(nameOfKey(message.trimmed(), chineseVoice()), {});
        return;
    }
    const SsmlText ssml = SsmlText::parse(message);
    if (!ssml.valid) {
        reply("306 ERROR NOT VALID SSML\n");
        return;
    }
    speak(ssml.text, ssml.marks);
}

void OutputModule::speak(const QString &written, const QList<SsmlText::Mark> &writtenMarks)
{
    // Punctuation said by name moves the marks with the words after it.
    QList<qsizetype> places;
    const QString text = withPunctuationSaid(written, m_punctuation, chineseVoice(), &places);
    QList<SsmlText::Mark> marks = writtenMarks;
    for (SsmlText::Mark &mark : marks)
        mark.at = places.value(mark.at, text.size());
    if (text.trimmed().isEmpty() && marks.isEmpty()) { // nothing to say: said at once
        reply("200 OK SPEAKING\n701 BEGIN\n702 END\n");
        return;
    }
    reply("200 OK SPEAKING\n");
    // At the server's most detailed log level, the log says how Chinese is read (the
    // syllables vocarim-pinyin prints); the text itself is never logged otherwise.
    if (m_logLevel >= 5 && chineseVoice()) {
        static const MandarinReader &reader = MandarinReader::shared();
        // Of a long text, its start: the log is no place for a book.
        const QByteArray said = MandarinReader::spoken(reader.read(QStringView(text).left(kLoggedReading))).toUtf8();
        std::fprintf(stderr, "vocarim: reading: %s\n", said.constData());
        std::fflush(stderr);
    }
    m_marks = marks;
    m_speaking = true;
    m_engine.Speak(0, text, this);
}

void OutputModule::heard(int start, int length)
{
    if (!m_speaking || length <= 0)
        return;
    // Every mark up to the word now heard has been passed.
    QByteArray passed;
    while (!m_marks.isEmpty() && m_marks.first().at <= start)
        passed += indexMark(m_marks.takeFirst());
    if (!passed.isEmpty())
        reply(passed);
}

bool OutputModule::event(QEvent *event)
{
    if (event->type() != FeedbackEvent::eventType())
        return QObject::event(event);
    if (!m_speaking)
        return true;
    const int kind = static_cast<FeedbackEvent *>(event)->kind();
    if (kind == 1) {
        reply("701 BEGIN\n");
    } else if (kind == 2) {
        QByteArray end;
        for (const SsmlText::Mark &mark : std::as_const(m_marks))
            end += indexMark(mark);
        m_marks.clear();
        m_speaking = false;
        reply(end + "702 END\n");
    }
    return true;
}

bool OutputModule::apply(const QList<QByteArray> &lines)
{
    bool understood = true;
    QString language, voice;
    for (const QByteArray &line : lines) {
        const qsizetype equals = line.indexOf('=');
        if (equals < 0) {
            understood = false;
            continue;
        }
        const QByteArray name = line.left(equals).trimmed();
        const QString value = decoded(line.mid(equals + 1).trimmed());
        if (value.isNull()) {
            understood = false;
            continue;
        }
        if (value == u"NULL")
            continue;
        bool number = false;
        const int n = value.toInt(&number);
        if (name == "rate" || name == "volume" || name == "pitch") {
            // -100..100 on the client's side, 0 the normal; -10..10 (rate, pitch) and
            // 0..100 (volume) here, where 100 is the voice's own loudness, which
            // nothing goes beyond.
            if (!number || n < -100 || n > 100)
                understood = false;
            else if (name == "rate")
                m_engine.SetRate(int(std::lround(n / 10.0)));
            else if (name == "pitch")
                m_engine.SetPitch(int(std::lround(n / 10.0)));
            else
                m_engine.SetVolume(std::min(100, 100 + n));
        } else if (name == "language") {
            language = value;
        } else if (name == "synthesis_voice") {
            voice = value;
        } else if (name == "punctuation_mode") {
            if (QStringList{QStringLiteral("none"), QStringLiteral("some"), QStringLiteral("most"), QStringLiteral("all")}
                    .contains(value))
                m_punctuation = value;
            else
                understood = false;
        }
        // pitch_range, spelling and capitals: the voices have no such settings.
    }
    if (!language.isEmpty() && !chooseLanguage(language))
        understood = false;
    if (!voice.isEmpty() && !m_engine.SetVoice(voice))
        understood = false; // an unknown name leaves the voice as it was
    return understood;
}

bool OutputModule::chooseLanguage(const QString &language)
{
    // The first voice listed for the language: the Mandarin voice the program starts
    // with for zh, the clearest English one for en.
    const QString wanted = language.toLower();
    const QString primary = wanted.section(u'-', 0, 0);
    const QList<VoiceInfo> voices = m_engine.voiceInfos();
    for (const bool exact : {true, false}) {
        for (const VoiceInfo &voice : voices) {
            const QString theirs = clientLanguage(voice.language).toLower();
            if (exact ? theirs == wanted : theirs.section(u'-', 0, 0) == primary) {
                if (voice.displayName == m_engine.currentVoice() || theirs.section(u'-', 0, 0) != primary)
                    return true; // the current voice speaks it already
                return m_engine.SetVoice(voice.displayName);
            }
        }
    }
    return false;
}

bool OutputModule::chineseVoice() const
{
    for (const VoiceInfo &voice : m_engine.voiceInfos())
        if (voice.displayName == m_engine.currentVoice())
            return clientLanguage(voice.language) == u"zh";
    return false;
}

QString OutputModule::withPunctuationSaid(const QString &text, const QString &mode, bool chinese,
                                          QList<qsizetype> *places)
{
    static const QString ofSentences = QStringLiteral("，。、；：？！…,.;:?!");
    QString said;
    said.reserve(text.size());
    for (const QChar c : text) {
        if (places)
            places->append(said.size());
        const bool mark = c.isPunct() || c.isSymbol();
        const bool say = mode == u"all" ? mark
                         : mode == u"most" ? mark && !ofSentences.contains(c)
                         : mode == u"some" ? c.isSymbol() || QStringView(u"@#%&*_\\/|").contains(c)
                                           : false;
        if (!say) {
            said += c;
            continue;
        }
        const QString name = nameOfKey(QString(c), chinese);
        said += u' ' + name + u' ';
    }
    if (places)
        places->append(said.size());
    return said;
}

QString OutputModule::nameOfKey(const QString &key, bool chinese)
{
    // Keys by their names in the protocol, and characters that are not said by
    // themselves, as a screen reader says them.
    static const QHash<QString, QPair<QString, QString>> names{
        {QStringLiteral("space"), {QStringLiteral("空格"), QStringLiteral("space")}},
        {QStringLiteral(" "), {QStringLiteral("空格"), QStringLiteral("space")}},
        {QStringLiteral("enter"), {QStringLiteral("回车"), QStringLiteral("enter")}},
        {QStringLiteral("tab"), {QStringLiteral("制表符"), QStringLiteral("tab")}},
        {QStringLiteral("backspace"), {QStringLiteral("退格"), QStringLiteral("backspace")}},
        {QStringLiteral("escape"), {QStringLiteral("退出键"), QStringLiteral("escape")}},
        {QStringLiteral("delete"), {QStringLiteral("删除"), QStringLiteral("delete")}},
        {QStringLiteral("insert"), {QStringLiteral("插入"), QStringLiteral("insert")}},
        {QStringLiteral("home"), {QStringLiteral("行首"), QStringLiteral("home")}},
        {QStringLiteral("end"), {QStringLiteral("行尾"), QStringLiteral("end")}},
        {QStringLiteral("page-up"), {QStringLiteral("上一页"), QStringLiteral("page up")}},
        {QStringLiteral("page-down"), {QStringLiteral("下一页"), QStringLiteral("page down")}},
        {QStringLiteral("up"), {QStringLiteral("上"), QStringLiteral("up")}},
        {QStringLiteral("down"), {QStringLiteral("下"), QStringLiteral("down")}},
        {QStringLiteral("left"), {QStringLiteral("左"), QStringLiteral("left")}},
        {QStringLiteral("right"), {QStringLiteral("右"), QStringLiteral("right")}},
        {QStringLiteral("shift"), {QStringLiteral("上档"), QStringLiteral("shift")}},
        {QStringLiteral("control"), {QStringLiteral("控制"), QStringLiteral("control")}},
        {QStringLiteral("alt"), {QStringLiteral("Alt"), QStringLiteral("alt")}},
        {QStringLiteral("double-quote"), {QStringLiteral("双引号"), QStringLiteral("double quote")}},
        {QStringLiteral("underscore"), {QStringLiteral("下划线"), QStringLiteral("underscore")}},
        {QStringLiteral(","), {QStringLiteral("逗号"), QStringLiteral("comma")}},
        {QStringLiteral("."), {QStringLiteral("点"), QStringLiteral("dot")}},
        {QStringLiteral("，"), {QStringLiteral("逗号"), QStringLiteral("comma")}},
        {QStringLiteral("。"), {QStringLiteral("句号"), QStringLiteral("full stop")}},
        {QStringLiteral("?"), {QStringLiteral("问号"), QStringLiteral("question mark")}},
        {QStringLiteral("!"), {QStringLiteral("感叹号"), QStringLiteral("exclamation mark")}},
        {QStringLiteral("-"), {QStringLiteral("减号"), QStringLiteral("dash")}},
        {QStringLiteral("/"), {QStringLiteral("斜杠"), QStringLiteral("slash")}},
        {QStringLiteral("@"), {QStringLiteral("艾特"), QStringLiteral("at")}},
        {QStringLiteral("#"), {QStringLiteral("井号"), QStringLiteral("hash")}},
        {QStringLiteral("*"), {QStringLiteral("星号"), QStringLiteral("star")}},
    };
    if (key.size() > 1 && key.contains(u'_')) { // a key with its modifiers: shift_a
        QStringList parts;
        for (const QString &part : key.split(u'_', Qt::SkipEmptyParts))
            parts.append(nameOfKey(part, chinese));
        return parts.join(u' ');
    }
    const auto found = names.constFind(key.isEmpty() ? QStringLiteral(" ") : key);
    if (found != names.constEnd())
        return chinese ? found->first : found->second;
    return key;
}

} // namespace speech

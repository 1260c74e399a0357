#include "speech/dispatcher/SsmlText.h"

#include <QXmlStreamReader>

namespace speech {

SsmlText SsmlText::parse(const QString &message)
{
    SsmlText result;
    // Speech Dispatcher wraps every message in <speak>; a message without markup is
    // plain text.
    if (!message.trimmed().startsWith(u'<')) {
        result.text = message;
        result.valid = true;
        return result;
    }
    // The XML reader compares each attribute of an element with all before it: an
    // element with tens of thousands takes seconds. No SSML element has more than a
    // few, so a message with an element of more than kMostAttributes is not SSML.
    // (Counting the = signs inside a tag may count some in values: never fewer.)
    qsizetype inTag = -1;
    for (const QChar c : message) {
        if (c == u'<')
            inTag = 0;
        else if (c == u'>')
            inTag = -1;
        else if (c == u'=' && inTag >= 0 && ++inTag > kMostAttributes)
            return result;
    }
    QXmlStreamReader xml(message);
    while (!xml.atEnd()) {
        switch (xml.readNext()) {
        case QXmlStreamReader::Characters:
            result.text += xml.text();
            break;
        case QXmlStreamReader::StartElement:
            if (xml.name() == u"mark")
                result.marks.append({result.text.size(), xml.attributes().value(QLatin1String("name")).toString()});
            else if (xml.name() == u"break" || xml.name() == u"p" || xml.name() == u"s")
                result.text += u'\n'; // a pause where the markup asks for one
            break;
        default:
            break;
        }
    }
    result.valid = !xml.hasError();
    return result;
}

} // namespace speech

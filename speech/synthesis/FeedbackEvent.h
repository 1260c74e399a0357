#pragma once

#include <QEvent>

namespace speech {

// The report of the speech engine to its feedback label: kind 1 when speaking of a
// text starts, 2 when it ends; the second value is always 0.
class FeedbackEvent : public QEvent
{
public:
    static QEvent::Type eventType()
    {
        static const int type = QEvent::registerEventType();
        return static_cast<QEvent::Type>(type);
    }

    FeedbackEvent(int kind, int value) : QEvent(eventType()), m_kind(kind), m_value(value) {}

    int kind() const { return m_kind; }
    int value() const { return m_value; }

private:
    int m_kind;
    int m_value;
};

} // namespace speech

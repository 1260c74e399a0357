#pragma once

#include "speech/synthesis/FeedbackEvent.h"

#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QPair>
#include <QTest>

// Stands in for a feedback label: records every report that reaches it, in order.
class FeedbackRecorder : public QObject
{
public:
    QList<int> kinds;
    QList<qint64> times; // ms since construction

    FeedbackRecorder() { m_clock.start(); }

    bool event(QEvent *event) override
    {
        if (event->type() == speech::FeedbackEvent::eventType()) {
            kinds.append(static_cast<speech::FeedbackEvent *>(event)->kind());
            times.append(m_clock.elapsed());
            return true;
        }
        return QObject::event(event);
    }

    bool waitFor(qsizetype count, int timeoutMs = 20000)
    {
        return QTest::qWaitFor([&] { return kinds.size() >= count; }, timeoutMs);
    }

private:
    QElapsedTimer m_clock;
};

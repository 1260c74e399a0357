#pragma once

#include <QApplication>
#include <QDeadlineTimer>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>

// Acts on the next modal box of type T once it is up, as a user would answer it. Set
// it up before the call that opens the box; it gives up after `timeoutMs`.
template <class T>
void whenModal(std::function<void(T *)> action, int timeoutMs = 20000)
{
    auto *timer = new QTimer;
    timer->setInterval(20);
    const QDeadlineTimer deadline(timeoutMs);
    QObject::connect(timer, &QTimer::timeout, [timer, deadline, action] {
        QWidget *modal = QApplication::activeModalWidget();
        T *box = qobject_cast<T *>(modal);
        if (box && box->isVisible()) {
            timer->stop();
            timer->deleteLater();
            action(box);
        } else if (deadline.hasExpired()) {
            timer->stop();
            timer->deleteLater();
        }
    });
    timer->start();
}

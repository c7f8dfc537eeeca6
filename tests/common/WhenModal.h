// Acting on a modal dialog as soon as its loop runs: the test queues the
// answer, then does what opens the dialog.
#pragma once

#include <QApplication>
#include <QTimer>

#include <functional>
#include <memory>

// Runs act on the next modal dialog of type T (checked on every pass of the
// event loop, at most for ms milliseconds).
template <typename T>
void WhenModalDialog(std::function<void(T*)> act, int ms = 8000)
{
    auto* timer = new QTimer;
    timer->setInterval(5);
    auto left = std::make_shared<int>(ms / 5);
    QObject::connect(timer, &QTimer::timeout, [timer, act, left] {
        auto* dialog = qobject_cast<T*>(QApplication::activeModalWidget());
        if (!dialog && --*left > 0)
            return;
        timer->stop();
        timer->deleteLater();
        if (dialog)
            act(dialog);
    });
    timer->start();
}

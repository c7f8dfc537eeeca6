// What the do-not-disturb tests share: acting on a modal box as soon as it
// runs, and the settings and globals of the dialog put back to their defaults.
#pragma once

#include <QApplication>
#include <QTimer>

#include <functional>

// Runs act on the next modal dialog of type T once its loop runs (checked on
// every pass of the event loop, at most for ms milliseconds).
template <typename T>
void WhenModal(std::function<void(T*)> act, int ms = 8000)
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

// The dialog's globals and settings as a fresh start has them.
void ResetDndState();

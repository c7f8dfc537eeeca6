// Scripts and real mouse clicks on the page of the browser tab's control: a
// script's value waited for, and a left click at the centre of an element,
// given once the page takes input (a probe click on an empty corner of the
// page must have reached it first: input that comes before the page has drawn
// itself is dropped by the engine).
#pragma once

#include "common/PumpUntil.h"
#include "platform/WebBrowserControl.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

inline QVariant RunPageScript(WebBrowserControl* browser, const QString& script)
{
    bool done = false;
    QVariant value;
    browser->ExecScript(script, [&](const QVariant& v) {
        value = v;
        done = true;
    });
    EXPECT_TRUE(PumpUntil([&] { return done; })) << script.toStdString();
    return value;
}

inline QString JsonString(const QString& text)
{
    return QString::fromUtf8(QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact)).mid(1).chopped(1);
}

// True once a click on the page's top-left corner reaches the document.
inline bool WaitForPageInput(WebBrowserControl* browser)
{
    RunPageScript(browser, QStringLiteral("if(!window.probe){window.probe=1;document.addEventListener('mousedown',"
                                          "function(){document.documentElement.dataset.probed='1';},true);}true"));
    QWidget* target = browser->Widget()->focusProxy();
    if (!target)
        return false;
    for (int attempt = 0; attempt < 100; ++attempt) {
        QTest::mouseClick(target, Qt::LeftButton, Qt::NoModifier, QPoint(2, 2));
        if (PumpUntil([&] {
                return RunPageScript(browser, QStringLiteral("document.documentElement.dataset.probed === '1'")).toBool();
            },
                      100))
            return true;
    }
    return false;
}

// A real left click at the centre of the element the selector finds (in the
// page, or in the document of the frame frameSelector finds).
inline void ClickPageElement(WebBrowserControl* browser, const QString& selector, const QString& frameSelector = QString())
{
    ASSERT_TRUE(WaitForPageInput(browser));
    const QString find =
        QStringLiteral("(function(){var d=document,x=0,y=0;var f=%2;if(f){var fr=d.querySelector(f).getBoundingClientRect();"
                       "x=fr.left;y=fr.top;d=d.querySelector(f).contentDocument;}"
                       "var r=d.querySelector(%1).getBoundingClientRect();"
                       "return JSON.stringify({x:x+r.left+r.width/2,y:y+r.top+r.height/2});})()")
            .arg(JsonString(selector), frameSelector.isEmpty() ? QStringLiteral("null") : JsonString(frameSelector));
    const QJsonObject at = QJsonDocument::fromJson(RunPageScript(browser, find).toString().toUtf8()).object();
    ASSERT_FALSE(at.isEmpty()) << selector.toStdString();
    const QPoint point(qRound(at.value("x").toDouble()), qRound(at.value("y").toDouble()));
    QTest::mouseClick(browser->Widget()->focusProxy(), Qt::LeftButton, Qt::NoModifier, point);
}

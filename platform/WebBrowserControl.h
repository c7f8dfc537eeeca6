// WebBrowserControl: the web browser control of the browser tab - a page view
// that navigates, goes back and forward, reloads, stops and runs a script of
// the tab's own in the page, and tells the tab before every navigation and
// when a page has loaded. The control lives in a module of its own
// (platform/webengine), which WebBrowserModule loads when the tab first needs
// it, so the program carries the web engine only when a browser tab is used.
// Only this header is shared between the program and the module.
#pragma once

#include <QString>
#include <QUrl>
#include <QVariant>
#include <QtPlugin>

#include <functional>

class QWidget;

// How a navigation came about, as the engine reports it.
enum class WebNavigationKind { LinkClicked, Typed, FormSubmitted, BackForward, Reload, Other, Redirect };

// What the control tells its owner; called on the user-interface thread.
class WebBrowserEvents {
public:
    virtual ~WebBrowserEvents() = default;
    // A navigation of the page or of one of its frames is about to start.
    // Returning true cancels it. A navigation to an address the engine does
    // not load itself (such as "tel:") is reported only when the operator's
    // own input started it, and never goes anywhere else.
    virtual bool OnBeforeNavigate(const QUrl& url, WebNavigationKind kind, bool mainFrame) = 0;
    // The page (main frame) has finished loading; ok is false when it failed.
    virtual void OnDocumentComplete(bool ok) = 0;
};

class WebBrowserControl {
public:
    virtual ~WebBrowserControl() = default;
    // The view, a child of the parent given at creation; it dies with its parent.
    virtual QWidget* Widget() = 0;
    // Loads the address (an empty address loads the empty page).
    virtual void Navigate(const QUrl& url) = 0;
    // True once a navigation has started: until then there is no document.
    virtual bool HasDocument() const = 0;
    virtual void Back() = 0;
    virtual void Forward() = 0;
    virtual void Refresh() = 0;
    virtual void Stop() = 0;
    // Runs a script in a world of its own beside the page's scripts (they
    // share the document only). done, when given, gets the script's value:
    // an invalid value when the script failed.
    virtual void ExecScript(const QString& script, std::function<void(const QVariant&)> done) = 0;
    // The address of the page shown.
    virtual QUrl LocationURL() const = 0;
};

// The module's one export: makes controls.
class WebBrowserFactory {
public:
    virtual ~WebBrowserFactory() = default;
    // A new control as a child of parent, reporting to events (which must
    // outlive it).
    virtual WebBrowserControl* CreateControl(QWidget* parent, WebBrowserEvents* events) = 0;
};

#define WebBrowserFactory_iid "org.quorvel.WebBrowserFactory/1.0"
Q_DECLARE_INTERFACE(WebBrowserFactory, WebBrowserFactory_iid)

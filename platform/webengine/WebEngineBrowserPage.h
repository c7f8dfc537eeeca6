// The page of the browser control: reports every navigation to the control's
// owner, who may cancel it. Addresses the engine does not load itself (such
// as "tel:") reach it only when the operator's own input started them (the
// engine's policy for unknown schemes), and are never handed to the desktop.
#pragma once

#include "platform/WebBrowserControl.h"

#include <QWebEnginePage>

class WebEngineBrowserPage : public QWebEnginePage {
    Q_OBJECT
public:
    WebEngineBrowserPage(WebBrowserEvents* events, QObject* parent);

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;

private:
    WebBrowserEvents* m_events;
};

#include "platform/webengine/WebEngineBrowserPage.h"

#include <QWebEngineSettings>

namespace {

WebNavigationKind kindOf(QWebEnginePage::NavigationType type)
{
    switch (type) {
    case QWebEnginePage::NavigationTypeLinkClicked: return WebNavigationKind::LinkClicked;
    case QWebEnginePage::NavigationTypeTyped: return WebNavigationKind::Typed;
    case QWebEnginePage::NavigationTypeFormSubmitted: return WebNavigationKind::FormSubmitted;
    case QWebEnginePage::NavigationTypeBackForward: return WebNavigationKind::BackForward;
    case QWebEnginePage::NavigationTypeReload: return WebNavigationKind::Reload;
    case QWebEnginePage::NavigationTypeRedirect: return WebNavigationKind::Redirect;
    default: return WebNavigationKind::Other;
    }
}

bool loadsItself(const QUrl& url)
{
    static const QStringList schemes{QStringLiteral("http"), QStringLiteral("https"), QStringLiteral("file"),
                                     QStringLiteral("about"), QStringLiteral("data"), QStringLiteral("blob"),
                                     QStringLiteral("qrc")};
    return schemes.contains(url.scheme().toLower());
}

} // namespace

WebEngineBrowserPage::WebEngineBrowserPage(WebBrowserEvents* events, QObject* parent)
    : QWebEnginePage(parent), m_events(events)
{
    // An address of another scheme is reported only when a user gesture
    // started its navigation; scripts, timers and frames on their own never
    // reach it.
    settings()->setUnknownUrlSchemePolicy(QWebEngineSettings::AllowUnknownUrlSchemesFromUserInteraction);
    settings()->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
}

bool WebEngineBrowserPage::acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame)
{
    const bool cancel = m_events && m_events->OnBeforeNavigate(url, kindOf(type), isMainFrame);
    // What the engine cannot load itself would go to the desktop's handler:
    // it never does from here.
    if (!loadsItself(url))
        return false;
    return !cancel;
}

/*
 * Adapts a web engine view to the browser control interface: commands go to the view, scripts to
 * its page, and the page's load signals come back as m_started and OnDocumentComplete.
 */
#include "platform/webengine/WebEngineBrowser.h"

#include "platform/webengine/WebEngineBrowserPage.h"

#include <QWebEngineScript>

WebEngineBrowser::WebEngineBrowser(QWidget* parent, WebBrowserEvents* events)
    : QWebEngineView(parent), m_page(new WebEngineBrowserPage(events, this))
{
    setPage(m_page);
    connect(m_page, &QWebEnginePage::loadStarted, this, [this] { m_started = true; });
    // The lambda keeps the raw events pointer, so a non-null one must outlive the page's signals.
    connect(m_page, &QWebEnginePage::loadFinished, this, [events](bool ok) {
        if (events)
            events->OnDocumentComplete(ok);
    });
}

WebEngineBrowser::~WebEngineBrowser() = default;

void WebEngineBrowser::Navigate(const QUrl& url)
{
    m_started = true;
    load(url.isEmpty() ? QUrl(QStringLiteral("about:blank")) : url);
}

void WebEngineBrowser::Back() { back(); }

void WebEngineBrowser::Forward() { forward(); }

void WebEngineBrowser::Refresh() { reload(); }

void WebEngineBrowser::Stop() { stop(); }

void WebEngineBrowser::ExecScript(const QString& script, std::function<void(const QVariant&)> done)
{
    // ApplicationWorld keeps the script's variables apart from the page's own scripts.
    m_page->runJavaScript(script, QWebEngineScript::ApplicationWorld, [done](const QVariant& result) {
        if (done)
            done(result);
    });
}

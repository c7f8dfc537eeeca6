// The browser control over the web engine: a view with its own page.
#pragma once

#include "platform/WebBrowserControl.h"

#include <QWebEngineView>

class WebEngineBrowserPage;

class WebEngineBrowser : public QWebEngineView, public WebBrowserControl {
    Q_OBJECT
public:
    WebEngineBrowser(QWidget* parent, WebBrowserEvents* events);
    ~WebEngineBrowser() override;

    QWidget* Widget() override { return this; }
    void Navigate(const QUrl& url) override;
    // True from the first Navigate or load start on, even while that load is running or after it
    // failed.
    bool HasDocument() const override { return m_started; }
    void Back() override;
    void Forward() override;
    void Refresh() override;
    void Stop() override;
    // The result arrives later through done, which may be empty.
    void ExecScript(const QString& script, std::function<void(const QVariant&)> done) override;
    QUrl LocationURL() const override { return url(); }

private:
    // Child of this view, which deletes it through Qt's ownership.
    WebEngineBrowserPage* m_page;
    bool m_started = false;
};

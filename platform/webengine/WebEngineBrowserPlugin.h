// The module's export: the factory of browser controls.
#pragma once

#include "platform/WebBrowserControl.h"

#include <QObject>

class WebEngineBrowserPlugin : public QObject, public WebBrowserFactory {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID WebBrowserFactory_iid)
    Q_INTERFACES(WebBrowserFactory)
public:
    WebBrowserControl* CreateControl(QWidget* parent, WebBrowserEvents* events) override;
};

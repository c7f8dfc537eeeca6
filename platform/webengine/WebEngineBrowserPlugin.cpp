/*
 * Makes a new WebEngineBrowser per call; a non-null parent widget owns it.
 */
#include "platform/webengine/WebEngineBrowserPlugin.h"

#include "platform/webengine/WebEngineBrowser.h"

WebBrowserControl* WebEngineBrowserPlugin::CreateControl(QWidget* parent, WebBrowserEvents* events)
{
    return new WebEngineBrowser(parent, events);
}

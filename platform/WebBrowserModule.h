// WebBrowserModule: finds and loads the browser control's module
// ("libQuorvelWebBrowser.so") in the program folder at the first request, and
// keeps it loaded for the rest of the run. Nothing else of the program links
// the web engine, so a run that never shows a browser tab never loads it.
#pragma once

#include <QString>

class WebBrowserFactory;

class WebBrowserModule {
public:
    static constexpr const char* kFileName = "libQuorvelWebBrowser.so";

    // The module's factory, loaded now if it is not yet; null when the module
    // is missing or cannot be loaded (error, when given, says why).
    static WebBrowserFactory* Factory(QString* error = nullptr);
    static bool IsLoaded();

    // The folder the module is looked up in: the executable's folder, unless
    // set (a test runs the console from a copy of the program folder).
    static void setProgramFolder(const QString& folder);
    static QString programFolder();
};

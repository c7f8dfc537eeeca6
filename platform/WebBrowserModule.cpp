#include "platform/WebBrowserModule.h"

#include "platform/WebBrowserControl.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QPluginLoader>

namespace {

QString g_folder;
QPluginLoader* g_loader = nullptr;
WebBrowserFactory* g_factory = nullptr;

} // namespace

void WebBrowserModule::setProgramFolder(const QString& folder) { g_folder = folder; }

QString WebBrowserModule::programFolder()
{
    return g_folder.isEmpty() ? QCoreApplication::applicationDirPath() : g_folder;
}

bool WebBrowserModule::IsLoaded() { return g_factory != nullptr; }

WebBrowserFactory* WebBrowserModule::Factory(QString* error)
{
    if (g_factory)
        return g_factory;
    // Only the program folder is searched, never a library path.
    const QString path = QDir(programFolder()).absoluteFilePath(QString::fromLatin1(kFileName));
    QString why;
    if (!QCoreApplication::testAttribute(Qt::AA_ShareOpenGLContexts)) {
        // The engine cannot draw without the shared contexts, which only a
        // start with a browser tab in the configuration asks for.
        why = QStringLiteral("the browser tab was enabled after the program started: restart the program to use it");
    } else if (!QFileInfo(path).isFile()) {
        why = QStringLiteral("%1 is missing").arg(path);
    } else {
        // Kept for the whole run: the controls made by the module live until
        // the main window goes, and the module is never unloaded.
        auto* loader = new QPluginLoader(path);
        loader->setLoadHints(QLibrary::ResolveAllSymbolsHint);
        QObject* instance = loader->instance();
        if (auto* factory = qobject_cast<WebBrowserFactory*>(instance)) {
            g_loader = loader;
            g_factory = factory;
            return g_factory;
        }
        why = instance ? QStringLiteral("%1 is not the browser module").arg(path) : loader->errorString();
        delete loader;
    }
    if (error)
        *error = why;
    return nullptr;
}

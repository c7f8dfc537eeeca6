// Test entry point: every test program owns one QApplication so that windows,
// timers and posted messages work as they do in the console.
#include "foundation/AppLog.h"
#include "platform/PlatformLog.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {
// The offscreen platform's screen is 800 x 600 unless told otherwise; the
// console is laid out for an operator's monitor, so the tests get one.
void useOperatorScreen(const QTemporaryDir& dir)
{
    const QString config = QDir(dir.path()).filePath(QStringLiteral("offscreen.json"));
    QFile f(config);
    if (!f.open(QIODevice::WriteOnly))
        return;
    f.write(R"({"screens": [{"name": "Operator", "x": 0, "y": 0, "width": 1920, "height": 1080,
                "logicalDpiX": 96, "logicalDpiY": 96}]})");
    f.close();
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + QFile::encodeName(config));
}
} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir dir;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") || qgetenv("QT_QPA_PLATFORM") == "offscreen")
        useOperatorScreen(dir);
    // As the console's start-up does, for the browser tab's web engine module.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    // The platform layer logs into the program log, as the console's start-up sets it.
    SetPlatformLogSink(&AppLog);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

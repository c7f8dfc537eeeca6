// Quorvel: the attendant console. The application object runs everything.
#include "app/CTarnixApp.h"
#include "console/BenchTrace.h"
#include "foundation/AppLog.h"
#include "platform/FontConfigWarmUp.h"
#include "platform/sipsdk/DatagramGuard.h"

#include <cstdio>

int main(int argc, char** argv)
{
    BenchTrace::StartupStep("main");
    // Read while the application object and the databases are made.
    const FontConfigWarmUp fontConfig;
    // SIP messages the stack's parser would not survive are dropped before the
    // stack reads them. Their senders go to the program log and, as the log
    // window is often off, to standard error as well.
    DatagramGuard::setLogSink([](const QString& tag, const QString& text) {
        AppLog(tag, text);
        std::fprintf(stderr, "%s: %s: %s\n", QV_PROGRAM_NAME, tag.toUtf8().constData(), text.toUtf8().constData());
        std::fflush(stderr);
    });
    return CTarnixApp::Main(argc, argv);
}

#include "controls/ConsoleHost.h"

namespace {

// The host while no main window is there. Every hook is spelled out, so a
// new hook must be decided here too.
class NullConsoleHost final : public ConsoleHost {
public:
    BOOL PreTranslateMessage(QKeyEvent*) override { return FALSE; }
    void LayoutCurrentView() override {}
    void SetOperatorStatus(int) override {}
    bool IsMessageWaiting() override { return false; }
    void SetMessageWaiting(bool) override {}
    void GetTabFont(QString&, int&, int&, int&, int&) override {}
    void GetBackgroundColor(int&, int&, int&) override {}
    void ShowOperatorInTitle(const QString&) override {}
    void FocusMainWindow() override {}
};

NullConsoleHost nullHost;
ConsoleHost* currentHost = &nullHost;
} // namespace

ConsoleHost& consoleHost() { return *currentHost; }

void SetConsoleHost(ConsoleHost* host) { currentHost = host != nullptr ? host : &nullHost; }

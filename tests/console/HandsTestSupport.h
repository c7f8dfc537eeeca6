// The real main window over the recording SDK for the keyboard, notes and
// drag tests: two registered accounts, calls put on lines directly, and the
// log of the test.
#pragma once

#include "FaceTestSupport.h"

#include "common/FakeSipSdk.h"
#include "foundation/AppLog.h"
#include "foundation/AppSettings.h"
#include "foundation/SIPAccount.h"
#include "sipengine/SIPEngine.h"
#include "sipengine/SIPLine.h"

#include <QApplication>

class HandsWindowTest : public FaceWindowTest {
protected:
    void SetUp() override
    {
        FaceWindowTest::SetUp();
        SetAppLogHook([this](const QString& tag, const QString& text) { logs << tag + QStringLiteral(": ") + text; });
        addAccount(QStringLiteral("Desk"), QStringLiteral("200"), 5060);
        addAccount(QStringLiteral("Night"), QStringLiteral("201"), 5060);
    }
    void TearDown() override
    {
        FaceWindowTest::TearDown();
        SetAppLogHook({});
        for (SIPLine& l : sipLines)
            l.reset();
    }

    // Starts the window with every line free and both accounts registered.
    void startRegistered()
    {
        start();
        ASSERT_EQ(accountCount, 2);
        handle = sipEngine.handles[0];
        ASSERT_NE(handle, 0);
        sipAccounts[0].regState = REG_REGISTERED;
        sipAccounts[1].regState = REG_REGISTERED;
        selectedAccount = 0;
        for (int i = 0; i < MAX_LINES; ++i)
            sipLines[i].reset();
        keypadMode = 0;
    }

    // A call on a line: session id 10 + line on account 0.
    SIPLine& callOn(int line, int state, const QString& number = QStringLiteral("0612345"))
    {
        SIPLine& l = sipLines[line];
        l.state = state;
        l.sessionId = 10 + line;
        l.account = 0;
        l.number = number;
        l.displayName = QStringLiteral("Caller %1").arg(line);
        l.remoteUri = QStringLiteral("sip:%1@127.0.0.1").arg(number);
        return l;
    }

    // Clears the click guard and what the SDK recorded so far.
    void settle()
    {
        dlg->OnTimer(IDT_CLICK_GUARD);
        sdk.clearCalls();
    }

    // The sessions the recorded SDK calls of that name were made for.
    std::vector<std::string> sessionsOf(const std::string& name) const
    {
        std::vector<std::string> out;
        for (const auto& c : sdk.callsOf(name))
            out.push_back(c.args.size() > 1 ? c.args[1] : std::string());
        return out;
    }

    bool loggedText(const QString& text) const { return !logs.filter(text).isEmpty(); }

    FakeSipSdk sdk;
    int handle = 0;
    QStringList logs;
};

// What the tests of the real main window share: a private copy of the built
// program folder as the working directory with accounts of its own, the
// recording SDK under the engine, message boxes answered without a window,
// the AppLog entries of the test, and the globals of a run reset.
#pragma once

#include "common/FakeSipSdk.h"
#include "common/ProgramFolderFixture.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

class CTarnixDlg;

class MainWindowTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Adds an account with extension ext on a made-up registrar.
    void addAccount(const QString& ext);
    bool logged(const QString& tag, const QString& text) const;
    // Runs the user-interface thread's queue until the condition holds (at
    // most ms milliseconds).
    static bool pumpUntil(const std::function<bool()>& done, int ms = 5000);
    // Runs the real main window modally: once its loop runs, beforeStartup
    // runs, the start-up step is driven, then afterStartup runs, all inside
    // the loop. Returns DoModal's result. A safety timer ends what is still
    // open after 10 s and fails the test.
    int runModal(CTarnixDlg& dlg, const std::function<void()>& beforeStartup,
                 const std::function<void()>& afterStartup);

    ProgramFolderFixture folder;
    std::unique_ptr<FakeSipSdk> sdk;
    QStringList logs;
    QStringList boxes;
};

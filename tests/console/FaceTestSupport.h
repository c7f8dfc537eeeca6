// The real main window in a private copy of the program folder, for the tests
// of the console's face: started as the console starts, with the accounts a
// test writes into the copy's Config.sqlite first.
#pragma once

#include "common/ProgramFolderFixture.h"
#include "common/PumpUntil.h"
#include "console/CTarnixDlg.h"
#include "controls/CGdipButton.h"
#include "controls/CGdipLine.h"
#include "platform/MessageBox.h"
#include "sipengine/TimerIds.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTest>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <memory>

class FaceWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        SetMessageBoxHook([this](const QString& text, const QString&, UINT) {
            boxes << text;
            return IDOK;
        });
        shutdownStarted = false;
        windowPlaced = false;
    }
    void TearDown() override
    {
        if (dlg) {
            dlg->OnClose();
            dlg.reset();
        }
        SetMessageBoxHook({});
    }

    // One Account row of the copy's Config.sqlite.
    void addAccount(const QString& name, const QString& ext, int serverPort, int localPort = 0)
    {
        sqlite3* db = nullptr;
        sqlite3_open(QDir(folder.path()).filePath(QStringLiteral("Config.sqlite")).toUtf8().constData(), &db);
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db,
                           "INSERT INTO Account (Name, Ext, RegServer, Login, Password, ServerSipPort, LocalSipPort,"
                           " MonitorOnly, Accept) VALUES (?1, ?2, '127.0.0.1', ?2, '', ?3, ?4, 0, 0)",
                           -1, &st, nullptr);
        const QByteArray n = name.toUtf8(), e = ext.toUtf8();
        sqlite3_bind_text(st, 1, n.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 2, e.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int(st, 3, serverPort);
        sqlite3_bind_int(st, 4, localPort);
        sqlite3_step(st);
        sqlite3_finalize(st);
        sqlite3_close(db);
    }

    // The console's start-up: initialisation, then the start-up step.
    void start()
    {
        dlg = std::make_unique<CTarnixDlg>();
        dlg->Create();
        dlg->OnTimer(IDT_STARTUP);
    }

    // The button as the screen shows it now (painting brings it up to date).
    static QImage shot(QWidget* w) { return w->grab().toImage(); }

    static void click(QWidget* w) { QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, w->rect().center()); }

    template <typename Pred>
    static bool pumpUntil(Pred pred, int ms = 10000)
    {
        return PumpUntil(pred, ms);
    }

    QStringList textsOf(const CGdipLine* b) const
    {
        QStringList out;
        for (const CGdipLineText& t : b->Texts())
            out << t.text;
        return out;
    }

    ProgramFolderFixture folder;
    QStringList boxes;
    std::unique_ptr<CTarnixDlg> dlg;
};

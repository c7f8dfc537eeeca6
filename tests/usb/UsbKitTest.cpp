// The USB-phone kit binding against the kit stand-in: which audio profiles
// choose the kit, the load order and its log lines, the start sequence with
// the two registered messages, each point at which a missing piece leaves the
// kit off, and the kit through the real main window up to a lifted handset
// reaching it as WM_HOOK_STATE.
#include "FakeKitFolder.h"
#include "UsbLog.h"

#include "common/ProgramFolderFixture.h"
#include "console/CTarnixDlg.h"
#include "foundation/AppLog.h"
#include "foundation/ConfigTables.h"
#include "platform/MessageBox.h"
#include "platform/WindowMessages.h"
#include "platform/usbkit/WaveOutDevices.h"
#include "sipengine/EngineHost.h"
#include "sipengine/TimerIds.h"
#include "sipengine/UsbDevices.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <array>
#include <mutex>
#include <utility>
#include <vector>

using namespace testfx;

namespace {

// Keeps these tests apart from one another: they write to the global audio profiles, the main
// window handle and hookDevice, so SetUp saves the first two and TearDown puts them back, also
// after a failed assertion. A hookDevice of -1 means that no profile has chosen the kit.
class UsbKit : public ::testing::Test {
protected:
    void SetUp() override
    {
        savedProfiles = std::to_array(audioProfiles);
        savedWindow = mainWindowHandle;
        mainWindowHandle = kWindow;
        hookDevice = -1;
    }
    void TearDown() override
    {
        std::copy(savedProfiles.begin(), savedProfiles.end(), audioProfiles);
        mainWindowHandle = savedWindow;
        WaveOutDevices::SetNameSource({});
        hookDevice = -1;
    }
    static void profiles(bool enabled, bool handleHook, const QString& handset, const QString& headset,
                         const QString& handsfree)
    {
        audioProfiles[AUDIO_HANDSET].Enabled = enabled;
        audioProfiles[AUDIO_HANDSET].HandleHook = handleHook;
        audioProfiles[AUDIO_HANDSET].OutputName = handset;
        audioProfiles[AUDIO_HEADSET].OutputName = headset;
        audioProfiles[AUDIO_HANDSFREE].OutputName = handsfree;
    }

    // A made-up handle with no window behind it. The fake libraries only log and store it, and the
    // tests of this fixture never lift the handset, so nothing is posted to it.
    inline static const HWND kWindow = reinterpret_cast<HWND>(std::uintptr_t(0x5a17));
    std::array<AudioProfile, AudioProfileCount> savedProfiles;
    HWND savedWindow = nullptr;
};

} // namespace

TEST_F(UsbKit, AProfileChoosesTheKitByItsOutputDevice)
{
    struct Case {
        const char* name;
        bool enabled, handleHook;
        QString handset, headset, handsfree;
        QStringList devices; // playback devices of the system, device 0 first
        bool chosen;
        // Index of the profile that chose the kit: 0 handset, 1 headset, 2 hands-free, -1 none.
        int hookDevice;
    };
    const QString kit = "Eutectics USB Phone at usb-0000:00:14.0-2, full speed";
    // A profile matches when its output name contains "Eutectics", or when it is "Default" and
    // playback device 0 is the kit; the first match in the order handset, headset, hands-free
    // wins. With all three on "Default" and the kit as device 0 the answer is 0. The handset's
    // flags rule over all three: in the disabled case the headset is on "Default" with the kit as
    // device 0, which would otherwise give 1, yet the result is -1.
    const Case cases[] = {
        {"handset names the kit", true, true, "Eutectics USB Phone", "Default", "Default", {}, true, 0},
        {"headset names the kit", true, true, "HDA Intel PCH", "Speakers (Eutectics)", "Default", {"HDA Intel"}, true, 1},
        {"hands-free names the kit", true, true, "HDA Intel PCH", "HDA Intel PCH", "Eutectics", {}, true, 2},
        {"Default while device 0 is the kit", true, true, "Default", "Default", "Default", {kit, "HDA Intel"}, true, 0},
        {"Default beside a named device", true, true, "HDA Intel PCH", "Default", "Default", {kit}, true, 1},
        {"Default while the kit is device 1", true, true, "Default", "Default", "Default", {"HDA Intel", kit}, false, -1},
        {"Default without any device", true, true, "Default", "Default", "Default", {}, false, -1},
        {"handset profile disabled", false, true, "Eutectics USB Phone", "Default", "Default", {kit}, false, -1},
        {"handset hook not followed", true, false, "Eutectics USB Phone", "Default", "Default", {kit}, false, -1},
    };
    for (const Case& c : cases) {
        profiles(c.enabled, c.handleHook, c.handset, c.headset, c.handsfree);
        const QStringList devices = c.devices;
        // The lambda holds its own copy of the list, since the last source stays set after this
        // loop until TearDown.
        WaveOutDevices::SetNameSource([devices] { return devices; });
        hookDevice = -1;
        EXPECT_EQ(SelectEutecticsAudioDevice(), c.chosen) << c.name;
        EXPECT_EQ(hookDevice.load(), c.hookDevice) << c.name;
    }
}

TEST_F(UsbKit, TheWholeKitIsLoadedInOrderAndStarted)
{
    FakeKitFolder kit;
    ASSERT_TRUE(kit.place({"hook", "event", "control"}));
    UsbLog usb("USB");
    LoadEusbModules();
    const QString window = FakeKitFolder::handleText(kWindow);
    // The calls are compared as one list across the three libraries, which append to a common log.
    // Each registration carries the window, thread id 0 and the message number, 1066 for the hook
    // and 1076 for events. The hook thread runs and the phone is found connected before a window
    // is registered, and the control library starts last.
    EXPECT_EQ(kit.calls(), (QStringList{"hook StartThread", "wait 200", "hook DeviceConnected",
                                        "hook RegisterHookMessage " + window + " 0 1066",
                                        "event RegisterEventMessage " + window + " 0 1076", "control StartThread"}));
    EXPECT_EQ(usb.lines(), (QStringList{"Load Lib i2c", "Load Event lib", "All module loaded"}));
    const EusbKitState state = GetEusbKitState();
    EXPECT_TRUE(state.hookBound && state.eventBound && state.controlBound && state.started);
}

// The libraries are bound before the start sequence begins, so a gap in the hook or event library
// leaves the call list empty, while a refusal during the start cuts it short.
TEST_F(UsbKit, AMissingPieceStopsTheKitWhereItIsMissing)
{
    const QString window = FakeKitFolder::handleText(kWindow);
    const QString registerHook = "hook RegisterHookMessage " + window + " 0 1066";
    const QString registerEvent = "event RegisterEventMessage " + window + " 0 1076";
    struct Case {
        const char* name;
        QStringList placed;
        int connected, registration;
        QStringList calls;
        QStringList usbLog;
        bool started;
    };
    // Three rows are easy to misread. "Load Event lib" is logged even when that library is absent,
    // as the hook-only row shows. A missing control library costs the line "All module loaded" but
    // not the start. A refused hook registration ends the sequence before the event registration
    // is tried.
    const Case cases[] = {
        {"no kit at all", {}, 1, 1, {}, {}, false},
        {"hook library alone", {"hook"}, 1, 1, {}, {"Load Lib i2c", "Load Event lib"}, false},
        {"hook library lacks an entry point", {"hook_incomplete", "event", "control"}, 1, 1, {}, {"Load Lib i2c"}, false},
        {"no control library: the hook still reports",
         {"hook", "event"}, 1, 1,
         {"hook StartThread", "wait 200", "hook DeviceConnected", registerHook, registerEvent},
         {"Load Lib i2c", "Load Event lib"}, true},
        {"no phone connected",
         {"hook", "event", "control"}, 0, 1,
         {"hook StartThread", "wait 200", "hook DeviceConnected"},
         {"Load Lib i2c", "Load Event lib", "All module loaded"}, false},
        {"registration refused",
         {"hook", "event", "control"}, 1, 0,
         {"hook StartThread", "wait 200", "hook DeviceConnected", registerHook},
         {"Load Lib i2c", "Load Event lib", "All module loaded"}, false},
    };
    for (const Case& c : cases) {
        // A missing piece must pass without a message box, so the hook turns one into a failure
        // and answers it with IDOK.
        SetMessageBoxHook([&c](const QString& text, const QString&, UINT) {
            ADD_FAILURE() << c.name << ": the operator was shown " << text.toStdString();
            return IDOK;
        });
        FakeKitFolder kit;
        ASSERT_TRUE(kit.place(c.placed, c.connected, c.registration)) << c.name;
        UsbLog usb("USB");
        LoadEusbModules();
        EXPECT_EQ(kit.calls(), c.calls) << c.name;
        EXPECT_EQ(usb.lines(), c.usbLog) << c.name;
        EXPECT_EQ(GetEusbKitState().started, c.started) << c.name;
        SetMessageBoxHook({});
    }
}

TEST_F(UsbKit, LibrariesAreTakenFromTheProgramFolderOnly)
{
    // The kit in the current directory, the program folder elsewhere: not loaded.
    FakeKitFolder kit; // its own, empty, program folder
    QTemporaryDir current;
    for (const QString variant : {"hook", "event", "control"})
        ASSERT_TRUE(QFile::copy(QString(FAKE_EUSB_DIR "/%1/%2").arg(variant, FakeKitFolder::fileOf(variant)),
                                current.filePath(FakeKitFolder::fileOf(variant))));
    const QString previous = QDir::currentPath();
    // The current directory belongs to the whole process, so it is changed only around the load
    // and put back before the check and before the temporary folder goes away.
    QDir::setCurrent(current.path());
    LoadEusbModules();
    QDir::setCurrent(previous);
    EXPECT_FALSE(GetEusbKitState().hookBound);

    // A name with a folder in it is never looked up.
    EusbModule escape("../" + QDir(current.path()).dirName() + "/EUSBi2cHook.dll");
    EXPECT_FALSE(escape.load());
}

// The real main window in a private copy of the program folder whose handset
// profile plays on the kit's phone: its start-up step loads and starts the
// kit, and the phone's lifted handset reaches the window as WM_HOOK_STATE.
namespace {

// Notes the hook message first and then passes every message on, so the window still handles it as
// usual.
class ObservedMainWindow : public CTarnixDlg {
public:
    std::vector<std::pair<UINT, WPARAM>> hookMessages;
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override
    {
        if (msg == WM_HOOK_STATE)
            hookMessages.emplace_back(msg, wParam);
        return CTarnixDlg::WindowProc(msg, wParam, lParam);
    }
};

void setHandsetOutput(const QString& folder, const QString& name)
{
    sqlite3* db = nullptr;
    sqlite3_open(QDir(folder).filePath("Config.sqlite").toUtf8().constData(), &db);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "UPDATE Audio SET OutputName = ?1 WHERE Type = 0", -1, &st, nullptr);
    const QByteArray value = name.toUtf8();
    // SQLITE_TRANSIENT has SQLite copy the text, and binding it means that quotes in a device name
    // need no escaping.
    sqlite3_bind_text(st, 1, value.constData(), -1, SQLITE_TRANSIENT);
    sqlite3_step(st);
    // The statement is finalized first, because sqlite3_close refuses with SQLITE_BUSY while one
    // is still open.
    sqlite3_finalize(st);
    sqlite3_close(db);
}

} // namespace

// The profile is written and the kit placed before the window exists, because its start-up step
// depends on both.
TEST(UsbKitMainWindow, StartUpStartsTheKitAndALiftedHandsetReachesTheWindow)
{
    ProgramFolderFixture folder;
    ASSERT_TRUE(folder.isValid());
    setHandsetOutput(folder.path(), "Eutectics USB Phone");
    FakeKitFolder kit(folder.path());
    ASSERT_TRUE(kit.place({"hook", "event", "control"}));
    SetMessageBoxHook([](const QString& text, const QString&, UINT) {
        ADD_FAILURE() << "message box: " << text.toStdString();
        return IDOK;
    });
    hookDevice = -1;
    {
        ObservedMainWindow dlg;
        dlg.Create();
        dlg.OnTimer(IDT_STARTUP);
        const QString window = FakeKitFolder::handleText(dlg.GetSafeHwnd());
        EXPECT_EQ(kit.calls(), (QStringList{"hook StartThread", "wait 200", "hook DeviceConnected",
                                            "hook RegisterHookMessage " + window + " 0 1066",
                                            "event RegisterEventMessage " + window + " 0 1076",
                                            "control StartThread"}));
        EXPECT_TRUE(GetEusbKitState().started);
        EXPECT_EQ(hookDevice.load(), 0) << "the handset's profile plays on the kit";

        ASSERT_TRUE(kit.setHook(true));
        const QDeadlineTimer deadline(5000);
        // The fake library posts from its own thread, so the message reaches WindowProc only when
        // this thread processes events. The loop does so in slices of at most 20 ms and gives up
        // after five seconds, in which case the size check below fails.
        while (dlg.hookMessages.empty() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        ASSERT_EQ(dlg.hookMessages.size(), 1u);
        EXPECT_EQ(dlg.hookMessages[0].second, 1u) << "off hook";
        dlg.OnClose();
    }
    SetMessageBoxHook({});
}

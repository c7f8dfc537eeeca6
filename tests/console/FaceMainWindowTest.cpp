// The console's face in the real main window over the recording SDK: the
// panel the start-up builds, what a line button shows for each state (as
// painted), and what clicks on the line, hang-up, account and dial buttons
// ask of the engine; repaints of account and tab buttons read no theme file.
#include "FaceTestSupport.h"

#include "common/FakeSipSdk.h"
#include "console/PanelLayout.h"
#include "controls/CThemeFiles.h"
#include "foundation/AppSettings.h"
#include "foundation/TranslatedTexts.h"
#include "sipengine/CallLog.h"
#include "sipengine/SIPEngine.h"

#include <QFile>
#include <QLineEdit>

#include <sys/inotify.h>
#include <unistd.h>

namespace {

class FaceMainWindow : public FaceWindowTest {
protected:
    void SetUp() override
    {
        FaceWindowTest::SetUp();
        addAccount(QStringLiteral("Desk"), QStringLiteral("200"), 5060);
        addAccount(QStringLiteral("Night service and weekend desk"), QStringLiteral("201"), 5060);
        start();
        ASSERT_EQ(accountCount, 2);
        handle = sipEngine.handles[0];
        ASSERT_NE(handle, 0);
    }

    void registered()
    {
        sipAccounts[0].regState = REG_REGISTERED;
        sipAccounts[1].regState = REG_REGISTERED;
        selectedAccount = 0;
    }

    // Line 1 carrying a call in a state; the click guard and the recording cleared.
    SIPLine& callOn(int line, int state)
    {
        for (int i = 0; i < MAX_LINES; ++i)
            sipLines[i].reset();
        SIPLine& l = sipLines[line];
        l.state = state;
        l.sessionId = 7;
        l.account = 0;
        l.number = QStringLiteral("0612345");
        l.displayName = QStringLiteral("Ada Lovelace");
        dlg->OnTimer(IDT_CLICK_GUARD);
        sdk.clearCalls();
        return l;
    }

    FakeSipSdk sdk;
    int handle = 0;
};

// The colour a line picture shows in the middle of its lower half.
QColor face(const QImage& image) { return image.pixelColor(image.width() / 2, image.height() - 4); }

} // namespace

TEST_F(FaceMainWindow, StartUpBuildsTheWholePanel)
{
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join(" | ").toStdString();
    EXPECT_EQ(dlg->windowTitle(), TranslatedTexts.t_product_name + " - " + versionText);
    const int lines = AppSettings.MaxLineButton;
    ASSERT_GE(lines, 1);
    for (int i = 0; i < lines; ++i) {
        for (QWidget* w : {static_cast<QWidget*>(dlg->LineButton(i)), static_cast<QWidget*>(dlg->TransferButton(i)),
                           static_cast<QWidget*>(dlg->HangupButton(i)), static_cast<QWidget*>(dlg->CardButton(i))}) {
            ASSERT_NE(w, nullptr) << "line " << i;
            EXPECT_TRUE(w->isVisible());
            EXPECT_GT(w->width(), 0);
        }
    }
    EXPECT_EQ(dlg->LineButton(lines), nullptr);
    EXPECT_EQ(dlg->LineButton(1)->y() - dlg->LineButton(0)->y(), dlg->LineButton(0)->height() + 1);
    ASSERT_NE(dlg->AccountButton(1), nullptr);
    EXPECT_TRUE(dlg->AccountButton(1)->isVisible());
    EXPECT_EQ(dlg->AccountButton(2), nullptr);
    for (int id : {IDC_KEY_0, IDC_KEY_HASH, IDC_DTMF, IDC_MIC_MUTE, IDC_DEVICE_HAND, IDC_CONFIGURATION,
                   IDC_MIC_SLIDER, IDC_FORWARD_INDICATOR}) {
        QWidget* w = dlg->GetDlgItem(id);
        ASSERT_NE(w, nullptr) << id;
        EXPECT_TRUE(w->isVisible()) << id;
    }
    ASSERT_NE(dlg->TabButton(0), nullptr);
    EXPECT_TRUE(dlg->TabButton(0)->isVisible());

    // Account buttons: the name on the picture of the registration state.
    sipAccounts[0].regState = REG_FAILED;
    shot(dlg->AccountButton(0));
    EXPECT_EQ(dlg->AccountButton(0)->GetState(), 3);
    EXPECT_EQ(textsOf(dlg->AccountButton(0)), QStringList{"Desk"});
    registered();
    shot(dlg->AccountButton(0));
    shot(dlg->AccountButton(1));
    EXPECT_EQ(dlg->AccountButton(0)->GetState(), 0);
    EXPECT_EQ(dlg->AccountButton(1)->GetState(), 4);
    // Too long for the button even at 80 %: the extension instead.
    EXPECT_EQ(textsOf(dlg->AccountButton(1)), QStringList{"201"});
}

TEST_F(FaceMainWindow, LineButtonPaintsEveryState)
{
    registered();
    CGdipLine* b = dlg->LineButton(1);
    ASSERT_NE(b, nullptr);
    const struct {
        int state;
        int picture;
        // What the face colour looks like: a predicate on r, g, b.
        const char* look;
        std::function<bool(const QColor&)> matches;
    } cases[] = {
        {LINE_READY, 0, "slate", [](const QColor& c) { return c.blue() > c.red() && c.red() < 120; }},
        {LINE_ALERT_IN, 1, "orange", [](const QColor& c) { return c.red() > 150 && c.red() > c.green() + 50 && c.blue() < 80; }},
        {LINE_ALERT_OUT, 2, "blue", [](const QColor& c) { return c.blue() > 150 && c.blue() > c.red() + 80; }},
        {LINE_CONNECT, 3, "green", [](const QColor& c) { return c.green() > 110 && c.green() > c.red() + 60; }},
        {LINE_HOLD, 4, "violet", [](const QColor& c) { return c.blue() > 140 && c.red() > c.green() + 20; }},
        {LINE_QUEUE, 5, "teal", [](const QColor& c) { return c.red() < 60 && c.green() > 100 && c.blue() > 100; }},
        {LINE_CLOSED, 100, "grey", [](const QColor& c) { return std::abs(c.red() - c.blue()) < 20 && std::abs(c.red() - c.green()) < 20; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.look);
        callOn(1, c.state).callTime = 0;
        const QImage image = shot(b);
        EXPECT_EQ(b->GetState(), c.picture);
        const QColor colour = face(image);
        EXPECT_TRUE(c.matches(colour)) << colour.name().toStdString();
    }
    // A connected call shows its caller and timer.
    const CallLogTime::Clock realClock = callLog.clock();
    CallLogTime::Clock fixed = realClock;
    fixed.nowMs = [] { return 1772359200000LL; };
    callLog.setClock(fixed);
    callOn(1, LINE_CONNECT).callTime = 1772359200 - 75;
    shot(b);
    callLog.setClock(realClock);
    const QStringList texts = textsOf(b);
    ASSERT_GE(texts.size(), 3);
    EXPECT_EQ(texts[0], "0612345");
    EXPECT_EQ(texts[1], "Ada Lovelace");
    EXPECT_EQ(texts[2], "00:01:15");
    EXPECT_EQ(texts.last(), "Desk") << "with two accounts the line names its account";

    // Without a registered account a free line is grey; a call stays as it is.
    sipAccounts[0].regState = REG_FAILED;
    sipAccounts[1].regState = REG_FAILED;
    shot(b);
    EXPECT_EQ(b->GetState(), 3);
    EXPECT_EQ(sipLines[1].state, LINE_CONNECT);
    shot(dlg->HangupButton(1));
    EXPECT_EQ(dlg->HangupButton(1)->GetState(), 0);
    callOn(1, LINE_READY);
    shot(b);
    EXPECT_EQ(b->GetState(), 100);
    EXPECT_EQ(sipLines[1].state, LINE_READY);
}

TEST_F(FaceMainWindow, ClicksAskTheEngine)
{
    registered();
    const struct {
        const char* name;
        int state;
        int (*button)(int line);
        const char* sdkCall; // nullptr: no SDK call
        int stateAfter;
    } cases[] = {
        {"ringing line answered", LINE_ALERT_IN, [](int l) { return IDC_LINE_BASE + l; }, "answerCall", LINE_CONNECT},
        {"connected line held", LINE_CONNECT, [](int l) { return IDC_LINE_BASE + l; }, "hold", LINE_HOLD},
        {"held line resumed", LINE_HOLD, [](int l) { return IDC_LINE_BASE + l; }, "unHold", LINE_CONNECT},
        // Ended as the cleanup ends it, so that its Recent row is closed.
        {"closed line freed", LINE_CLOSED, [](int l) { return IDC_LINE_BASE + l; }, "hangUp", LINE_READY},
        {"trying line ignores the click", LINE_TRYING, [](int l) { return IDC_LINE_BASE + l; }, nullptr, LINE_TRYING},
        {"hang-up of a connected call", LINE_CONNECT, [](int l) { return IDC_HANGUP_BASE + l; }, "hangUp", -1},
        {"grey hang-up of a free line", LINE_READY, [](int l) { return IDC_HANGUP_BASE + l; }, nullptr, LINE_READY},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        callOn(1, c.state);
        QWidget* button = dlg->GetDlgItem(c.button(1));
        ASSERT_NE(button, nullptr);
        shot(button); // as on screen: the button is drawn before it is clicked
        click(button);
        if (c.sdkCall) {
            EXPECT_EQ(sdk.count(c.sdkCall), 1) << testing::PrintToString(sdk.names());
            const auto args = sdk.lastArgs(c.sdkCall);
            ASSERT_GE(args.size(), 2u);
            EXPECT_EQ(args[0], std::to_string(handle));
            EXPECT_EQ(args[1], "7");
        } else {
            for (const char* name : {"answerCall", "hold", "unHold", "hangUp", "call"})
                EXPECT_EQ(sdk.count(name), 0) << name;
        }
        if (c.stateAfter >= 0) {
            EXPECT_EQ(sipLines[1].state, c.stateAfter);
        }
    }

    // Two quick clicks on a ringing line answer it once.
    callOn(1, LINE_ALERT_IN);
    click(dlg->LineButton(1));
    sipLines[1].state = LINE_ALERT_IN;
    click(dlg->LineButton(1));
    EXPECT_EQ(sdk.count("answerCall"), 1);
    EXPECT_TRUE(dlg->IsTimerArmed(IDT_CLICK_GUARD));
}

TEST_F(FaceMainWindow, DialingFromAFreeLine)
{
    registered();
    callOn(1, LINE_CONNECT);
    QLineEdit* edit = dlg->DialEdit();
    ASSERT_NE(edit, nullptr);

    // A click on a free line lays the dial field over its row.
    click(dlg->LineButton(0));
    EXPECT_EQ(sipLines[0].state, LINE_DIALING);
    EXPECT_TRUE(edit->isVisible());
    EXPECT_EQ(edit->pos(), dlg->LineButton(0)->pos());
    EXPECT_FALSE(dlg->LineButton(0)->isVisible());
    EXPECT_TRUE(dlg->IsTimerArmed(IDT_DIAL_TIMEOUT));

    // A number with a host part never reaches a SIP address.
    edit->setText(QStringLiteral("300@evil.example"));
    click(dlg->GetDlgItem(IDC_DIAL));
    EXPECT_EQ(sdk.count("call"), 0);
    EXPECT_TRUE(sipLines[1].transferTarget.isEmpty());

    // Dialled while a call is up: the call becomes the one to transfer, held,
    // with the number as its target; the new call goes out on a free line.
    dlg->OnTimer(IDT_CLICK_GUARD);
    click(dlg->LineButton(0));
    edit->setText(QStringLiteral("0612345"));
    click(dlg->GetDlgItem(IDC_DIAL));
    EXPECT_FALSE(edit->isVisible());
    ASSERT_EQ(sdk.count("call"), 1);
    EXPECT_EQ(sdk.lastArgs("call").at(1), "sip:0612345@127.0.0.1");
    EXPECT_EQ(sdk.count("hold"), 1);
    EXPECT_EQ(sipLines[1].transferMode, TRANSFER_CHOOSING);
    EXPECT_EQ(sipLines[1].transferTarget, "sip:0612345@127.0.0.1");
    EXPECT_EQ(lastDialledNumber, "0612345");

    // The delete button: removing the only digit ends dialing.
    for (int i = 0; i < MAX_LINES; ++i)
        sipLines[i].reset();
    dlg->OnTimer(IDT_CLICK_GUARD);
    click(dlg->LineButton(2));
    edit->setText(QStringLiteral("5"));
    click(dlg->GetDlgItem(IDC_DELETE_DIGIT));
    EXPECT_EQ(sipLines[2].state, LINE_READY);
    EXPECT_FALSE(edit->isVisible());
    EXPECT_TRUE(dlg->LineButton(2)->isVisible());
}

TEST_F(FaceMainWindow, AccountClicksRegisterOrSelect)
{
    sipAccounts[0].regState = REG_FAILED;
    sdk.clearCalls();
    click(dlg->AccountButton(0));
    EXPECT_EQ(sdk.count("registerServer"), 1);

    registered();
    click(dlg->AccountButton(1));
    EXPECT_EQ(selectedAccount, 1);
    shot(dlg->AccountButton(0));
    EXPECT_EQ(dlg->AccountButton(0)->GetState(), 4);
}

// Every call event repaints the account buttons, and views repaint the tab
// buttons: their captions are placed on the theme's image sizes, which are
// read from the theme folder once, not at each paint.
TEST_F(FaceMainWindow, RepaintsOfAccountAndTabButtonsReadNoThemeFile)
{
    CGdipLine* account = dlg->AccountButton(0);
    CGdipButton* tab = dlg->TabButton(0);
    ASSERT_TRUE(account && tab);
    shot(account);
    shot(tab);

    CThemeFiles theme;
    theme.CurrentFolder();
    const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(inotify_add_watch(watch, QFile::encodeName(theme.GetFolder()).constData(), IN_OPEN), 0)
        << theme.GetFolder().toStdString();
    for (int i = 0; i < 5; ++i) {
        sipAccounts[0].regState = i % 2 ? REG_REGISTERED : REG_REGISTERING;
        dlg->RefreshLineDisplay(0);
        shot(account);
        shot(tab);
    }
    QStringList opened;
    alignas(inotify_event) char buffer[4096];
    for (ssize_t n; (n = read(watch, buffer, sizeof buffer)) > 0;)
        for (ssize_t at = 0; at < n;) {
            const auto* e = reinterpret_cast<const inotify_event*>(buffer + at);
            opened << (e->len ? QString::fromUtf8(e->name) : QStringLiteral("(the folder)"));
            at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
        }
    close(watch);
    EXPECT_TRUE(opened.isEmpty()) << opened.join(QStringLiteral(", ")).toStdString();
}

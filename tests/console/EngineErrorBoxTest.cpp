// An error the engine reports through the real main window comes in an error
// box with OK only: a refused transfer of a held call.
#include "FaceTestSupport.h"

#include "common/FakeSipSdk.h"
#include "foundation/AppSettings.h"
#include "sipengine/SIPEngine.h"

#include <QApplication>
#include <QTimer>

namespace {
using EngineErrorBox = FaceWindowTest;
} // namespace

TEST_F(EngineErrorBox, AFailedTransferIsReportedWithOkOnly)
{
    FakeSipSdk sdk;
    addAccount(QStringLiteral("Desk"), QStringLiteral("200"), 5060);
    start();
    QStringList shown;
    SetMessageBoxHook([&shown](const QString& text, const QString& caption, UINT type) {
        shown << QStringLiteral("%1|%2|%3").arg(caption, text).arg(type, 0, 16);
        return IDOK;
    });
    // A box of another kind would wait for the operator: it is noted and closed.
    QStringList otherBoxes;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&otherBoxes] {
        if (auto* box = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            box && box->isVisible() && box != mainDialog) {
            otherBoxes << box->metaObject()->className();
            box->done(IDCANCEL);
        }
    });
    watch.start(5);

    AppSettings.SupportBlindTransfer = true;
    SIPLine& l = sipLines[0];
    l.state = LINE_HOLD;
    l.sessionId = 30;
    l.account = 0;
    l.number = l.dialledNumber = QStringLiteral("0301234");
    l.remoteUri = QStringLiteral("sip:0301234@127.0.0.1");
    sdk.setResult("refer", -5);
    sipTransfer(0, QStringLiteral("305"));
    watch.stop();

    EXPECT_TRUE(otherBoxes.isEmpty()) << otherBoxes.join(' ').toStdString();
    EXPECT_EQ(shown.join('\n').toStdString(),
              QStringLiteral("Transfer|Failed: impossible to transfer the calls here.|%1")
                  .arg(MB_OK | MB_ICONERROR, 0, 16)
                  .toStdString());
    EXPECT_EQ(l.state, LINE_HOLD) << "the call is back on hold";
}

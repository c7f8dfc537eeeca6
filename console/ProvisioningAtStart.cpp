#include "console/ProvisioningAtStart.h"

#include "controls/MessageProgressBar.h"
#include "foundation/AppSettings.h"
#include "foundation/AutoProvision.h"
#include "foundation/ProcessRules.h"
#include "platform/ModalLoops.h"
#include "platform/WindowMessages.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <thread>

void AutoProvisionTo(const QString& localPath)
{
    if (AppSettings.AP_ServerURL.size() <= 8)
        return;
    const QString url = ProvisioningUrl(AppSettings.AP_ServerURL, QString::fromLatin1(machineId));
    const QString user = AppSettings.AP_Username;
    const QString password = AppSettings.AP_Password;

    // The download runs on a worker; the window keeps its event loop with a
    // progress box until it ends (within the transfer's time-out).
    std::atomic<bool> done{false};
    std::atomic<bool> cancel{false};
    QByteArray received;
    bool fresh = false;
    std::thread worker([&] {
        fresh = DownloadProvisioningFile(url, user, password, localPath, &received, &cancel);
        done = true;
    });
    {
        MessageProgressBar box(QStringLiteral("Provisioning"), QStringLiteral("Downloading the configuration..."));
        box.Create();
        const int steps = int(std::max(1L, ProvisioningTotalTimeoutMs() / 100));
        box.SendMessage(WM_PROGRESS_RANGE, 0, steps);
        box.show();
        QEventLoop loop;
        QElapsedTimer elapsed;
        elapsed.start();
        QTimer tick;
        QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
            if (done) {
                loop.quit();
                return;
            }
            // A box closed by the operator or by the end of the program ends the wait.
            if (!box.isVisible())
                cancel = true;
            box.SendMessage(WM_PROGRESS_POS, WPARAM(std::min<qint64>(elapsed.elapsed() / 100, steps)), 0);
        });
        tick.start(20);
        // The end of the program (or a window closing below) ends the wait
        // like any box: the download is cancelled.
        ModalLoopScope running(
            &box, [&] { cancel = true; }, [&] {
                cancel = true;
                loop.quit();
            });
        if (!done)
            loop.exec();
        box.hide();
    }
    worker.join();
    if (fresh)
        ApplyProvisioningValues(ParseProvisioningText(received));
    else
        ApplyProvisioningFile(localPath);
}

void AutoProvision()
{
    if (AppSettings.AP_ServerURL.size() <= 8)
        return;
    AutoProvisionTo(ProvisioningLocalPath());
}

/*
 * Turns the termination signals into an ordinary call from the Qt event loop: the signal handler
 * writes one byte to a pipe, and a socket notifier on the other end drains it and calls
 * RequestTermination.
 */
#include "platform/TerminationRequest.h"

#include "platform/ModalLoops.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

int g_pipe[2] = {-1, -1};
std::function<void()> g_handler;
bool g_requested = false;

void onSignal(int)
{
    const char byte = 1;
    // Only async-signal-safe work here: wake the notifier.
    [[maybe_unused]] const ssize_t n = ::write(g_pipe[1], &byte, 1);
}

} // namespace

void OnTerminationRequest(std::function<void()> handler)
{
    g_handler = std::move(handler);
    // A repeated call only replaces the handler; the pipe, notifier and signal actions are kept.
    if (g_pipe[0] >= 0)
        return;
    if (::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    auto* notifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [] {
        char buffer[16];
        // Several signals may have left bytes; the non-blocking read ends the loop once the pipe
        // is empty, so they make one request.
        while (::read(g_pipe[0], buffer, sizeof buffer) > 0) {
        }
        RequestTermination();
    });
    struct sigaction sa {};
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGHUP, &sa, nullptr);
}

void RequestTermination()
{
    // Set first, so code that runs while the loops end already sees the request.
    g_requested = true;
    EndAllModalLoops();
    if (g_handler)
        g_handler();
}

bool TerminationRequested() { return g_requested; }

void ResetTerminationRequest() { g_requested = false; }

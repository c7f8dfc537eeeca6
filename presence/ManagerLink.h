// The call-centre manager link: a TCP client thread that announces the
// console's extension, logs operators in, reports the ACD status and released
// calls, and takes the manager's queue counts, login answers and the data of
// new inbound calls. Lines of text, fields separated by "$", ended by CR LF.
#pragma once

#include "platform/WinTypes.h"

#include <QByteArray>

// Starts the TCP client thread when KR_TCP_Manager is set (once per run).
void StartManagerClientThread(HWND mainWindow);
// The UDP listener of KR_UDP_Manager.
void StartManagerThread(HWND mainWindow);
// Ends the link's thread (wake, join, then close); harmless when never started.
void StopManagerLink();

// True while the link is the connected TCP client.
bool IsManagerClientConnected();
// Sends one line to the manager; a send error closes the link's socket.
void SendManagerLine(const QByteArray& line);
// "QUERYMYSQL$UPDATE ..." with the status the lines and the operator status give.
void SendManagerAcdStatus();
// "CALLRELEASED$..." for a line the manager gave a call id.
void SendManagerCallReleased(int line);

// The ACD status word for the present lines and operator status: "READY",
// "BUSY", "NOTREADY" or "NOTCONNECTED"; recounts queuedCallCount.
QByteArray ManagerAcdStatus();
// Acts on one line from the manager (login answer, queue counts, the data of
// a new inbound call). Runs on the link's thread.
void HandleManagerLine(QByteArray line);

// The pause after a failed connect (30 s); tests shorten it.
void SetManagerRetryWaitMs(int ms);

// The call-centre manager link: a TCP client or a UDP listener thread.
#pragma once

#include "platform/WinTypes.h"

#include <QByteArray>

// Starts the TCP client thread (KR_TCP_Manager) or the UDP listener
// (KR_UDP_Manager); the thread reports to the given main window.
void StartManagerClientThread(HWND mainWindow);
void StartManagerThread(HWND mainWindow);
// Ends the link's thread (wake, join, then close); harmless when never started.
void StopManagerLink();

// True while the link is the connected TCP client.
bool IsManagerClientConnected();
// Sends one line to the manager; a send error closes the link's socket.
void SendManagerLine(const QByteArray& line);
void SendManagerAcdStatus();
void SendManagerCallReleased(int line);

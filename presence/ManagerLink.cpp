#include "presence/ManagerLink.h"

// The call-centre manager link is not connected in this build: the console
// runs without a call-centre manager, and every report to it is dropped.

void StartManagerClientThread(HWND) {}
void StartManagerThread(HWND) {}
void StopManagerLink() {}
bool IsManagerClientConnected() { return false; }
void SendManagerLine(const QByteArray&) {}
void SendManagerAcdStatus() {}
void SendManagerCallReleased(int) {}

// The first reader of every datagram on a presence socket (receive thread):
// NOTIFY requests are answered at once and queued for the user-interface
// thread; answers to the agent's SUBSCRIBE and OPTIONS requests move the
// matching entry's subscription; the server's OPTIONS requests are answered.
// Datagrams from anyone but the account's presence server are dropped.
#pragma once

#include "platform/UdpSocket.h"

void ParseSipMessage(int account, const UdpEndpoint& sender, const char* bytes, long length);

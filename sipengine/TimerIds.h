// The main window's timer ids: one registry shared by every subsystem that arms
// a timer on the main window. Every main-window timer is one-shot: the dispatch
// kills it before handling it, and its handler or owner re-arms it.
//
// The per-account timers have ranges of their own (300 + account and
// 400 + account), so all 26 accounts get an id that collides with no other
// timer, and the dispatch serves every account.
#pragma once

#include "platform/WinTypes.h"

constexpr UINT_PTR IDT_STARTUP = 0;
constexpr UINT_PTR IDT_PRESENCE_START = 1;
constexpr UINT_PTR IDT_CSTA_CLOSE = 2;
constexpr UINT_PTR IDT_LINE_CLEANUP = 6;
constexpr UINT_PTR IDT_DRAG_CALL = 7;
constexpr UINT_PTR IDT_NOTES_POLL = 20;
constexpr UINT_PTR IDT_FWD_BLINK = 22;
constexpr UINT_PTR IDT_RING_REFRESH = 23;
constexpr UINT_PTR IDT_TALK_REFRESH = 24;
constexpr UINT_PTR IDT_HOLD_REFRESH = 25;
constexpr UINT_PTR IDT_BLF_RING = 26;
constexpr UINT_PTR IDT_TRANSFER_BLINK = 27;
constexpr UINT_PTR IDT_CLICK_GUARD = 28;
// The answering machine's recording limit, every 60 s while it records; apart
// from IDT_LINE_CLEANUP so that neither re-arms the other.
constexpr UINT_PTR IDT_AM_POLL = 29;
constexpr UINT_PTR IDT_AM_GREETING = 30;
constexpr UINT_PTR IDT_AM_BEEP = 31;
constexpr UINT_PTR IDT_MANAGER_KEEPALIVE = 32;
constexpr UINT_PTR IDT_AUTO_LOGOFF = 33;
constexpr UINT_PTR IDT_DIAL_TIMEOUT = 34;
constexpr UINT_PTR IDT_BUSY_DELAY = 35;
constexpr UINT_PTR IDT_QUEUE_CALL_BASE = 50; // 50 + line, lines 0..15
constexpr UINT_PTR IDT_PRESENCE_POLL = 78;
constexpr UINT_PTR IDT_NOTIFY_QUEUE = 79;
constexpr UINT_PTR IDT_SIP_KEEPALIVE = 82;
constexpr UINT_PTR IDT_CSTA_POLL = 90;
constexpr UINT_PTR IDT_HOOK_FOLLOWUP = 100;

// Per-account ranges: 26 ids each.
constexpr int TIMER_ACCOUNT_SLOTS = 26;
constexpr UINT_PTR IDT_REREGISTER_BASE = 300;
constexpr UINT_PTR IDT_PRESENCE_SEND_BASE = 400;

constexpr UINT_PTR TIMER_LINE_SLOTS = 16;

// Re-registration of an account after a failure (60 s, one-shot).
constexpr UINT_PTR IDT_REREGISTER(int account) { return IDT_REREGISTER_BASE + static_cast<UINT_PTR>(account); }
// Queued SUBSCRIBEs of an account (200 ms, re-armed by the presence agent).
constexpr UINT_PTR IDT_PRESENCE_SEND(int account) { return IDT_PRESENCE_SEND_BASE + static_cast<UINT_PTR>(account); }
// Call-back of a parked line (QueuePollingTime).
constexpr UINT_PTR IDT_QUEUE_CALL(int line) { return IDT_QUEUE_CALL_BASE + static_cast<UINT_PTR>(line); }

namespace timerids::detail {
constexpr int slotOf(UINT_PTR id, UINT_PTR base, UINT_PTR count)
{
    return (id >= base && id < base + count) ? static_cast<int>(id - base) : -1;
}
} // namespace timerids::detail

// The account of an IDT_REREGISTER id, or -1 when the id is not one.
constexpr int reregisterAccountOf(UINT_PTR id)
{
    return timerids::detail::slotOf(id, IDT_REREGISTER_BASE, TIMER_ACCOUNT_SLOTS);
}
// The account of an IDT_PRESENCE_SEND id, or -1 when the id is not one.
constexpr int presenceSendAccountOf(UINT_PTR id)
{
    return timerids::detail::slotOf(id, IDT_PRESENCE_SEND_BASE, TIMER_ACCOUNT_SLOTS);
}
// The line of an IDT_QUEUE_CALL id, or -1 when the id is not one.
constexpr int queueCallLineOf(UINT_PTR id)
{
    return timerids::detail::slotOf(id, IDT_QUEUE_CALL_BASE, TIMER_LINE_SLOTS);
}

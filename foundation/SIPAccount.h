// One SIP account of the console (26 entries; accountCount of them are valid).
// The account loader fills the configured fields; the engine owns the run-time
// ones; the presence agent and the CSTA client own the presence fields.
#pragma once

#include <QString>

#include <list>
#include <mutex>

constexpr int MAX_ACCOUNTS = 26;

// The value of SIPAccount::regState.
enum RegState : int {
    REG_FAILED = 0,       // not registered, or registration failed
    REG_REGISTERING = 1,  // REGISTER sent
    REG_REGISTERED = 2,
    REG_MONITOR_ONLY = 3, // never registers; may still be the default account
};


struct SIPAccount {
    QString Name;         // account name; the SIP display name
    QString Ext;          // extension; the SIP user name
    QString Login;        // authentication name
    QString RegisterName; // name used by the presence agent; defaults to Login
    QString Password;     // in clear in memory only; never logged
    QString RegServer;    // registrar host
    QString Domain;       // SIP domain; empty = use RegServer
    int ServerSipPort = 5060;
    QString Proxy;        // outbound proxy host
    int ProxySipPort = 0;
    int LocalSipPort = 0;
    QString BindIP;       // preferred local address
    QString localIp;      // local address chosen when the SDK instance was built
    int transport = 0;    // 0 UDP, 1 TCP, 2 TLS
    int regExpires = 3600;
    int Accept = 0;       // presence method
    int regState = REG_FAILED;
    // Presence and CSTA fields.
    int cseq = 0;
    std::list<int> sendQueue; // BLF indexes waiting for a SUBSCRIBE
    int presenceBatchSize = 0;
    bool sendPending = false;
    bool timerArmed = false;
    int presenceExpires = 0;
    int socket = -1;
    int MonitorSipPort = 0;
    int MonitorOnly = 0;
    QString keepAliveCallId;
    QString DistinctiveRing; // ring melody file of the account
};

extern SIPAccount sipAccounts[MAX_ACCOUNTS];
extern int accountCount;                      // valid accounts, 0..26
// Held by whoever replaces the account table while worker threads may read it,
// and by those readers.
extern std::mutex accountTableLock;
extern bool accountInitialised[MAX_ACCOUNTS]; // SDK instance built at start

// True for an index of a configured account (0..accountCount-1).
inline bool isAccountIndex(int account) { return account >= 0 && account < accountCount && account < MAX_ACCOUNTS; }

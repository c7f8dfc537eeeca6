// Where the operator's status is stored: the OperatorStatus table of the
// local Runtime.sqlite, of a MySQL/MariaDB database or of the contact
// directory's SQL Server database (OpStatus_dbType). The statement only
// updates the operator's row; a missing row is logged. Remote stores are
// written on the store's own thread, in the order of the writes, so a server
// that does not answer never holds the user-interface thread.
#pragma once

#include <QByteArray>
#include <QString>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

class OperatorStatusStore {
public:
    OperatorStatusStore() = default;
    ~OperatorStatusStore();
    OperatorStatusStore(const OperatorStatusStore&) = delete;
    OperatorStatusStore& operator=(const OperatorStatusStore&) = delete;

    // Stores value (the status number, or the forward number as text) for
    // the operator in the store the settings choose. User-interface thread:
    // the settings are read here.
    void write(const QString& operatorId, const QString& value);
    // Waits up to ms for the remote writes made so far; true when done.
    bool flush(int ms);
    // Waits up to ms for the remote writes, then ends the store's thread
    // (the shutdown; a later write starts it again).
    void finish(int ms);

    // One store each; true when the operator's row was updated. The local
    // store's file, the server text "host[:port]" (3306 without a readable
    // port), an ODBC connection text.
    static bool writeLocal(const QString& path, const QString& operatorId, const QString& value);
    static bool writeMySql(const QString& server, const QString& catalog, const QString& user,
                           const QString& password, const QString& operatorId, const QString& value);
    static bool writeSqlServer(const QString& connection, const QString& user, const QString& password,
                               const QString& operatorId, const QString& value);
    // Host and port of a MySQL server text.
    static void splitServer(const QString& server, QByteArray& host, int& port);

    static constexpr const char* kStatement = "UPDATE OperatorStatus SET Status = ? WHERE OperatorID = ?";

private:
    struct Job {
        int type = 0;
        QString server, catalog, user, password, operatorId, value;
    };
    void run();

    std::mutex m_lock;
    std::condition_variable m_changed;
    std::deque<Job> m_jobs;
    bool m_busy = false;
    bool m_stop = false;
    std::thread m_thread;
};

extern OperatorStatusStore operatorStatusStore;

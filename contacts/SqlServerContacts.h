// SqlServerContacts: the statements the contact directory runs on the SQL
// Server source's table Contact, each on a connection opened for it with the
// configured user, password and connection string and released at its end.
// Every value is bound. The table holds at least ID, Name, SecondName,
// Company and PhoneNumber; the other columns of the address book are written
// and read where the table has them.
#pragma once

#include "contacts/ContactInfo.h"
#include "contacts/ContactListModel.h"

#include <QSet>
#include <QStringList>
#include <QVariantList>

#include <functional>
#include <optional>
#include <vector>

class CAdoConnection;

namespace SqlServerContacts {

// Opens a connection with the settings; false with the connection's message.
bool Open(CAdoConnection& connection);

// The connection's settings, taken on the window's thread for a statement
// run on another.
struct Login {
    QString user, password, connectionString;
    static Login FromSettings();
};

// A contact of the source with its ID, as the in-memory copy holds it.
struct SourceContact {
    qint64 id = 0;
    ContactInfo contact;
};
// The contacts that have an ID and a number (the columns the table has), in
// the order of their IDs, at most limit; ids gets every ID of the table, so
// that a contact beyond the limit does not look deleted. Runs on any thread.
bool ReadForCopy(const Login& login, int limit, std::vector<SourceContact>& out, QSet<qint64>& ids, QString& error);

// What the list shows for a search text (edit 3276).
struct ListRequest {
    // The connection, taken from the settings on the window's thread.
    QString user, password, connectionString;
    QString name;
    int sortColumn = 1;
    bool ascending = true;
    int limit = 40000;
    bool company = false;    // the list shows the company column
    bool department = false; // the list shows the department column (left empty)
};
// The list's rows. counted gets the number of contacts that match (at most
// the limit) before the rows are read; read gets the number read so far.
// Runs on any thread: it touches nothing but its own connection and the log
// lines it returns.
struct ListResult {
    std::vector<ContactListRow> rows;
    QStringList log; // (tag, text) pairs, in order
};
ListResult ReadList(const ListRequest& request, const std::function<void(long long)>& counted,
                    const std::function<void(int)>& read);

// The contacts at the source; none when it cannot be asked.
std::optional<long long> Count(QString& error);
// The contact of that ID (the columns the table has); none when there is
// none or the read failed (error then says why).
std::optional<ContactInfo> Read(qint64 id, QString& error);
// Rows with the contact's Name, SecondName, Company and PhoneNumber.
std::optional<long long> CountDuplicates(const ContactInfo& c, QString& error);
// The newest row with the contact's Name, SecondName, Company and
// PhoneNumber (the row an add just wrote).
std::optional<qint64> FindId(const ContactInfo& c, QString& error);
// Writes a contact (id < 0: a new row). Fields the table has no column for
// are listed in dropped when they hold text; false with error on a failure.
bool Write(const ContactInfo& c, qint64 id, QStringList& dropped, QString& error);
bool Remove(qint64 id, QString& error);
// The import: every contact written in one transaction, after deleting all
// contacts first when replace is set; nothing changes when one write fails.
// step gets the number written so far. Fields the table has no column for
// are listed in dropped when a contact has text in them.
bool Import(const std::vector<ContactInfo>& rows, bool replace, const std::function<void(int)>& step,
            QStringList& dropped, QString& error);
// Every contact of the source, as the export writes them.
bool ReadAll(std::vector<ContactInfo>& out, QString& error);

} // namespace SqlServerContacts

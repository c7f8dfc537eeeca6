// ContactRows: the rows of the table Contact as the editor, the import and
// the in-memory copy write them, every value bound.
#pragma once

#include "contacts/ContactInfo.h"

#include <QVariantList>

#include <optional>

class CSQLiteDB;

namespace ContactRows {

// The seventeen columns in the order of Values().
extern const char* const kColumns;
QVariantList Values(const ContactInfo& c);

// The insert statement of Insert (with the ID first when withId is set).
QString InsertSql(bool withId, bool stampLastUpdate);
// Inserts a contact; id < 0 lets the database choose. stampLastUpdate also
// writes LastUpdate as the local time of the database (the address book; the
// copy has no such column). The ID of the new row, none when it failed.
std::optional<qint64> Insert(CSQLiteDB& db, const ContactInfo& c, qint64 id, bool stampLastUpdate);
// Rewrites the row of that ID; false when it failed or no row has the ID.
bool Update(CSQLiteDB& db, const ContactInfo& c, qint64 id, bool stampLastUpdate);
// Deletes the row of that ID; false only when the statement failed.
bool Remove(CSQLiteDB& db, qint64 id);
// The contact of that ID, none when there is none (or the read failed).
std::optional<ContactInfo> Read(CSQLiteDB& db, qint64 id);
// The ID of a row whose Name, SecondName, Company and PhoneNumber equal the
// contact's; none when there is none.
std::optional<qint64> FindDuplicate(CSQLiteDB& db, const ContactInfo& c);
// Every text lower-cased (1) or upper-cased (2); others leave it.
void ChangeCase(ContactInfo& c, int mode);

} // namespace ContactRows

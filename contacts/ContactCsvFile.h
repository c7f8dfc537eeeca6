// ContactCsvFile: the contact CSV format of the import and the export. The
// header names the columns (found by name, in any order); a value holding a
// comma, a quote or a line end is written between double quotes with its
// quotes doubled, and read back whole. Lines end in LF or CR LF; empty lines
// are skipped; the last line may lack its line end.
#pragma once

#include "contacts/ContactInfo.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <vector>

class CSQLiteDB;

namespace ContactCsvFile {

// The seventeen names in the order the export writes them.
extern const char* const kHeader[17];

// Parses a whole file's bytes. False (and rows emptied) when the header lacks
// "PhoneNumber" or both name columns, has fewer than two cells, or a quoted
// value is not closed.
bool Parse(const QByteArray& data, std::vector<ContactInfo>& rows);
bool ParseFile(const QString& path, std::vector<ContactInfo>& rows);

// The file's bytes for the rows: the header with CR LF, each row with LF.
QByteArray Format(const std::vector<ContactInfo>& rows);
// Writes the file whole or not at all; false when it cannot be written.
bool Write(const QString& path, const std::vector<ContactInfo>& rows);

// The contacts of a database in its own order, those without a number left
// out, each value cut to 8191 bytes.
std::vector<ContactInfo> ReadContacts(CSQLiteDB& db);

// Writes the rows into Contact in one transaction, after deleting every
// contact first when replace is set; nothing changes when any statement
// fails. The IDs the rows got (in row order) come back through ids; with
// givenIds the rows take those IDs instead (the copy follows its source).
// progress, when given, hears the count of rows written so far.
bool StoreContacts(CSQLiteDB& db, const std::vector<ContactInfo>& rows, bool replace, bool stampLastUpdate,
                   std::vector<qint64>* ids, const std::vector<qint64>* givenIds = nullptr,
                   const std::function<void(int)>& progress = {});

} // namespace ContactCsvFile

// The note of a Recent row: read by the row's ID and written back only when it
// changed. Each call opens the runtime database and closes it again.
#pragma once

#include <QString>

namespace RecentNotes {

// The stored note of the row (at most 1023 characters; NULL reads as empty)
// and, when asked, its PhoneNumber (at most 254 characters; null for NULL).
// False when the row is missing or the database cannot be read; note is then
// empty and the number null.
bool read(const QString& dbPath, qint64 id, QString& note, const QString& tag, QString* phoneNumber = nullptr);

enum class WriteResult { Unchanged, Written, Failed };
// Writes the note of the row unless it already holds that text. On failure
// the cause is set in words the operator understands and the failure logged
// under tag.
WriteResult write(const QString& dbPath, qint64 id, const QString& text, QString* cause, const QString& tag);

} // namespace RecentNotes

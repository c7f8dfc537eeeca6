// The CSV file of the Recent table: a header line and one line per call in
// the order of its start time, every line ended by CR LF. A NULL column is an
// empty field; every other field is quoted, with its quotes doubled, so
// commas, quotes and line breaks inside a value stay inside its field.
// Values are written as the database holds them (UTF-8, no byte-order mark),
// except that a value a spreadsheet would run as a formula gets a leading
// apostrophe.
#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace RecentCsvExport {

// One exported call: the eight fields before quoting; nullopt is a NULL column.
struct Line {
    std::optional<QByteArray> direction; // the stored Direction ("1" inbound)
    std::optional<QByteArray> caller;
    std::optional<QByteArray> phoneNumber;
    std::optional<QByteArray> dateTime;
    std::optional<QByteArray> duration;
    std::optional<QByteArray> callState; // the stored code
    std::optional<QByteArray> destination;
    std::optional<QByteArray> notes;
};

// The header line, CR LF included.
QByteArray header();
// One line of the file, CR LF included.
QByteArray line(const Line& call);
// A value as a quoted field (at most 8191 bytes of it, never half a character).
QByteArray quoted(const QByteArray& value);
// The value with a leading apostrophe when a spreadsheet would take it for a
// formula: it starts with "=" or "@", or with "+" or "-" and is not a
// telephone number or a plain number ("+41 44 55", "-5" stay as they are).
QByteArray inert(const QByteArray& value);
// The word written for a CallState code.
QByteArray actionWord(const QByteArray& callState);

enum class Result { Written, FileNotOpen, DatabaseFailed, WriteFailed };
// Writes the whole Recent table of the database at dbPath to filePath. The
// file is written to a temporary file beside it, every write checked, its
// size compared and flushed to the disk, and only then renamed over
// filePath, so a failure (a full disk included) leaves an existing file as it
// was and no temporary file behind. On failure the reason is in error and
// logged under "OnBnClickedExport".
Result write(const QString& dbPath, const QString& filePath, QString* error);

} // namespace RecentCsvExport

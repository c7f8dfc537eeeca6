/*
 * Moves lamp entries between CSV files and the configuration table. ReadBlfCsvFile yields rows
 * that MergeBlfRows matches to the table by extension, building new entries with
 * MakeImportedEntry; WriteBlfCsvFile produces the same three columns with the header the reader
 * demands. ImportBlfGridFile reads another layout, where a cell's place in the file is the
 * button's place in the grid. It only positions extensions already in the table, so entries must
 * be merged before it runs.
 */
#include "blf/BlfCsvFile.h"

#include "blf/CsvRowReader.h"
#include "foundation/TextHelpers.h"

#include <QFile>

#include <sstream>

namespace {

// The whole file in memory, so that a file that cannot be read to its end
// gives nothing at all.
bool readWhole(const QString& path, std::string& bytes)
{
    QFile file(path);
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly))
        return false;
    // readAll returns whatever it got even after an error, so the error state has to be checked
    // before the data is used.
    const QByteArray data = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return false;
    bytes.assign(data.constData(), static_cast<std::size_t>(data.size()));
    return true;
}

// The cut follows the conversion, so the limit applies to the converted text and not to its bytes.
QString cellText(const CsvRow& row, std::size_t i) { return AnsiToWide(row.cell(i)).left(BlfTextMax); }

std::string csvField(const QString& text)
{
    std::string bytes = WideToAnsi(text);
    // Only text with a comma, quote or line break is wrapped, and inner quotes are doubled: a "b"
    // becomes "a ""b""".
    if (bytes.find_first_of(",\"\r\n") == std::string::npos)
        return bytes;
    std::string quoted = "\"";
    for (char c : bytes) {
        if (c == '"')
            quoted += '"';
        quoted += c;
    }
    return quoted + '"';
}

} // namespace

bool ReadBlfCsvFile(const QString& path, QList<BLFInfo>& rows)
{
    rows.clear();
    std::string bytes;
    if (!readWhole(path, bytes))
        return false;
    std::istringstream in(bytes);
    CsvRowReader reader(in);
    const CsvRowReader end;
    bool header = true;
    for (; !(reader == end); reader.Advance()) {
        const CsvRow& row = *reader;
        if (header) {
            // The header must match exactly, including case; otherwise nothing is taken from the
            // file.
            if (row.cell(0) != "Extension" || row.cell(1) != "Label1" || row.cell(2) != "Label2")
                return false;
            header = false;
            continue;
        }
        if (row.size() == 0)
            continue; // a blank line is no entry
        rows.append(BLFInfo{cellText(row, 0), cellText(row, 1), cellText(row, 2)});
    }
    // Still true when no row was read, so an empty file fails, while a file with just the header
    // succeeds with no rows.
    return !header;
}

blf_t MakeImportedEntry(const BLFInfo& row, const BlfImportOptions& options)
{
    blf_t e;
    e.Ext = row.Ext.left(BlfTextMax);
    e.Label = row.Label.left(BlfTextMax);
    e.Label2 = row.Label2.left(BlfTextMax);
    e.ShowExt = options.ShowExt;
    e.ShowLabel = options.ShowLabel;
    e.ShowLabel2 = options.ShowLabel2;
    e.PickupEnabled = options.PickupEnabled;
    e.SpyEnabled = options.SpyEnabled;
    e.MonitorAccountId = options.MonitorAccountId;
    e.DialAccountId = options.DialAccountId;
    e.MonitorMode = options.MonitorMode;
    e.DialMode = options.DialMode;
    // Monitor mode 0 starts in BLF_RESET, any other mode in BLF_UNKNOWN.
    e.PresenceState = e.MonitorMode == 0 ? BLF_RESET : BLF_UNKNOWN;
    // Grid cells count from 0, so -1 cannot coincide with a real position.
    e.GridPosX = e.GridPosY = -1;
    return e;
}

int MergeBlfRows(BlfConfigTableRecord& table, const QList<BLFInfo>& rows, const BlfImportOptions& options,
                 const std::function<void(int)>& progress)
{
    int appended = 0;
    int position = 0;
    for (const BLFInfo& row : rows) {
        // The search covers entries appended during this run. Two rows for a new 201 therefore
        // make one entry with the second row's labels, and count as one appended.
        int found = -1;
        for (int i = 0; i < table.count && found < 0; ++i)
            if (table.entries[i].Ext == row.Ext)
                found = i;
        if (found >= 0) {
            // Only the labels change, even to empty ones; the options apply to new entries alone.
            table.entries[found].Label = row.Label.left(BlfTextMax);
            table.entries[found].Label2 = row.Label2.left(BlfTextMax);
        } else if (table.count < BlfLimit()) {
            table.entries[table.count++] = MakeImportedEntry(row, options);
            ++appended;
        }
        // Rows skipped because the table is full are reported too, so the position ends at the
        // number of rows.
        if (progress)
            progress(++position);
    }
    return appended;
}

bool WriteBlfCsvFile(const QString& path, const BlfConfigTableRecord& table)
{
    std::string out = "Extension,Label1,Label2\r\n";
    for (int i = 0; i < table.count && i < BlfTableSize; ++i) {
        const blf_t& e = table.entries[i];
        out += csvField(e.Ext) + ',' + csvField(e.Label) + ',' + csvField(e.Label2) + "\r\n";
    }
    QFile file(path);
    if (path.isEmpty() || !file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    const qint64 written = file.write(out.data(), static_cast<qint64>(out.size()));
    // Closing flushes buffered data, so the error test comes after it to catch a write that fails
    // only then.
    file.close();
    return written == static_cast<qint64>(out.size()) && file.error() == QFileDevice::NoError;
}

int ImportBlfGridFile(const QString& path, BlfConfigTableRecord& table)
{
    std::string bytes;
    // -1 means the file could not be read; 0 means it was read but no extension matched.
    if (!readWhole(path, bytes))
        return -1;
    std::istringstream in(bytes);
    CsvRowReader reader(in);
    const CsvRowReader end;
    int placed = 0;
    // Rows and columns beyond the grid are ignored.
    for (int line = 0; !(reader == end) && line < BlfGridRows; reader.Advance(), ++line) {
        const CsvRow& row = *reader;
        for (std::size_t column = 0; column < row.size() && column < std::size_t(BlfGridColumns); ++column) {
            // An empty cell is a gap that still takes up its column: the first line ",201" puts
            // 201 at X 1, Y 0.
            if (row[column].empty())
                continue;
            const QString ext = AnsiToWide(row[column]);
            for (int i = 0; i < table.count; ++i)
                if (table.entries[i].Ext == ext) {
                    table.entries[i].GridPosX = static_cast<int>(column);
                    table.entries[i].GridPosY = line;
                    // Counts matched cells, not entries: an extension listed twice adds two and
                    // keeps the later position.
                    ++placed;
                    break;
                }
        }
    }
    return placed;
}

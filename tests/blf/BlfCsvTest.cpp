// Comma-separated files of the BLF list: the row reader as a table of inputs,
// reading a list file (header, blank lines, quoted fields), the merge by
// extension, the export read back by the import, and the grid file.
#include "blf/BlfCsvFile.h"
#include "blf/CsvRowReader.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <sstream>

namespace {

// Walks the reader like an iterator and copies each row into plain strings before Advance moves
// on, so that whole files can be compared at once. A row without cells is kept as an empty vector.
std::vector<std::vector<std::string>> readAll(const std::string& text)
{
    std::istringstream in(text);
    std::vector<std::vector<std::string>> rows;
    // A reader made without a stream is the end position, and comparing with it is what stops the
    // loop.
    const CsvRowReader end;
    for (CsvRowReader r(in); !(r == end); r.Advance()) {
        std::vector<std::string> cells;
        for (std::size_t i = 0; i < r->size(); ++i)
            cells.push_back((*r)[i]);
        rows.push_back(cells);
    }
    return rows;
}

using Rows = std::vector<std::vector<std::string>>;

} // namespace

TEST(CsvRowReader, CutsLinesIntoCells)
{
    // A comma at the end of a line opens no further cell: "a,b," gives two cells and "," gives one
    // empty cell. An empty last cell has to be written as a pair of quotes. A carriage return is
    // dropped before a line feed but kept inside a cell.
    struct Case {
        const char* text;
        Rows rows;
    } cases[] = {
        {"a,b,c\n", {{"a", "b", "c"}}},
        {"a,,b\n", {{"a", "", "b"}}},
        {",a\n", {{"", "a"}}},
        {"a,b,\n", {{"a", "b"}}},
        {",\n", {{""}}},
        {"\n", {{}}},
        {"a,b\r\nc\r\n", {{"a", "b"}, {"c"}}},
        {"x\ny", {{"x"}, {"y"}}},           // a last line without its line end is read
        {"x", {{"x"}}},
        {"", {}},
        {"x\n\ny\n", {{"x"}, {}, {"y"}}},  // a blank line is a row of no cells
        {" a , b \n", {{" a ", " b "}}},
        {"\"x,y\",z\n", {{"x,y", "z"}}},
        {"\"say \"\"hi\"\"\",b\n", {{"say \"hi\"", "b"}}},
        {"\"two\r\nlines\",b\r\n", {{"two\r\nlines", "b"}}},
        {"\"\",b\n", {{"", "b"}}},
        {"a,\"\"\n", {{"a", ""}}},
        {"a\rb\n", {{"a\rb"}}},
        {"ab\"c\",d\n", {{"ab\"c\"", "d"}}}, // a quote inside an unquoted cell is kept
    };
    for (const Case& c : cases)
        EXPECT_EQ(readAll(c.text), c.rows) << '"' << c.text << '"';
}

TEST(CsvRowReader, EndReadersAreEqualAndABadStreamGivesNoRow)
{
    std::istringstream bad("a,b\n");
    // The stream fails before the reader is made, so the reader starts at the end although the
    // text holds a row.
    bad.setstate(std::ios::failbit);
    CsvRowReader r(bad);
    EXPECT_TRUE(r == CsvRowReader());
    std::istringstream one("a\nb\n");
    CsvRowReader two(one);
    // AdvanceCopy moves the reader on and returns one that stays on the old row. The returned
    // reader must still show "a" after the other has gone on to "b".
    const CsvRowReader before = two.AdvanceCopy();
    EXPECT_EQ(before->cell(0), "a");
    EXPECT_EQ(two->cell(0), "b");
    // Asking cell for a column past the end of the row gives an empty string, which suits rows
    // with missing cells.
    EXPECT_EQ(two->cell(5), "");
}

namespace {

class BlfCsv : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        table = std::make_unique<BlfConfigTableRecord>();
    }
    // Each call takes a new number, so no case overwrites the file of another. The QFile closes
    // when the function returns, which writes out its buffer before the path is used.
    QString file(const QByteArray& bytes)
    {
        const QString path = dir.filePath(QStringLiteral("f%1.csv").arg(++files));
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }
    // Fills the table with values that differ from those an import gives to new entries, so a
    // field overwritten by mistake shows up. The count is raised before the ID is worked out: the
    // first entry gets 41, the second 42.
    void configure(const QStringList& exts)
    {
        table->count = 0;
        for (const QString& ext : exts) {
            blf_t& e = table->entries[table->count++];
            // A test may call this twice, so whatever the earlier entry held is cleared first.
            e = blf_t();
            e.ID = 40 + table->count;
            e.Ext = ext;
            e.Label = QStringLiteral("old ") + ext;
            e.ShowExt = false;
            e.DialAccountId = 3;
            e.GridPosX = 7;
            e.GridPosY = 2;
        }
    }
    QStringList summary() const
    {
        QStringList out;
        for (int i = 0; i < table->count; ++i)
            out << table->entries[i].Ext + "|" + table->entries[i].Label + "|" + table->entries[i].Label2;
        return out;
    }
    QTemporaryDir dir;
    int files = 0;
    std::unique_ptr<BlfConfigTableRecord> table;
};

} // namespace

TEST_F(BlfCsv, ListFileNeedsItsHeaderAndSkipsBlankLines)
{
    // The first three header cells must match exactly: another case, a trailing blank or a byte
    // order mark makes the file fail, while a further column is allowed. A header alone is a valid
    // list without rows, but an empty file is not. Missing labels are read as empty.
    struct Case {
        QByteArray bytes;
        bool ok;
        QStringList rows; // ext|label|label2
    } cases[] = {
        {"Extension,Label1,Label2\r\n201,Ann,Sales\r\n\r\n202\r\n", true, {"201|Ann|Sales", "202||"}},
        {"Extension,Label1,Label2,Note\n201,Ann,Sales,x\n203,Cid", true, {"201|Ann|Sales", "203|Cid|"}},
        {"Extension,Label1,Label2\r\n", true, {}},
        {"Extension,Label1,Label2", true, {}},
        {"extension,Label1,Label2\n201,A,B\n", false, {}},
        {"Extension ,Label1,Label2\n201,A,B\n", false, {}},
        {"\xEF\xBB\xBF" "Extension,Label1,Label2\n201,A,B\n", false, {}},
        {"", false, {}},
        {"Extension,Label1,Label2\n\"301\",\"Smith, John\",\"the \"\"boss\"\"\"\n", true,
         {"301|Smith, John|the \"boss\""}},
    };
    for (const Case& c : cases) {
        QList<BLFInfo> rows;
        EXPECT_EQ(ReadBlfCsvFile(file(c.bytes), rows), c.ok) << c.bytes.toStdString();
        QStringList got;
        for (const BLFInfo& r : rows)
            got << r.Ext + "|" + r.Label + "|" + r.Label2;
        EXPECT_EQ(got, c.rows) << c.bytes.toStdString();
    }
    QList<BLFInfo> rows;
    EXPECT_FALSE(ReadBlfCsvFile(dir.filePath("missing.csv"), rows));
}

TEST_F(BlfCsv, MergeUpdatesLabelsByExtensionAndAppendsTheRest)
{
    configure({"201", "202"});
    BlfImportOptions o;
    o.ShowExt = true;
    o.SpyEnabled = true;
    o.MonitorAccountId = 2;
    o.MonitorMode = 1;
    // 300 comes twice: the first row adds it and the second finds the entry just added and updates
    // it. The last row has empty labels, which clear "old 201" instead of leaving it.
    const QList<BLFInfo> rows{{"202", "Bob", ""}, {"300", "New", "N2"}, {"300", "Newer", ""}, {"201", "", ""}};
    QList<int> positions;
    // The result counts added entries, not rows: four rows, of which one brings a new extension.
    EXPECT_EQ(MergeBlfRows(*table, rows, o, [&](int p) { positions << p; }), 1);
    EXPECT_EQ(summary(), (QStringList{"201||", "202|Bob|", "300|Newer|"}));
    // Progress is reported once for each row, counted from 1, whether the row adds or updates.
    EXPECT_EQ(positions, (QList<int>{1, 2, 3, 4}));
    const blf_t& kept = table->entries[1];
    EXPECT_EQ(kept.ID, 42) << "a configured entry keeps its row";
    // The options ask for ShowExt, but they apply to new entries only, so the configured false
    // stays.
    EXPECT_FALSE(kept.ShowExt);
    EXPECT_EQ(kept.DialAccountId, 3);
    EXPECT_EQ(kept.GridPosX, 7);
    const blf_t& added = table->entries[2];
    EXPECT_EQ(added.ID, 0);
    EXPECT_TRUE(added.ShowExt);
    EXPECT_TRUE(added.SpyEnabled);
    EXPECT_EQ(added.MonitorAccountId, 2);
    EXPECT_EQ(added.PresenceState, BLF_UNKNOWN);
    // A new entry has no place in the grid yet, which -1 stands for.
    EXPECT_EQ(added.GridPosX, -1);

    // A full table takes no new extension but still updates labels.
    table->count = BlfLimit();
    table->entries[0].Ext = QStringLiteral("201");
    // 999 finds no entry and no room, so it is left out without stopping the merge, and the row
    // for 201 after it still takes effect.
    EXPECT_EQ(MergeBlfRows(*table, {{"999", "x", ""}, {"201", "Full", ""}}, o), 0);
    EXPECT_EQ(table->count, BlfLimit());
    EXPECT_EQ(table->entries[0].Label, "Full");
}

TEST_F(BlfCsv, ExportIsReadBackByTheImport)
{
    // These extensions are easily damaged on the way: 0202 loses its zero if it is treated as a
    // number, and "x,y" falls into two cells unless it is quoted.
    configure({"201", "0202", "x,y"});
    table->entries[0].Label = QStringLiteral("Smith, John");
    table->entries[1].Label = QStringLiteral("say \"hi\"");
    table->entries[1].Label2 = QStringLiteral("Zoë");
    table->entries[2].Label = QString(254, QLatin1Char('L'));
    const QString path = dir.filePath("out.csv");
    ASSERT_TRUE(WriteBlfCsvFile(path, *table));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    // The comma after the name stays although Label2 is empty. The reader then sees two cells, and
    // the missing third is read back as an empty Label2.
    EXPECT_TRUE(bytes.startsWith("Extension,Label1,Label2\r\n201,\"Smith, John\",\r\n"));
    EXPECT_TRUE(bytes.endsWith("\r\n"));

    QList<BLFInfo> rows;
    ASSERT_TRUE(ReadBlfCsvFile(path, rows));
    ASSERT_EQ(rows.size(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(rows[i].Ext, table->entries[i].Ext);
        EXPECT_EQ(rows[i].Label, table->entries[i].Label);
        EXPECT_EQ(rows[i].Label2, table->entries[i].Label2);
    }

    table->count = 0;
    ASSERT_TRUE(WriteBlfCsvFile(path, *table));
    ASSERT_TRUE(ReadBlfCsvFile(path, rows));
    // The list still held the three rows of the earlier read, so this also shows that reading
    // replaces its contents.
    EXPECT_TRUE(rows.isEmpty());
    EXPECT_FALSE(WriteBlfCsvFile(dir.filePath("no/such/dir/out.csv"), *table));
}

TEST_F(BlfCsv, GridFilePlacesTheFirstEntryOfEachNamedExtension)
{
    configure({"201", "202", "203", "204", "201"});
    // The cell's position in its line becomes the column and the line number the row, both from 0.
    // The empty cell before 203 therefore counts and puts it at 1,1. Three entries are placed,
    // which is the result.
    EXPECT_EQ(ImportBlfGridFile(file("201,202\n,203\n\n 204,\n"), *table), 3);
    auto at = [&](int i) { return QStringLiteral("%1,%2").arg(table->entries[i].GridPosX).arg(table->entries[i].GridPosY); };
    EXPECT_EQ(at(0), "0,0");
    EXPECT_EQ(at(1), "1,0");
    EXPECT_EQ(at(2), "1,1");
    EXPECT_EQ(at(3), "7,2") << "a cell with a blank before the extension names no entry";
    EXPECT_EQ(at(4), "7,2") << "only the first entry of an extension is placed";

    // Configuring again puts both entries back at 7,2, so any move made by the calls below would
    // be seen.
    configure({"201", "202"});
    // A thousand commas make a thousand empty cells, numbered 0 to 999, so 201 lands in column
    // 1000.
    QByteArray wide(1000, ',');
    wide += "201\n";
    EXPECT_EQ(ImportBlfGridFile(file(wide), *table), 0) << "column 1000 is outside the grid";
    // A file that cannot be read gives -1, which keeps it apart from a file that was read but
    // placed nothing.
    EXPECT_EQ(ImportBlfGridFile(dir.filePath("missing.csv"), *table), -1);
    EXPECT_EQ(at(0), "7,2");
}

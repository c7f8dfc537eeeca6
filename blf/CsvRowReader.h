// A reader of comma-separated text that hands a stream to its caller one row
// at a time. A cell written between double quotes may hold commas, line
// breaks and doubled quotes ("" for one quote); the quotes themselves are not
// part of the cell. LF or CR LF ends a line, a last line without a line end
// is read as well, and an empty line is a row of no cells. Cells carry the
// stream's bytes unchanged otherwise: callers convert and interpret them.
#pragma once

#include <istream>
#include <string>
#include <vector>

class CsvRow {
public:
    std::size_t size() const { return m_cells.size(); }
    const std::string& operator[](std::size_t i) const { return m_cells[i]; }
    // The cell at i, or an empty text for a cell the row does not have.
    std::string cell(std::size_t i) const { return i < m_cells.size() ? m_cells[i] : std::string(); }

    // Replaces the cells with those of the next line of the stream; false
    // when the stream had nothing left to read. An unquoted empty piece after
    // the last comma is no cell ("a,b," has two cells).
    bool ReadLine(std::istream& in);

private:
    std::vector<std::string> m_cells;
};

class CsvRowReader {
public:
    // The end reader.
    CsvRowReader() = default;
    // Reads the first row at once; a stream that is not good gives the end
    // reader. The caller keeps the stream open while the reader is in use.
    explicit CsvRowReader(std::istream& in);

    const CsvRow& operator*() const { return m_row; }
    const CsvRow* operator->() const { return &m_row; }

    // The next row; at the end of the stream the reader becomes the end
    // reader.
    void Advance();
    // Advances and returns the reader as it was before.
    CsvRowReader AdvanceCopy();

    // Two readers are equal when both are the end reader, or the same one.
    bool operator==(const CsvRowReader& other) const
    {
        return this == &other || (m_in == nullptr && other.m_in == nullptr);
    }

private:
    std::istream* m_in = nullptr;
    CsvRow m_row;
};

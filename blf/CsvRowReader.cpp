/*
 * Splits a stream into rows of cells one character at a time, holding no more than the current
 * row. CsvRow parses a line, and CsvRowReader keeps the latest row and a stream pointer whose null
 * value marks the end.
 */
#include "blf/CsvRowReader.h"

bool CsvRow::ReadLine(std::istream& in)
{
    m_cells.clear();
    std::istream::int_type c = in.get();
    if (c == std::istream::traits_type::eof())
        return false;
    const auto eof = std::istream::traits_type::eof();
    std::string cell;
    bool quotedCell = false; // the current cell began with a quote
    bool inQuotes = false;
    for (;; c = in.get()) {
        if (c == eof) {
            if (inQuotes) // an unterminated quote ends with the stream
                inQuotes = false;
            break;
        }
        const char ch = static_cast<char>(c);
        if (inQuotes) {
            if (ch == '"') {
                // Peeking leaves a lone quote's successor in the stream: "a""b" gives a"b, while
                // in "a",b the comma is still there to end the cell.
                if (in.peek() == '"') {
                    in.get();
                    cell += '"';
                } else {
                    inQuotes = false;
                }
            } else {
                cell += ch;
            }
            continue;
        }
        if (ch == '"' && cell.empty() && !quotedCell) {
            quotedCell = true;
            inQuotes = true;
            continue;
        }
        if (ch == ',') {
            m_cells.push_back(cell);
            cell.clear();
            quotedCell = false;
            continue;
        }
        if (ch == '\n')
            break;
        // A carriage return without a line feed after it falls through and stays in the cell.
        if (ch == '\r' && in.peek() == '\n') {
            in.get();
            break;
        }
        cell += ch;
    }
    if (!cell.empty() || quotedCell)
        m_cells.push_back(cell);
    return true;
}

CsvRowReader::CsvRowReader(std::istream& in)
{
    if (in.good())
        m_in = &in;
    Advance();
}

void CsvRowReader::Advance()
{
    if (!m_in)
        return;
    if (!m_in->good() || !m_row.ReadLine(*m_in)) {
        m_in = nullptr;
        m_row = CsvRow();
    }
}

CsvRowReader CsvRowReader::AdvanceCopy()
{
    // Copied before the advance, so it keeps the old row. Both readers share one stream, and
    // advancing either consumes its lines.
    CsvRowReader before = *this;
    Advance();
    return before;
}

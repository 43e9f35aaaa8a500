/*
 * Collects rows of cells and prints them as a table with "|" between columns and a dashed rule
 * under the first row, the header. Printing takes two passes, since no line can be padded until
 * the widest cell of each column is known.
 */
#include "texttable.h"

#include <algorithm>

namespace {

// Width in characters as the terminal shows them: UTF-8 continuation bytes
// take no column.
size_t displayWidth(const std::string &text)
{
    // Continuation bytes have 10 as their top two bits: "é" is C3 A9 and counts once.
    return size_t(std::count_if(text.begin(), text.end(), [](char c) {
        return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }));
}

} // namespace

TextTable::TextTable(const std::vector<std::string> &header)
    : m_rows {header}
{ }

void TextTable::addRow(const std::vector<std::string> &cells)
{
    m_rows.push_back(cells);
}

void TextTable::print(std::ostream &out) const
{
    std::vector<size_t> widths;
    for (const auto &row : m_rows) {
        // Rows may differ in length; the longest sets the number of columns, and shorter ones
        // print blank cells.
        widths.resize(std::max(widths.size(), row.size()), 0);
        for (size_t i = 0; i < row.size(); ++i)
            widths[i] = std::max(widths[i], displayWidth(row[i]));
    }
    for (size_t r = 0; r < m_rows.size(); ++r) {
        const auto &row = m_rows[r];
        std::string line = "|";
        for (size_t i = 0; i < widths.size(); ++i) {
            const std::string cell = i < row.size() ? row[i] : std::string();
            line += " " + cell + std::string(widths[i] - displayWidth(cell), ' ') + " |";
        }
        out << line << "\n";
        if (r == 0) {
            std::string rule = "|";
            for (size_t width : widths)
                rule += std::string(width + 2, '-') + "|";
            out << rule << "\n";
        }
    }
}

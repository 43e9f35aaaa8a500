#ifndef TEXTTABLE_H
#define TEXTTABLE_H

#include <ostream>
#include <string>
#include <vector>

// A plain-text table with columns padded to their widest cell.
class TextTable
{
public:
    explicit TextTable(const std::vector<std::string> &header);

    void addRow(const std::vector<std::string> &cells);
    void print(std::ostream &out) const;

private:
    std::vector<std::vector<std::string>> m_rows;
};

#endif // TEXTTABLE_H

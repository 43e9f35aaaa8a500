#ifndef HEXDUMP_H
#define HEXDUMP_H

#include <QByteArray>
#include <QString>

// Bytes as lines of sixteen: the offset, the bytes in hex and the same bytes
// as text, printable ASCII as it is and '.' for any other byte, e.g.
//     00000000  59 42 00 00 02 00 00 00  07 00 00 00 7b 22 61 22  |YB..........{"a"|
class HexDump
{
public:
    static constexpr int BytesPerLine = 16;

    // The lines of the first `limit` bytes at most, apart by line breaks.
    static QString lines(const QByteArray &bytes, int limit);
    // Where the hex of the byte at index (0 to 15) starts within its line; two
    // characters long.
    static int hexColumn(int index);
    // Where the byte at index shows as text within its line; one character long.
    static int textColumn(int index);
    // Every byte as two hex digits, separated by spaces.
    static QString hex(const QByteArray &bytes);
};

#endif // HEXDUMP_H

/*
 * Lays bytes out in fixed columns. lines fills each line with blanks and then writes digits and
 * characters by position, using hexColumn and textColumn, which tell callers the same positions.
 */
#include "hexdump.h"

namespace {

constexpr int OffsetDigits = 8;
// The offset and two spaces; the two halves of the hex one more space apart;
// two spaces and a bar before the text.
constexpr int HexStart = OffsetDigits + 2;
// 10 + 48 + 3 = 61, with the bar at column 60.
constexpr int TextStart = HexStart + HexDump::BytesPerLine * 3 + 3;

char hexDigit(int value)
{
    return "0123456789abcdef"[value & 0xf];
}

} // namespace

int HexDump::hexColumn(int index)
{
    // Byte 7 starts at 10 + 21 = 31, byte 8 at 10 + 24 + 1 = 35.
    return HexStart + index * 3 + (index >= BytesPerLine / 2 ? 1 : 0);
}

int HexDump::textColumn(int index)
{
    return TextStart + index;
}

QString HexDump::lines(const QByteArray &bytes, int limit)
{
    // A negative limit counts as 0 and gives an empty string.
    const int shown = qMin(int(bytes.size()), qMax(limit, 0));
    const int lineCount = (shown + BytesPerLine - 1) / BytesPerLine;
    QString text;
    text.reserve(lineCount * (TextStart + BytesPerLine + 2));
    QString line;
    for (int start = 0; start < shown; start += BytesPerLine) {
        const int count = qMin(BytesPerLine, shown - start);
        // A short last line stays padded up to the text, so the columns agree: 20 bytes give a
        // second line of 61 + 4 + 1 = 66 characters.
        line.fill(QLatin1Char(' '), TextStart + count + 1);
        for (int digit = 0; digit < OffsetDigits; ++digit)
            line[OffsetDigits - 1 - digit] = QLatin1Char(hexDigit(start >> (4 * digit)));
        line[TextStart - 1] = QLatin1Char('|');
        for (int index = 0; index < count; ++index) {
            const uchar byte = uchar(bytes.at(start + index));
            line[hexColumn(index)] = QLatin1Char(hexDigit(byte >> 4));
            line[hexColumn(index) + 1] = QLatin1Char(hexDigit(byte));
            line[textColumn(index)] = QLatin1Char(byte >= 0x20 && byte < 0x7f ? char(byte) : '.');
        }
        line[TextStart + count] = QLatin1Char('|');
        if (start > 0)
            text += QLatin1Char('\n');
        text += line;
    }
    return text;
}

QString HexDump::hex(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes.toHex(' '));
}

#include "money.h"

#include <QRegularExpression>
#include <cmath>
#include <limits>

namespace Money {

namespace {

// The decimal forms that QString::toDouble takes once blanks are trimmed.
// toDouble refuses such a form only when its value is beyond a double's
// range; the digits still say which side of the int range it falls on.
const QRegularExpression &decimalForm()
{
    static const QRegularExpression form(
        QStringLiteral("^([+-]?)(\\d*)(?:\\.(\\d*))?(?:[eE]([+-]?\\d+))?$"));
    return form;
}

int leadingZeros(const QString &digits)
{
    int count = 0;
    while (count < digits.size() && digits.at(count) == QLatin1Char('0'))
        ++count;
    return count;
}

// Hundredths of digits whose decimal point stands exponent places right of
// the first integerSize digits, cut toward zero.
int hundredthsOf(bool negative, QString digits, int integerSize, const QString &exponentText)
{
    const int zeros = leadingZeros(digits);
    if (zeros == digits.size())
        return 0;
    bool exponentFits = true;
    const int exponent = exponentText.isEmpty() ? 0 : exponentText.toInt(&exponentFits);
    if (!exponentFits)
        return exponentText.startsWith(QLatin1Char('-')) ? 0 : Invalid;

    digits.remove(0, zeros);
    const qint64 wholeSize = qint64(integerSize) + exponent + 2 - zeros;
    if (wholeSize <= 0)
        return 0;
    // The first digit is not 0, so eleven digits are at least 10^10 hundredths.
    if (wholeSize > 10)
        return Invalid;
    const QString whole
        = digits.left(int(wholeSize)).leftJustified(int(wholeSize), QLatin1Char('0'));
    const qint64 hundredths = (negative ? -1 : 1) * whole.toLongLong();
    // The most negative int is the marker of Invalid, so it counts as out of range.
    if (hundredths <= std::numeric_limits<int>::min()
        || hundredths > std::numeric_limits<int>::max())
        return Invalid;
    return int(hundredths);
}

} // namespace

int fromText(const QString &text)
{
    bool ok = false;
    const double value = text.toDouble(&ok);
    if (ok && !std::isfinite(value))
        return Invalid;

    const QRegularExpressionMatch match = decimalForm().match(text.trimmed());
    if (!match.hasMatch())
        return 0;
    const QString integerDigits = match.captured(2);
    return hundredthsOf(match.captured(1) == QLatin1String("-"), integerDigits + match.captured(3),
                        integerDigits.size(), match.captured(4));
}

QString toText(int amount)
{
    return QString::number(amount / 100.0, 'f', 2);
}

} // namespace Money

#include "money.h"

#include <QRegularExpression>

#include <cmath>
#include <limits>

namespace Money {

namespace {

// The decimal forms that QString::toDouble takes once blanks are trimmed.
const QRegularExpression &decimalForm()
{
    static const QRegularExpression form(
        QStringLiteral("^([+-]?)(\\d*)(?:\\.(\\d*))?(?:[eE]([+-]?\\d+))?$"));
    return form;
}

} // namespace

int fromText(const QString &text)
{
    bool ok = false;
    const double value = text.toDouble(&ok);
    if (!ok)
        return 0;
    if (!std::isfinite(value))
        return Invalid;

    const QRegularExpressionMatch match = decimalForm().match(text.trimmed());
    if (!match.hasMatch())
        return 0;
    const bool negative = match.captured(1) == QLatin1String("-");
    const QString integerDigits = match.captured(2);
    const QString digits = integerDigits + match.captured(3);
    if (digits.count(QLatin1Char('0')) == digits.size())
        return 0;

    bool exponentFits = true;
    const int exponent = match.captured(4).isEmpty() ? 0 : match.captured(4).toInt(&exponentFits);
    if (!exponentFits)
        return match.captured(4).startsWith(QLatin1Char('-')) ? 0 : Invalid;

    // Digits standing before the decimal point once the value counts hundredths.
    const qint64 wholeDigits = qint64(integerDigits.size()) + exponent + 2;
    if (wholeDigits <= 0)
        return 0;
    QString whole = digits.left(int(qMin<qint64>(wholeDigits, digits.size())));
    if (wholeDigits > digits.size()) {
        if (wholeDigits > 64)
            return Invalid;
        whole += QString(int(wholeDigits - digits.size()), QLatin1Char('0'));
    }
    whole.remove(QRegularExpression(QStringLiteral("^0+")));
    if (whole.size() > 10)
        return Invalid;
    const qint64 hundredths = (negative ? -1 : 1) * whole.toLongLong();
    if (hundredths <= std::numeric_limits<int>::min() || hundredths > std::numeric_limits<int>::max())
        return Invalid;
    return int(hundredths);
}

QString toText(int amount)
{
    return QString::number(amount / 100.0, 'f', 2);
}

} // namespace Money

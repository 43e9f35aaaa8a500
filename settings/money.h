#ifndef MONEY_H
#define MONEY_H

#include <QString>

// Amounts are whole hundredths of the currency unit (1250 is 12.50).
namespace Money {

// The most negative int: what a number out of range or not finite converts to.
constexpr int Invalid = -2147483647 - 1;

// Reads text the way QString::toDouble does (C locale, blanks around it,
// exponents) and cuts the value toward zero to hundredths by its decimal
// digits, so 19.99 gives 1999 and 12.349 gives 1234. Not a number gives 0.
int fromText(const QString &text);

// Two decimals, a minus sign when negative, no grouping: 1250 gives "12.50".
QString toText(int amount);

} // namespace Money

#endif // MONEY_H

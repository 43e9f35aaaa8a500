/*
 * Expands %...% variables in a text by repeated search and replacement. valueOf() picks the source
 * by the name's prefix and gives an empty string for an unknown name or a source the context
 * lacks. The expand() that takes a prompt builds a context from the store, that prompt and today's
 * date and hands over to the other, which strips comments, trims, and then replaces from left to
 * right.
 */
#include "literalexpansion.h"

#include "expansioncontext.h"
#include "setting.h"

#include <QDate>
#include <QHash>
#include <QRegularExpression>
#include <QVector>

namespace {

QString number(double value)
{
    // Six significant digits: 12.50 becomes 12.5, and 1234567 becomes 1.23457e+06.
    return QString::number(value, 'g', 6);
}

QString settingValue(const QString &key, const ExpansionContext &context)
{
    if (!context.settings)
        return QString();
    const QJsonValue value = Setting::findJsonValue(*context.settings, key);
    // toString() gives an empty string for a boolean, an array, an object or a missing value.
    return value.isDouble() ? number(value.toDouble()) : value.toString();
}

QString sessionValue(const QString &key, const ExpansionContext &context)
{
    const QVariant value = context.session ? context.session->value(key) : QVariant();
    switch (value.userType()) {
    case QMetaType::Int:
        return QString::number(value.toInt());
    case QMetaType::Double:
        return number(value.toDouble());
    case QMetaType::QString:
        return value.toString();
    default:
        return QString();
    }
}

QString inputValue(const QString &key, const ExpansionContext &context)
{
    QString value;
    // A prompt that returns false yields an empty value, whatever it stored.
    return context.prompt && context.prompt(key, &value) ? value : QString();
}

QString valueOf(const QString &name, const ExpansionContext &context)
{
    const auto key = [&name](const char *prefix) {
        return QString(name).remove(QLatin1String(prefix));
    };
    if (name.startsWith(QLatin1String("SETTING_")))
        return settingValue(key("SETTING_"), context);
    if (name.startsWith(QLatin1String("INPUT_")))
        return inputValue(key("INPUT_"), context);
    if (name.startsWith(QLatin1String("SESSION_")))
        return sessionValue(key("SESSION_"), context);
    if (name == QLatin1String("business_date"))
        return context.clock ? context.clock().date : QString();
    return QString();
}

} // namespace

QString LiteralExpansion::expand(const QString &text, const Prompt &ask)
{
    ExpansionContext context;
    context.settings = &Setting::settings();
    context.session = Setting::session();
    if (ask) {
        context.prompt = [&ask](const QString &key, QString *value) {
            *value = ask(key);
            return true;
        };
    }
    context.clock = [] {
        return LocalClock::Stamp {QDate::currentDate().toString(QStringLiteral("yyyyMMdd")),
                                  QString()};
    };
    return expand(text, context);
}

// Find the next variable, replace its whole text from there to the end, go
// on behind the value. Percent signs that a value brought in are masked for
// the search and never begin or end an occurrence; with values free of
// percent signs the mask is empty and this is the plain regular-expression
// walk. Each distinct whole text is resolved once. Quadratic, which is why
// the product does it differently.
QString LiteralExpansion::expand(const QString &text, const ExpansionContext &context)
{
    static const QRegularExpression comment(QStringLiteral("\\/\\*(\\s|.)*?\\*\\/"));
    // Greedy, so a match runs to the last percent sign on the line: "%A% x %B%" is one variable
    // named "A% x %B". "%%" is none, as a name needs a character.
    static const QRegularExpression variable(QStringLiteral("%(.+)%"));
    QString result = QString(text).remove(comment).trimmed();
    // One flag for each character of result, true where a value put it; the two must be rebuilt
    // together.
    QVector<bool> inserted(result.size(), false);
    const auto isVariablePercent = [&](int i) {
        return result.at(i) == QLatin1Char('%') && !inserted.at(i);
    };
    QHash<QString, QString> resolved;
    int position = 0;
    while (position < result.size()) {
        // The mask keeps the length, so positions found in it hold for result too.
        QString masked = result;
        for (int i = 0; i < masked.size(); ++i) {
            if (inserted.at(i) && masked.at(i) == QLatin1Char('%'))
                masked[i] = QLatin1Char('_');
        }
        const QRegularExpressionMatch match = variable.match(masked, position);
        if (!match.hasMatch())
            break;
        const int start = match.capturedStart();
        const QString whole = result.mid(start, match.capturedLength());
        if (!resolved.contains(whole))
            resolved.insert(whole, valueOf(whole.mid(1, whole.size() - 2), context));
        const QString value = resolved.value(whole);
        QString next = result.left(start);
        QVector<bool> nextInserted = inserted.mid(0, start);
        int from = start;
        for (int at = result.indexOf(whole, from); at >= 0; at = result.indexOf(whole, at)) {
            // An occurrence whose first or last percent sign came from a value is no variable; the
            // search goes on one character later.
            if (!isVariablePercent(at) || !isVariablePercent(at + whole.size() - 1)) {
                ++at;
                continue;
            }
            next += QStringView(result).mid(from, at - from);
            nextInserted += inserted.mid(from, at - from);
            next += value;
            nextInserted += QVector<bool>(value.size(), true);
            from = at = at + whole.size();
        }
        next += QStringView(result).mid(from);
        nextInserted += inserted.mid(from);
        result = next;
        inserted = nextInserted;
        // Goes on behind the value: for "%A%" at 0 with the value "xy" that is 3 + 2 - 3 = 2.
        // Percent signs in the value are flagged, so a round uses up at least two of the text's
        // own and the loop ends.
        position = match.capturedEnd() + value.size() - whole.size();
    }
    return result;
}

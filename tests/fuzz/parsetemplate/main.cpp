#include "fuzzsupport.h"
#include "setting.h"

#include <QJsonObject>
#include <QStringList>
#include <cstdlib>

namespace {

QStringList &askedKeys()
{
    static QStringList keys;
    return keys;
}

QString withoutPercentSigns(QString text)
{
    return text.replace(QLatin1Char('%'), QLatin1Char('#'));
}

// Expands the template with the given values; returns the result and the
// prompts it asked for, with every percent sign made a '#'.
QStringList expand(const QString &text, const QList<QByteArray> &values, bool markValues)
{
    const auto value = [&values, markValues](int index) {
        const QString text = QString::fromUtf8(values.at(index));
        return markValues ? withoutPercentSigns(text) : text;
    };
    Setting::settings()
        = QJsonObject {{QStringLiteral("ip"), value(0)}, {QStringLiteral("port"), 8080}};
    QMap<QString, QVariant> &session = *Setting::session();
    session.clear();
    session.insert(QStringLiteral("yb_id"), value(1));
    session.insert(QStringLiteral("a"), value(2));
    session.insert(QStringLiteral("b"), value(3));
    askedKeys().clear();
    QStringList result {withoutPercentSigns(Setting::parseTemplate(text))};
    for (const QString &key : qAsConst(askedKeys()))
        result << withoutPercentSigns(key);
    return result;
}

} // namespace

// Fields: the template, then the values of the setting "ip" and of the
// session keys "yb_id", "a" and "b"; the prompts answer with a variable.
// Percent signs inside a value (or an answer) are never taken for a
// variable, so the same values with their percent signs made another
// character must give the same expansion and the same prompts, but for that
// character. (A prompt's name may still hold a value's text, where a line's
// outer percent signs enclose it, as the greedy match always did.)
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzSupport::setUp();
    static const bool prompting = [] {
        Setting::setInputPrompt([](const QString &key, QString *value) {
            askedKeys().append(key);
            *value = QStringLiteral("%INPUT_") + key + QLatin1Char('%');
            return true;
        });
        return true;
    }();
    Q_UNUSED(prompting);
    const QList<QByteArray> parts = FuzzSupport::fields(FuzzSupport::bytes(data, size), 5);
    const QString text = QString::fromUtf8(parts.at(0));
    const QList<QByteArray> values = parts.mid(1);
    if (expand(text, values, false) != expand(text, values, true))
        abort();
    return 0;
}

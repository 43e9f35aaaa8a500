#include "fuzzsupport.h"
#include "literalexpansion.h"
#include "setting.h"

#include <QJsonObject>
#include <QStringList>
#include <cstdlib>

namespace {

QStringList &productAsked()
{
    static QStringList keys;
    return keys;
}

QString answer(const QString &key)
{
    return QStringLiteral("%INPUT_") + key + QLatin1Char('%');
}

} // namespace

// Fields: the template, then the values of the setting "ip" and of the
// session keys "yb_id", "a" and "b"; the prompts answer with a variable.
// The expansion and the prompts it asks must be those of the step-by-step
// reference, which never takes a value's percent signs for a variable.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzSupport::setUp();
    static const bool prompting = [] {
        Setting::setInputPrompt([](const QString &key, QString *value) {
            productAsked().append(key);
            *value = answer(key);
            return true;
        });
        return true;
    }();
    Q_UNUSED(prompting);
    const QList<QByteArray> parts = FuzzSupport::fields(FuzzSupport::bytes(data, size), 5);
    const QString text = QString::fromUtf8(parts.at(0));
    Setting::settings() = QJsonObject {{QStringLiteral("ip"), QString::fromUtf8(parts.at(1))},
                                       {QStringLiteral("port"), 8080}};
    QMap<QString, QVariant> &session = *Setting::session();
    session.clear();
    session.insert(QStringLiteral("yb_id"), QString::fromUtf8(parts.at(2)));
    session.insert(QStringLiteral("a"), QString::fromUtf8(parts.at(3)));
    session.insert(QStringLiteral("b"), QString::fromUtf8(parts.at(4)));
    productAsked().clear();
    const QString expanded = Setting::parseTemplate(text);
    QStringList referenceAsked;
    QString expected;
    {
        const FuzzSupport::LeaksIgnored ignored;
        expected = LiteralExpansion::expand(text, [&referenceAsked](const QString &key) {
            referenceAsked.append(key);
            return answer(key);
        });
    }
    if (expanded != expected || productAsked() != referenceAsked)
        abort();
    return 0;
}

#include "fuzzsupport.h"
#include "setting.h"

#include <QJsonObject>
#include <QSet>
#include <cstdlib>

namespace {

QSet<QString> &askedKeys()
{
    static QSet<QString> keys;
    return keys;
}

// Whether every character of part stands in text, in its order.
bool holdsInOrder(const QString &text, const QString &part)
{
    int from = 0;
    for (const QChar c : part) {
        from = text.indexOf(c, from);
        if (from < 0)
            return false;
        ++from;
    }
    return true;
}

} // namespace

// Fields: the template, then the values of the setting "ip" and of the
// session keys "yb_id", "a" and "b". Only the template's own text may name
// an input, whatever the values (or the answers) hold. It may do so in
// pieces: "IN%%%%PUT_x" joins once the empty variable "%%%%" is replaced,
// so a prompt's name must stand in the template in order, not in one piece.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzSupport::setUp();
    static const bool prompting = [] {
        Setting::setInputPrompt([](const QString &key, QString *value) {
            askedKeys().insert(key);
            *value = QStringLiteral("%INPUT_") + key + QLatin1Char('%');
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
    askedKeys().clear();
    Setting::parseTemplate(text);
    for (const QString &key : qAsConst(askedKeys())) {
        if (!holdsInOrder(text, QStringLiteral("INPUT_") + key))
            abort();
    }
    return 0;
}

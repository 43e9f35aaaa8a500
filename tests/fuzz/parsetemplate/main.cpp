#include "fuzzsupport.h"
#include "setting.h"

#include <QJsonObject>

// Fields: the template, then the values of the setting "ip" and of the
// session keys "yb_id", "a" and "b". Only the template may prompt; with no
// widgets in this process, a prompt that a value caused aborts the run.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzSupport::setUp();
    const QList<QByteArray> parts = FuzzSupport::fields(FuzzSupport::bytes(data, size), 5);
    const QString text = QString::fromUtf8(parts.at(0));
    if (text.contains(QLatin1String("INPUT_")))
        return 0;
    Setting::settings() = QJsonObject {{QStringLiteral("ip"), QString::fromUtf8(parts.at(1))},
                                       {QStringLiteral("port"), 8080}};
    QMap<QString, QVariant> &session = *Setting::session();
    session.clear();
    session.insert(QStringLiteral("yb_id"), QString::fromUtf8(parts.at(2)));
    session.insert(QStringLiteral("a"), QString::fromUtf8(parts.at(3)));
    session.insert(QStringLiteral("b"), QString::fromUtf8(parts.at(4)));
    Setting::parseTemplate(text);
    return 0;
}

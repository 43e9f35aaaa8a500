#include "registersession.h"

#include "jsonreader.h"
#include "setting.h"

#include <QDateTime>

QMap<QString, QVariant> RegisterSession::fresh(const QString &suffix)
{
    const QJsonObject &settings = Setting::settings();
    const QDateTime now = QDateTime::currentDateTime();
    const QString transId
        = QStringLiteral("%1%2%3%4")
              .arg(JsonReader::toString(settings.value(QStringLiteral("operator_id"))),
                   JsonReader::toString(settings.value(QStringLiteral("store_id"))),
                   JsonReader::toString(settings.value(QStringLiteral("pos_id"))),
                   now.toString(QStringLiteral("yyyyMMddhhmmss")))
        + suffix;
    return {{QStringLiteral("trans_id"), transId},
            {QStringLiteral("business_date"), now.date().toString(QStringLiteral("yyyyMMdd"))}};
}

void RegisterSession::applySets(const QMap<QString, QString> &sets)
{
    for (auto value = sets.cbegin(); value != sets.cend(); ++value)
        Setting::session()->insert(value.key(), Setting::parseTemplate(value.value()));
}

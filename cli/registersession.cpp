/*
 * Makes the variables a new session starts with from the settings and the clock, and puts
 * caller-given values into the shared session map.
 */
#include "registersession.h"

#include "jsonreader.h"
#include "localclock.h"
#include "setting.h"

QMap<QString, QVariant> RegisterSession::fresh(const QString &suffix)
{
    const QJsonObject &settings = Setting::settings();
    const LocalClock::Stamp &now = LocalClock::now();
    // The four values go in by one arg() call, so a %1 inside one of them is not taken for a place
    // mark.
    const QString transId
        = QStringLiteral("%1%2%3%4")
              .arg(JsonReader::toString(settings.value(QStringLiteral("operator_id"))),
                   JsonReader::toString(settings.value(QStringLiteral("store_id"))),
                   JsonReader::toString(settings.value(QStringLiteral("pos_id"))), now.dateTime)
        + suffix;
    return {{QStringLiteral("trans_id"), transId}, {QStringLiteral("business_date"), now.date}};
}

void RegisterSession::applySets(const QMap<QString, QString> &sets)
{
    // QMap runs in key order, so a value can build on a set whose key sorts before its own.
    for (auto value = sets.cbegin(); value != sets.cend(); ++value)
        Setting::session()->insert(value.key(), Setting::parseTemplate(value.value()));
}

/*
 * Builds the product and payment lists from the arrays "products" and "payList" in the settings.
 * Both lists go through catalogueEntries and are built anew on each call, so a caller holds a
 * snapshot that later changes to the settings do not reach.
 */
#include "jsonreader.h"
#include "setting.h"

namespace {

QList<QJsonObject> catalogueEntries(const QString &key)
{
    QList<QJsonObject> entries;
    // No element is left out, whatever its type, so items keep the count and order of the settings
    // array.
    for (const QJsonValue &entry : JsonReader::toArray(Setting::settings().value(key)))
        entries.append(JsonReader::toObject(entry));
    return entries;
}

} // namespace

QList<ProductItem> Setting::products()
{
    QList<ProductItem> items;
    for (const QJsonObject &entry : catalogueEntries(QStringLiteral("products"))) {
        ProductItem item;
        item.pro_id = JsonReader::toString(entry.value(QStringLiteral("pro_id")));
        item.pro_name = JsonReader::toString(entry.value(QStringLiteral("pro_name")));
        // Taken in hundredths, so 2.50 has to stand in the settings as 250.
        item.pro_price = JsonReader::toWholeNumber(entry.value(QStringLiteral("pro_price")));
        items.append(item);
    }
    return items;
}

QList<PayItem> Setting::payList()
{
    QList<PayItem> items;
    for (const QJsonObject &entry : catalogueEntries(QStringLiteral("payList"))) {
        // pay_transId is not read from the settings and starts out empty in each list.
        PayItem item;
        item.pay_id = JsonReader::toString(entry.value(QStringLiteral("pay_id")));
        item.pay_name = JsonReader::toString(entry.value(QStringLiteral("pay_name")));
        item.req_pay = JsonReader::toString(entry.value(QStringLiteral("req_pay")));
        item.req_refund = JsonReader::toString(entry.value(QStringLiteral("req_refund")));
        items.append(item);
    }
    return items;
}

/*
 * Turns recorded exchanges into text that can leave the history: compact JSON objects, one to a
 * line, or a single message laid out for reading. jsonLines passes each entry to toObject, which
 * builds the fixed fields, nulls what an older row never kept, and leaves the request and reply to
 * insertBytes. Nothing is held between calls.
 */
#include "historyexport.h"

#include "jsonparser.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

bool isUtf8(const QByteArray &bytes)
{
    // Bytes that are not UTF-8 decode to U+FFFD, so they do not come back.
    return QString::fromUtf8(bytes.constData(), bytes.size()).toUtf8() == bytes;
}

// The key alone tells a consumer which form it has: a reply of the single byte FF goes in as
// "reply_base64" with "/w==", and no "reply" key is written. Empty bytes pass the UTF-8 test and
// give an empty string.
void insertBytes(QJsonObject &object, const QString &key, const QByteArray &bytes)
{
    if (isUtf8(bytes))
        object.insert(key, QString::fromUtf8(bytes));
    else
        object.insert(key + QStringLiteral("_base64"), QString::fromLatin1(bytes.toBase64()));
}

QJsonObject toObject(const HistoryEntry &entry)
{
    const ExchangeRecord &record = entry.record;
    // Doubles hold whole numbers exactly up to 2^53, so millisecond times survive the cast. A
    // startMs of 1500 gives "1970-01-01T00:00:01.500Z" beside start_ms 1500.
    QJsonObject object {
        {QStringLiteral("time"),
         QDateTime::fromMSecsSinceEpoch(record.startMs, Qt::UTC)
             .toString(QStringLiteral("yyyy-MM-ddThh:mm:ss.zzzZ"))},
        {QStringLiteral("start_ms"), double(record.startMs)},
        {QStringLiteral("config_dir"), entry.configDir},
        {QStringLiteral("host"), record.host},
        {QStringLiteral("port"), int(record.port)},
        {QStringLiteral("framed"), record.framed},
        {QStringLiteral("source"), record.source},
        {QStringLiteral("template"), record.templateName},
        {QStringLiteral("inputs"), record.inputs},
        {QStringLiteral("session"), record.session},
        {QStringLiteral("duration_us"), double(record.durationUs)},
        {QStringLiteral("outcome"), HistoryOutcomes::key(entry.outcome)},
        {QStringLiteral("error"), record.error},
    };
    // null where a row from before did not keep them
    const auto known = [&entry](const QJsonValue &value) {
        return entry.judged ? value : QJsonValue(QJsonValue::Null);
    };
    object.insert(QStringLiteral("verdict"), known(HistoryOutcomes::verdictKey(record.verdict)));
    // Depends on the optional itself, not on judged: a judged exchange without a status code also
    // gets null.
    object.insert(QStringLiteral("status_code"),
                  record.statusCode ? QJsonValue(*record.statusCode) : QJsonValue());
    object.insert(QStringLiteral("connect_us"), known(double(record.connectUs)));
    object.insert(QStringLiteral("first_byte_us"), known(double(record.firstByteUs)));
    insertBytes(object, QStringLiteral("request"), record.sent);
    insertBytes(object, QStringLiteral("reply"), record.received);
    return object;
}

} // namespace

QByteArray HistoryExport::jsonLines(const QVector<HistoryEntry> &entries)
{
    QByteArray lines;
    for (const HistoryEntry &entry : entries) {
        lines += QJsonDocument(toObject(entry)).toJson(QJsonDocument::Compact);
        // Compact JSON escapes line breaks inside strings, so this newline is the only one per
        // entry; the last line has it too.
        lines += '\n';
    }
    return lines;
}

QString HistoryExport::readable(const QByteArray &bytes)
{
    QJsonParseError error;
    const QJsonDocument document = JsonParser::parse(bytes, &error);
    if (error.error != QJsonParseError::NoError || document.isNull())
        return QString::fromUtf8(bytes);
    return QString::fromUtf8(document.toJson(QJsonDocument::Indented));
}

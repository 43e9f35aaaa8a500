/*
 * Builds success and failure replies through one helper, so both carry the same two keys, with the
 * status code as a JSON number.
 */
#include "servicereply.h"

namespace {

QJsonObject envelope(int code, const QString &message)
{
    QJsonObject reply;
    reply.insert(QStringLiteral("statusCode"), code);
    reply.insert(QStringLiteral("message"), message);
    return reply;
}

} // namespace

QJsonObject ServiceReply::success(const QString &message)
{
    return envelope(Ok, message);
}

QJsonObject ServiceReply::failure(Code code, const QString &message)
{
    return envelope(code, message);
}

/*
 * Leaves the parsing to QJsonDocument::fromJson, including the filling of error.
 */
#include "jsonparser.h"

QJsonDocument JsonParser::parse(const QByteArray &json, QJsonParseError *error)
{
    return QJsonDocument::fromJson(json, error);
}

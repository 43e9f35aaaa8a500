#ifndef JSONPARSER_H
#define JSONPARSER_H

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonParseError>

// The one way outside JSON (service replies, settings.json, request files,
// requests to the demo service) is parsed. Same contract as
// QJsonDocument::fromJson.
namespace JsonParser {

QJsonDocument parse(const QByteArray &json, QJsonParseError *error = nullptr);

} // namespace JsonParser

#endif // JSONPARSER_H

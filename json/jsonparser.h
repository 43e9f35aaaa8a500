#ifndef JSONPARSER_H
#define JSONPARSER_H

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QString>
#include <optional>

// The one way outside JSON (service replies, settings.json, request files,
// requests to the demo service) is parsed. Same contract and same result as
// QJsonDocument::fromJson, the last value of a repeated key winning, but
// without the memory that Qt 5.15 loses on every repeated key whose earlier
// value is an array or object (Qt 6.4 loses none).
namespace JsonParser {

QJsonDocument parse(const QByteArray &json, QJsonParseError *error = nullptr);

// As above; repeatedKey (when given) receives the first key that an object of
// the text repeats, or nothing when no key repeats.
QJsonDocument parse(const QByteArray &json, QJsonParseError *error,
                    std::optional<QString> *repeatedKey);

// Where the string whose text starts at at ends: just past its closing
// quote, or nullptr when the bytes up to end do not close it. openEscape
// (when given) then tells whether the last byte is a backslash that escapes
// whatever comes next.
const char *stringEnd(const char *at, const char *end, bool *openEscape = nullptr);

} // namespace JsonParser

#endif // JSONPARSER_H

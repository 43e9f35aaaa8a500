#ifndef REPLYSTATUS_H
#define REPLYSTATUS_H

#include <QJsonObject>
#include <optional>

// How a service reply is judged, the same for the register and the runner.
namespace ReplyStatus {

// "statusCode" 100, or else "status_code" 100; anything else, an empty
// reply included, is a failure.
bool isSuccess(const QJsonObject &reply);

// The code the judgement rests on: 100 for a success, else "statusCode" or
// "status_code", whichever is first a whole number; nothing when neither is
// (a string "100", say, which is no success either).
std::optional<int> statusCode(const QJsonObject &reply);

} // namespace ReplyStatus

#endif // REPLYSTATUS_H

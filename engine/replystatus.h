#ifndef REPLYSTATUS_H
#define REPLYSTATUS_H

#include <QJsonObject>

// How a service reply is judged, the same for the register and the runner.
namespace ReplyStatus {

// "statusCode" 100, or else "status_code" 100; anything else, an empty
// reply included, is a failure.
bool isSuccess(const QJsonObject &reply);

} // namespace ReplyStatus

#endif // REPLYSTATUS_H

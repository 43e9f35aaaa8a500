/*
 * Judges a service reply by two of its top-level members, statusCode resting on isSuccess.
 */
#include "replystatus.h"

#include "jsonreader.h"
#include "replymembers.h"

bool ReplyStatus::isSuccess(const QJsonObject &reply)
{
    return JsonReader::toWholeNumber(reply.value(ReplyMember::StatusCode)) == 100
        || JsonReader::toWholeNumber(reply.value(ReplyMember::StatusCodeAlt)) == 100;
}

std::optional<int> ReplyStatus::statusCode(const QJsonObject &reply)
{
    // Asked first because a reply with "statusCode" 5 and "status_code" 100 is a success and must
    // give 100, not 5.
    if (isSuccess(reply))
        return 100;
    for (const QString &member : {ReplyMember::StatusCode, ReplyMember::StatusCodeAlt}) {
        const QJsonValue value = reply.value(member);
        if (JsonReader::isWholeNumber(value))
            return JsonReader::toWholeNumber(value);
    }
    return std::nullopt;
}

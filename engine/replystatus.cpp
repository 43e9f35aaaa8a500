#include "replystatus.h"

#include "jsonreader.h"
#include "replymembers.h"

bool ReplyStatus::isSuccess(const QJsonObject &reply)
{
    return JsonReader::toWholeNumber(reply.value(ReplyMember::StatusCode)) == 100
        || JsonReader::toWholeNumber(reply.value(ReplyMember::StatusCodeAlt)) == 100;
}

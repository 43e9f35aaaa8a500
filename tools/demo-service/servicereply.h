#ifndef SERVICEREPLY_H
#define SERVICEREPLY_H

#include <QJsonObject>
#include <QString>

// The reply envelope every answer of the service shares: a "statusCode" and a
// readable "message", 100 meaning success.
class ServiceReply
{
public:
    enum Code {
        Ok = 100,
        BadRequest = 400,
        NotFound = 404,
        Timeout = 408,
        TooLarge = 413,
        Refused = 422,
        UnknownRequest = 501
    };

    static QJsonObject success(const QString &message);
    static QJsonObject failure(Code code, const QString &message);
};

#endif // SERVICEREPLY_H

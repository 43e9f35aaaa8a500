#ifndef REPLYMEMBERS_H
#define REPLYMEMBERS_H

#include <QString>

// The members of a service reply that the register reads; nothing else of a
// reply is used.
namespace ReplyMember {

// 100 means success; "status_code" is consulted only when "statusCode" is not 100.
const QString StatusCode = QStringLiteral("statusCode");
const QString StatusCodeAlt = QStringLiteral("status_code");
// Found at any depth of a payment reply.
const QString PaidTotalAmount = QStringLiteral("paid_total_amount");
const QString YbTransId = QStringLiteral("yb_transId");
// Member ids: "yb_id" at the top of a payment reply or at any depth of a
// request tile's reply, "yb_open_id" at the top level only.
const QString YbId = QStringLiteral("yb_id");
const QString YbOpenId = QStringLiteral("yb_open_id");

} // namespace ReplyMember

#endif // REPLYMEMBERS_H

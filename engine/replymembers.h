#ifndef REPLYMEMBERS_H
#define REPLYMEMBERS_H

#include <QString>

// The members of a service reply that the register acts on; everything else
// in a reply is only shown.
namespace ReplyMember {

// 100 means the payment or refund went through.
inline const QString StatusCode = QStringLiteral("statusCode");
// Consulted only when "statusCode" does not say 100.
inline const QString StatusCodeAlt = QStringLiteral("status_code");
// Hundredths booked by a payment, at any depth.
inline const QString PaidTotalAmount = QStringLiteral("paid_total_amount");
// The service's transaction id of a payment, at any depth.
inline const QString YbTransId = QStringLiteral("yb_transId");
inline const QString YbId = QStringLiteral("yb_id");
inline const QString YbOpenId = QStringLiteral("yb_open_id");

} // namespace ReplyMember

#endif // REPLYMEMBERS_H

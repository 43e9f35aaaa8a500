/*
 * Answers member queries, payments and refunds from tables in memory. answer() takes the mutex,
 * picks a handler by action and holds the lock until the reply is built, so the handlers rely on
 * it and must not lock again. Members sit in one vector, and three hashes map mobile, card number
 * and yb_id to positions in it. pay() takes money from a member and files a payment under a new
 * transaction id; refund() finds that payment by its id and returns money to the same account.
 * Both make their checks before changing anything, so a refused request leaves the books as they
 * were.
 */
#include "ledger.h"

#include "servicereply.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonValue>
#include <QPair>
#include <QVector>
#include <cmath>
#include <limits>

namespace {

// A JSON number with no fraction that fits an int; anything else fails.
bool readWholeNumber(const QJsonValue &value, int *number)
{
    if (!value.isDouble())
        return false;
    const double d = value.toDouble();
    // The range is tested before the cast, since converting a double that does not fit an int is
    // undefined. 12.0 passes as 12; 12.5 and 3000000000 fail.
    if (d != std::floor(d) || d < std::numeric_limits<int>::min()
        || d > std::numeric_limits<int>::max())
        return false;
    *number = int(d);
    return true;
}

// An absent member reads as the fallback; one of another type fails.
bool readOptionalWholeNumber(const QJsonObject &object, const QString &key, int fallback,
                             int *number)
{
    // Only a missing key takes the fallback: an explicit null is present, is not a number and so
    // fails.
    if (!object.contains(key)) {
        *number = fallback;
        return true;
    }
    return readWholeNumber(object.value(key), number);
}

// For message texts only; amounts in reply members stay whole hundredths. 1250 becomes "12.50",
// and points are written the same way as balance.
QString money(int hundredths)
{
    return QString::number(hundredths / 100.0, 'f', 2);
}

QJsonObject badMember(const QString &key)
{
    return ServiceReply::failure(
        ServiceReply::BadRequest,
        QStringLiteral("\"%1\" must be a whole number of hundredths").arg(key));
}

// Enough for any load test to go on paying; refunds give back no more than was paid.
const int SyntheticFunds = 1000000000;

} // namespace

Ledger::Ledger()
{
    const QVector<Member> demo {{QStringLiteral("YB10001"), QStringLiteral("oYB-7f3a9c01"),
                                 QStringLiteral("张三"), QStringLiteral("13800000001"),
                                 QStringLiteral("6200000001"), QStringLiteral("金卡"), 50000,
                                 20000},
                                {QStringLiteral("YB10002"), QStringLiteral("oYB-7f3a9c02"),
                                 QStringLiteral("李四"), QStringLiteral("13800000002"),
                                 QStringLiteral("6200000002"), QStringLiteral("银卡"), 1000, 500},
                                {QStringLiteral("YB10003"), QStringLiteral("oYB-7f3a9c03"),
                                 QStringLiteral("王五"), QStringLiteral("13800000003"),
                                 QStringLiteral("6200000003"), QStringLiteral("普通卡"), 0, 0}};
    // No lock is needed here: no other thread can know the object while it is being constructed.
    for (const Member &member : demo)
        addMember(member);
}

void Ledger::addSyntheticMembers(int count)
{
    QMutexLocker lock(&m_mutex);
    m_members.reserve(m_members.size() + count);
    for (int i = 1; i <= count; ++i) {
        // For i = 42 the number is "00000042", giving yb_id YB20000042, mobile 13900000042 and
        // card number 6300000042. mid(1) drops the first of the eight digits, which is a zero for
        // every i up to MaxSyntheticMembers.
        const QString number = QString::number(i).rightJustified(8, QLatin1Char('0'));
        addMember({QStringLiteral("YB2") + number.mid(1), QStringLiteral("oYB-s") + number,
                   QStringLiteral("会员%1").arg(i), QStringLiteral("139") + number,
                   QStringLiteral("63") + number, QStringLiteral("金卡"), SyntheticFunds,
                   SyntheticFunds});
    }
}

// The hashes store positions rather than pointers because appending may move the vector's
// elements. Positions stay valid since members are never removed or reordered. A key that is
// already indexed is redirected to the newer member. Outside the constructor the caller must hold
// the mutex.
void Ledger::addMember(const Member &member)
{
    const int index = m_members.size();
    m_members.append(member);
    m_byMobile.insert(member.mobile, index);
    m_byCardNo.insert(member.cardNo, index);
    m_byYbId.insert(member.ybId, index);
}

QJsonObject Ledger::answer(const QJsonObject &request)
{
    QMutexLocker lock(&m_mutex);
    const QString action = request.value(QStringLiteral("action")).toString();
    if (action == QLatin1String("member_query"))
        return queryMember(request);
    if (action == QLatin1String("pay"))
        return pay(request);
    if (action == QLatin1String("refund"))
        return refund(request);
    // A missing action and one that is not a string both read as empty and end here.
    if (action.isEmpty())
        return ServiceReply::failure(
            ServiceReply::UnknownRequest,
            QStringLiteral("the request names no \"action\" (member_query, pay or refund)"));
    return ServiceReply::failure(ServiceReply::UnknownRequest,
                                 QStringLiteral("unknown action \"%1\"").arg(action));
}

QJsonObject Ledger::queryMember(const QJsonObject &request)
{
    using Key = QPair<QString, const Index *>;
    const Key keys[] {{QStringLiteral("mobile"), &m_byMobile},
                      {QStringLiteral("card_no"), &m_byCardNo},
                      {QStringLiteral("yb_id"), &m_byYbId}};
    // The first key with a non-empty string decides, in the order mobile, card_no, yb_id. If it
    // matches no member the query fails at once, even when a later key would have matched. A value
    // sent as a number reads as empty and is passed over.
    for (const Key &key : keys) {
        const QString value = request.value(key.first).toString();
        if (value.isEmpty())
            continue;
        const Member *member = findMember(*key.second, value);
        if (!member)
            return ServiceReply::failure(
                ServiceReply::NotFound,
                QStringLiteral("no member with %1 %2").arg(key.first, value));
        QJsonObject reply
            = ServiceReply::success(QStringLiteral("member %1 found").arg(member->name));
        reply.insert(QStringLiteral("yb_open_id"), member->openId);
        reply.insert(QStringLiteral("member"), memberObject(*member));
        return reply;
    }
    return ServiceReply::failure(
        ServiceReply::BadRequest,
        QStringLiteral("a member query needs \"mobile\", \"card_no\" or \"yb_id\""));
}

// Pays as much of the open amount as the chosen account holds, so a payment may be partial; the
// caller learns the sum really taken from paid_total_amount. The account is either balance or
// points, never a mix of both.
QJsonObject Ledger::pay(const QJsonObject &request)
{
    const QString payType = request.value(QStringLiteral("pay_type")).toString();
    if (payType != QLatin1String("balance") && payType != QLatin1String("points"))
        return ServiceReply::failure(
            ServiceReply::BadRequest,
            QStringLiteral("\"pay_type\" must be \"balance\" or \"points\""));
    const Account account = payType == QLatin1String("points") ? Account::Points : Account::Balance;

    int orderAmount = 0;
    int paidAmount = 0;
    int undisAmount = 0;
    if (!readWholeNumber(request.value(QStringLiteral("order_amount")), &orderAmount))
        return badMember(QStringLiteral("order_amount"));
    if (!readOptionalWholeNumber(request, QStringLiteral("paid_amount"), 0, &paidAmount))
        return badMember(QStringLiteral("paid_amount"));
    if (!readOptionalWholeNumber(request, QStringLiteral("undis_amount"), 0, &undisAmount))
        return badMember(QStringLiteral("undis_amount"));

    const QString ybId = request.value(QStringLiteral("yb_id")).toString();
    if (ybId.isEmpty())
        return ServiceReply::failure(ServiceReply::BadRequest,
                                     QStringLiteral("\"yb_id\" is empty: query the member first"));
    Member *member = findMember(m_byYbId, ybId);
    if (!member)
        return ServiceReply::failure(ServiceReply::NotFound,
                                     QStringLiteral("no member with yb_id %1").arg(ybId));

    // Computed in 64 bits because the difference of two ints can overflow an int, for example
    // 2147483647 minus -1. With order_amount 10000 and paid_amount 2000, due is 8000. If
    // undis_amount is 3000, points may cover 5000 of that while balance may cover all 8000. A
    // negative undis_amount counts as 0.
    const qint64 due = qint64(orderAmount) - paidAmount;
    if (due <= 0)
        return ServiceReply::failure(ServiceReply::Refused,
                                     QStringLiteral("nothing is left to pay"));
    // Points do not pay for what may not be discounted.
    const qint64 payable = account == Account::Points ? due - qMax(undisAmount, 0) : due;
    if (payable <= 0)
        return ServiceReply::failure(
            ServiceReply::Refused, QStringLiteral("points cannot pay the non-discountable amount"));
    // A reference into the member, so the subtraction below changes the books and points_left or
    // balance_left shows what remains afterwards. It holds only while nothing is added to
    // m_members.
    int &available = funds(*member, account);
    if (available <= 0)
        return ServiceReply::failure(
            ServiceReply::Refused, QStringLiteral("%1 has no %2 left").arg(member->name, payType));
    // A payable 8000 against 500 available takes 500. The result fits an int because it never
    // exceeds available, and available cannot drop below zero.
    const int amount = int(qMin<qint64>(payable, available));
    available -= amount;

    // The payment keeps the account and the sum really taken, because refund() gives money back to
    // that account and up to that sum.
    Payment payment;
    payment.ybId = member->ybId;
    payment.account = account;
    payment.amount = amount;
    const QString transId = newTransId();
    m_payments.insert(transId, payment);

    QJsonObject detail;
    detail.insert(QStringLiteral("yb_transId"), transId);
    detail.insert(QStringLiteral("paid_total_amount"), amount);
    detail.insert(QStringLiteral("pay_type"), payType);
    // Echoes the caller's own id unchanged, whatever its JSON type; when the request has none, the
    // undefined value adds no member.
    detail.insert(QStringLiteral("trans_id"), request.value(QStringLiteral("trans_id")));
    detail.insert(account == Account::Points ? QStringLiteral("points_left")
                                             : QStringLiteral("balance_left"),
                  available);

    QJsonObject reply = ServiceReply::success(
        QStringLiteral("paid %1 with the %2 of %3").arg(money(amount), payType, member->name));
    reply.insert(QStringLiteral("yb_id"), member->ybId);
    reply.insert(QStringLiteral("yb_open_id"), member->openId);
    reply.insert(QStringLiteral("payment"), detail);
    return reply;
}

QJsonObject Ledger::refund(const QJsonObject &request)
{
    int amount = 0;
    if (!readWholeNumber(request.value(QStringLiteral("refund_amount")), &amount))
        return badMember(QStringLiteral("refund_amount"));
    // Must come before the general check below, which would otherwise catch -1 and report the
    // wrong reason.
    if (amount == -1)
        return ServiceReply::failure(ServiceReply::Refused,
                                     QStringLiteral("the operator cancelled the refund"));
    if (amount <= 0)
        return ServiceReply::failure(ServiceReply::Refused,
                                     QStringLiteral("a refund must be more than 0.00"));

    // The register lists every paid method in "pay_ids"; the refund names its
    // own method, whose entry carries the id of the payment to refund.
    const QString payId = request.value(QStringLiteral("pay_id")).toString();
    QString transId;
    const QJsonArray payIds = request.value(QStringLiteral("pay_ids")).toArray();
    // There is no break, so if several entries carry the same pay_id the last one decides.
    for (const QJsonValue &entry : payIds) {
        const QJsonObject paid = entry.toObject();
        if (paid.value(QStringLiteral("pay_id")).toString() == payId)
            transId = paid.value(QStringLiteral("pay_transId")).toString();
    }
    // An entry without a pay_id reads as empty and would match an empty payId, so that case is
    // refused even if an id was found.
    if (payId.isEmpty() || transId.isEmpty())
        return ServiceReply::failure(
            ServiceReply::NotFound,
            QStringLiteral("\"pay_ids\" holds no payment with pay_id \"%1\"").arg(payId));

    const auto found = m_payments.find(transId);
    if (found == m_payments.end())
        return ServiceReply::failure(ServiceReply::NotFound,
                                     QStringLiteral("no payment with yb_transId %1").arg(transId));
    // A reference to the stored payment, so refunds add up over several requests. After 2000 of
    // 5000 is refunded, remaining is 3000: a refund of 3001 is refused, while 3000 passes and
    // leaves 0.
    Payment &payment = found.value();
    const int remaining = payment.amount - payment.refunded;
    if (amount > remaining)
        return ServiceReply::failure(
            ServiceReply::Refused,
            QStringLiteral("a refund of %1 is more than the %2 that payment still holds")
                .arg(money(amount), money(remaining)));

    // The yb_id was copied from a member when the payment was made and members are never removed,
    // so the lookup succeeds.
    Member *member = findMember(m_byYbId, payment.ybId);
    payment.refunded += amount;
    funds(*member, payment.account) += amount;

    QJsonObject detail;
    detail.insert(QStringLiteral("yb_transId"), transId);
    detail.insert(QStringLiteral("refund_amount"), amount);
    detail.insert(QStringLiteral("refundable_amount"), payment.amount - payment.refunded);

    QJsonObject reply = ServiceReply::success(
        QStringLiteral("refunded %1 to %2").arg(money(amount), member->name));
    reply.insert(QStringLiteral("yb_id"), member->ybId);
    reply.insert(QStringLiteral("refund"), detail);
    return reply;
}

// Returns null when the value is not indexed. The pointer leads into m_members, so it must be used
// under the lock and not kept past the next addMember().
Ledger::Member *Ledger::findMember(const Index &index, const QString &value)
{
    const auto found = index.constFind(value);
    return found == index.constEnd() ? nullptr : &m_members[found.value()];
}

// Returns a reference so that pay() and refund() change the stored amount itself through one
// shared choice of account.
int &Ledger::funds(Member &member, Account account)
{
    return account == Account::Points ? member.points : member.balance;
}

QString Ledger::newTransId()
{
    // The sequence grows over the whole run and does not restart each second, so payments within
    // the same second get different ids. Four digits are a minimum width: 7 gives "0007" and 12345
    // stays "12345".
    return QStringLiteral("YBT%1%2")
        .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddhhmmss")))
        .arg(++m_sequence, 4, 10, QLatin1Char('0'));
}

// Leaves out openId, which queryMember() puts beside this object as yb_open_id. Balance and points
// go out as whole hundredths, the unit pay() and refund() read.
QJsonObject Ledger::memberObject(const Member &member)
{
    QJsonObject object;
    object.insert(QStringLiteral("yb_id"), member.ybId);
    object.insert(QStringLiteral("name"), member.name);
    object.insert(QStringLiteral("mobile"), member.mobile);
    object.insert(QStringLiteral("card_no"), member.cardNo);
    object.insert(QStringLiteral("level"), member.level);
    object.insert(QStringLiteral("balance"), member.balance);
    object.insert(QStringLiteral("points"), member.points);
    return object;
}

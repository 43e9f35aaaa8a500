/*
 * Fills the shared session with one sample order and makes a plain blocking socket round trip, so
 * that an exchange can be timed with and without the engine around it.
 */
#include "exchangesupport.h"

#include "setting.h"

#include <QTcpSocket>

namespace {

constexpr int WaitMs = 5000;

} // namespace

const QString ExchangeSupport::PayTemplate = QStringLiteral("pay_balance");

void ExchangeSupport::publishOrder()
{
    QMap<QString, QVariant> &session = *Setting::session();
    session.insert(QStringLiteral("yb_id"), QStringLiteral("M0001"));
    // Matches the products below, 1 × 1250 + 2 × 800 = 2850, so the two change together.
    session.insert(QStringLiteral("order_amount"), 2850);
    session.insert(QStringLiteral("paid_amount"), 0);
    session.insert(QStringLiteral("undis_amount"), 0);
    session.insert(QStringLiteral("products"),
                   QStringLiteral("[{\"consume_num\":1,\"pid\":\"1001\",\"price\":1250},"
                                  "{\"consume_num\":2,\"pid\":\"1002\",\"price\":800}]"));
    session.insert(QStringLiteral("pay_ids"), QStringLiteral("[]"));
}

bool ExchangeSupport::bareExchange(const QString &host, quint16 port, const QByteArray &request,
                                   int replySize)
{
    QTcpSocket socket;
    socket.connectToHost(host, port);
    if (!socket.waitForConnected(WaitMs))
        return false;
    socket.write(request);
    if (!socket.waitForBytesWritten(WaitMs))
        return false;
    QByteArray reply;
    // A reply may come in pieces; a timeout or a closed connection ends the reading early, and the
    // size check then reports failure.
    while (reply.size() < replySize && socket.waitForReadyRead(WaitMs))
        reply += socket.readAll();
    socket.close();
    return reply.size() == replySize;
}

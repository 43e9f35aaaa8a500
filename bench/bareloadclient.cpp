/*
 * Each chain is one client repeating a query, a payment and a refund, with a new connection for
 * each exchange. send() opens the socket and starts the clock; onReply() gathers bytes until they
 * parse as JSON, records the latency or an error, and sends the next step. The chains share the
 * histogram, the error count and m_running, and the last chain to end emits finished().
 */
#include "bareloadclient.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpSocket>

namespace {

// Puts a twelve-byte header before the request: the four-byte tag, the number 2 and the request's
// length, both numbers low byte first. A length of 300 (0x12C) goes out as 2C 01 00 00.
QByteArray framed(const QByteArray &request)
{
    QByteArray buffer("YB\0\0", 4);
    for (quint32 word : {quint32(2), quint32(request.size())}) {
        for (int shift = 0; shift < 32; shift += 8)
            buffer.append(char((word >> shift) & 0xFF));
    }
    return buffer + request;
}

} // namespace

BareLoadClient::BareLoadClient(const QString &host, quint16 port, QObject *parent)
    : QObject(parent)
    , m_host(host)
    , m_port(port)
{ }

void BareLoadClient::start(int clients, int iterations)
{
    m_chains = QVector<Chain>(clients);
    m_latency = LatencyHistogram();
    m_errors = 0;
    m_running = clients;
    for (int i = 0; i < clients; ++i) {
        m_chains[i].runsLeft = iterations;
        send(i);
    }
}

// The same members and amounts as the example scenario, as compact JSON.
QByteArray BareLoadClient::request(const Chain &chain) const
{
    const QByteArray date = QDate::currentDate().toString(QStringLiteral("yyyyMMdd")).toLatin1();
    const QByteArray where
        = "\"pos_id\":\"P01\",\"store_id\":\"S0001\",\"business_date\":\"" + date + "\"";
    switch (chain.step) {
    case 0:
        return "{\"action\":\"member_query\",\"mobile\":\"13800000001\"," + where + "}";
    case 1:
        return "{\"action\":\"pay\",\"order_amount\":150,\"paid_amount\":0,\"pay_ids\":[],"
               "\"pay_type\":\"balance\",\"products\":[{\"consume_num\":1,\"pid\":\"1008\","
               "\"price\":150}],\"trans_id\":\"OP01S0001P01\",\"undis_amount\":0,"
               "\"yb_id\":\"YB10001\","
            + where + "}";
    default:
        return "{\"action\":\"refund\",\"pay_id\":\"2\",\"pay_ids\":[{\"pay_amount\":150,"
               "\"pay_id\":\"2\",\"pay_str\":\"balance\",\"pay_transId\":\""
            + chain.payTransId.toLatin1()
            + "\"}],\"refund_amount\":150,\"trans_id\":\"OP01S0001P01\"," + where + "}";
    }
}

void BareLoadClient::send(int index)
{
    Chain &chain = m_chains[index];
    chain.reply.clear();
    chain.socket = new QTcpSocket(this);
    const QByteArray bytes = framed(request(chain));
    connect(chain.socket, &QTcpSocket::connected, chain.socket,
            [socket = chain.socket, bytes] { socket->write(bytes); });
    connect(chain.socket, &QTcpSocket::readyRead, this, [this, index] { onReply(index); });
    connect(chain.socket, &QTcpSocket::disconnected, this, [this, index] { onReply(index); });
    // The request is already built here, so the time covers connecting, sending and receiving, but
    // not preparing the bytes.
    chain.clock.start();
    chain.socket->connectToHost(m_host, m_port);
}

void BareLoadClient::onReply(int index)
{
    Chain &chain = m_chains[index];
    if (!chain.socket)
        return;
    chain.reply += chain.socket->readAll();
    QJsonParseError error;
    const QJsonObject reply = QJsonDocument::fromJson(chain.reply, &error).object();
    // A partial reply fails to parse, so wait for more while the socket is connected; once it has
    // disconnected, the same failure is final.
    if (error.error != QJsonParseError::NoError
        && chain.socket->state() == QAbstractSocket::ConnectedState)
        return;
    // Disconnecting first keeps abort() from re-entering this slot through disconnected. The
    // socket may still be emitting the signal handled here, hence deleteLater().
    chain.socket->disconnect(this);
    chain.socket->abort();
    chain.socket->deleteLater();
    chain.socket = nullptr;
    if (error.error != QJsonParseError::NoError) {
        ++m_errors;
        // Step 2 wraps to 0 below, so an error abandons the rest of the run, which still counts
        // against runsLeft.
        chain.step = 2;
    } else {
        m_latency.record(chain.clock.nsecsElapsed() / 1000);
    }
    if (chain.step == 1)
        chain.payTransId = reply.value(QStringLiteral("payment"))
                               .toObject()
                               .value(QStringLiteral("yb_transId"))
                               .toString();
    chain.step = (chain.step + 1) % 3;
    if (chain.step == 0 && --chain.runsLeft == 0) {
        if (--m_running == 0)
            emit finished();
        return;
    }
    send(index);
}

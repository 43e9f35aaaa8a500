#ifndef EXCHANGESUPPORT_H
#define EXCHANGESUPPORT_H

#include <QByteArray>
#include <QString>

// What the exchange rows share: the order the pay template reads, and the
// plainest client of the reply server to compare with.
namespace ExchangeSupport {

extern const QString PayTemplate;

// Everything the pay template reads, so that it expands to valid JSON.
void publishOrder();

// One blocking QTcpSocket round trip; true when the whole reply came.
bool bareExchange(const QString &host, quint16 port, const QByteArray &request, int replySize);

} // namespace ExchangeSupport

#endif // EXCHANGESUPPORT_H

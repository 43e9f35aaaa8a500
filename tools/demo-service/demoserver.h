#ifndef DEMOSERVER_H
#define DEMOSERVER_H

#include "ledger.h"

#include <QJsonObject>
#include <QTcpServer>
#include <QTextStream>

class ClientConnection;

// The demo payment and membership service: accepts any number of clients at
// once, answers each one's request from the ledger and logs one line per
// exchange on standard output.
class DemoServer : public QTcpServer
{
    Q_OBJECT

public:
    explicit DemoServer(QObject *parent = nullptr);

private slots:
    void acceptConnections();

private:
    void answer(ClientConnection *connection, const QByteArray &payload);
    void refuse(ClientConnection *connection, int code, const QString &message);
    void logExchange(const ClientConnection *connection, const QString &action,
                     const QJsonObject &reply);
    void logLine(const ClientConnection *connection, const QString &what);

    Ledger m_ledger;
    QTextStream m_out;
};

#endif // DEMOSERVER_H

#ifndef DEMOSERVER_H
#define DEMOSERVER_H

#include "ledger.h"

#include <QJsonObject>
#include <QTcpServer>
#include <QTextStream>
#include <QTimer>

class ClientConnection;

// The demo payment and membership service: serves up to setMaxConnections()
// clients at once (one more is closed at once; fewer are served, and the rest
// wait, when the process may open fewer files), gives each setDeadline()
// milliseconds for its whole request, answers it from the ledger and logs one
// line per exchange on standard output.
class DemoServer : public QTcpServer
{
    Q_OBJECT

public:
    static constexpr int DefaultMaxConnections = 512;
    static constexpr int DefaultDeadlineMs = 3000;

    explicit DemoServer(QObject *parent = nullptr);

    void setMaxConnections(int count) { m_maxConnections = count; }
    void setDeadline(int milliseconds) { m_deadlineMs = milliseconds; }

private slots:
    void acceptConnections();
    void pauseAfterError();
    void connectionClosed();

private:
    static int descriptorLimit();
    void answer(ClientConnection *connection, const QByteArray &payload);
    void refuse(ClientConnection *connection, int code, const QString &message);
    void logExchange(const ClientConnection *connection, const QString &action,
                     const QJsonObject &reply);
    void logLine(const ClientConnection *connection, const QString &what);

    Ledger m_ledger;
    QTextStream m_out;
    QTimer m_resume;
    int m_open = 0;
    int m_maxConnections = DefaultMaxConnections;
    int m_deadlineMs = DefaultDeadlineMs;
};

#endif // DEMOSERVER_H

#ifndef SERVICEWORKER_H
#define SERVICEWORKER_H

#include <QJsonObject>
#include <QObject>

class ClientConnection;
class Ledger;
class ServiceLog;

// Serves the connections handed to it on the thread it lives in: reads each
// request, answers it from the shared ledger and logs one line per exchange.
class ServiceWorker : public QObject
{
    Q_OBJECT

public:
    ServiceWorker(Ledger *ledger, ServiceLog *log, int deadlineMs, QObject *parent = nullptr);

    // Takes over an accepted connection; call it in the worker's thread.
    void serve(qintptr descriptor);

signals:
    // One connection handed over is closed, whether it was served or not.
    void connectionClosed();

private:
    void answer(ClientConnection *connection, const QByteArray &payload);
    void refuse(ClientConnection *connection, int code, const QString &message);
    void logExchange(const ClientConnection *connection, const QString &action,
                     const QJsonObject &reply);
    void logLine(const ClientConnection *connection, const QString &what);
    QString timestamp();

    Ledger *m_ledger;
    ServiceLog *m_log;
    int m_deadlineMs;
    // The local date and time down to the second, worked out once a second:
    // each conversion to local time asks the system for its time zone.
    qint64 m_second = -1;
    QString m_secondText;
};

#endif // SERVICEWORKER_H

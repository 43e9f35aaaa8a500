#ifndef BARELOADCLIENT_H
#define BARELOADCLIENT_H

#include "latencyhistogram.h"

#include <QElapsedTimer>
#include <QObject>
#include <QVector>

class QTcpSocket;

// The baseline of the load row: the example scenario's three exchanges
// (member query, pay, refund) from many concurrent clients on bare
// signal-driven sockets, with prepared requests and no engine at all.
class BareLoadClient : public QObject
{
    Q_OBJECT

public:
    BareLoadClient(const QString &host, quint16 port, QObject *parent = nullptr);

    void start(int clients, int iterations);
    const LatencyHistogram &latency() const { return m_latency; }
    int errors() const { return m_errors; }
    qint64 exchanges() const { return m_latency.count() + m_errors; }

signals:
    void finished();

private:
    struct Chain
    {
        int step = 0;
        int runsLeft = 0;
        QString payTransId;
        QByteArray reply;
        QElapsedTimer clock;
        QTcpSocket *socket = nullptr;
    };

    void send(int chain);
    void onReply(int chain);
    QByteArray request(const Chain &chain) const;

    QString m_host;
    quint16 m_port = 0;
    QVector<Chain> m_chains;
    LatencyHistogram m_latency;
    int m_running = 0;
    int m_errors = 0;
};

#endif // BARELOADCLIENT_H

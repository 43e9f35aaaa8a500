#ifndef SERVICECLIENT_H
#define SERVICECLIENT_H

#include "exchangerecord.h"

#include <QElapsedTimer>
#include <QJsonObject>
#include <QObject>
#include <QTimer>

class QTcpSocket;

// One exchange with the service at a time on the socket's signals, so that
// many of them share one event loop: connect, write (behind the header when
// framed), read until the reply is one whole JSON document or the service
// closes, then close. Each exchange ends with exactly one finished().
class ServiceClient : public QObject
{
    Q_OBJECT

public:
    struct Target
    {
        QString host;
        quint16 port = 0;
        bool framed = false;
        int replyWaitMs = 120000;
    };

    // "ip", "port", "NeedSocketHeader" and "WaitReadTime" as the register reads them.
    static Target targetFrom(const QJsonObject &settings);

    explicit ServiceClient(QObject *parent = nullptr);

    void start(const Target &target, const QByteArray &request, const QString &source = QString());
    void cancel();
    bool isRunning() const { return m_running; }

signals:
    void finished(const ExchangeRecord &record);

private:
    enum class Phase { Connecting, Writing, Reading };

    void onConnected();
    void onBytesWritten();
    void onReadyRead();
    void onDisconnected();
    void onError();
    void onDeadline();
    void end(ExchangeRecord::Outcome outcome, const QString &error = QString());
    void failPhase(const QString &why);

    // A socket of its own for every exchange, as the register uses; the old
    // one goes once its signal has returned.
    QTcpSocket *m_socket = nullptr;
    Phase m_phase = Phase::Connecting;
    QTimer m_deadline;
    QElapsedTimer m_clock;
    Target m_target;
    ExchangeRecord m_record;
    QByteArray m_wire;
    bool m_running = false;
};

#endif // SERVICECLIENT_H

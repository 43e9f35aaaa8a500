#ifndef CLIENTCONNECTION_H
#define CLIENTCONNECTION_H

#include "framereader.h"

#include <QJsonObject>
#include <QObject>
#include <QTimer>

class QTcpSocket;

// One client's connection: it reads one request, hands it on, writes the one
// reply and closes. A deadline covers the whole exchange, so a client that
// sends nothing or trickles its bytes cannot hold the connection open.
class ClientConnection : public QObject
{
    Q_OBJECT

public:
    // Takes ownership of the connected socket.
    ClientConnection(QTcpSocket *socket, int deadlineMs, QObject *parent = nullptr);

    QString peer() const { return m_peer; }
    // Writes the reply as UTF-8 JSON without a header and closes the connection.
    void reply(const QJsonObject &reply);

signals:
    void requestReceived(const QByteArray &payload);
    // The request could not be read (framing, size, deadline); it deserves an error reply.
    void requestFailed(int code, const QString &message);
    // The client went away before sending a whole request.
    void dropped();

private slots:
    void readRequest();
    void expire();
    void finish();

private:
    QTcpSocket *m_socket;
    QTimer m_deadline;
    FrameReader m_reader;
    QString m_peer;
    int m_deadlineMs;
    bool m_closing = false;
};

#endif // CLIENTCONNECTION_H

#ifndef REPLYSERVER_H
#define REPLYSERVER_H

#include <QByteArray>
#include <QMutex>
#include <QThread>

class QTcpServer;
class QTcpSocket;

// A service on 127.0.0.1 that answers every request with the same bytes as
// soon as the request is complete. It runs in a thread of its own, since the
// exchange under measurement blocks the thread that sends.
//
// A request that starts with the 12-byte "YB" header is complete when its
// length field is satisfied; any other request is answered on its first bytes.
class ReplyServer
{
public:
    explicit ReplyServer(const QByteArray &reply);
    ~ReplyServer();

    // A JSON object of exactly size bytes, shaped like a successful payment.
    static QByteArray jsonReply(int size);

    bool start();
    quint16 port() const;
    QByteArray reply() const { return m_reply; }
    // The bytes of the last complete request received.
    QByteArray lastRequest() const;

private:
    void listen();
    void accept();
    void receive(QTcpSocket *socket, QByteArray &buffer);
    static bool isComplete(const QByteArray &request);

    const QByteArray m_reply;
    QThread m_thread;
    QTcpServer *m_server = nullptr;
    mutable QMutex m_mutex;
    quint16 m_port = 0;
    bool m_listening = false;
    bool m_ready = false;
    QByteArray m_lastRequest;
};

#endif // REPLYSERVER_H

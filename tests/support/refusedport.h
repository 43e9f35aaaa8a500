#ifndef REFUSEDPORT_H
#define REFUSEDPORT_H

#include <QTcpSocket>

// A local port on which every connection is refused for as long as this
// object lives: it is bound, never listening, and not shared, so no other
// process can start listening on it in between (as it could on the port of
// a server that has just closed).
class RefusedPort
{
public:
    RefusedPort();

    quint16 port() const { return m_socket.localPort(); }

private:
    QTcpSocket m_socket;
};

#endif // REFUSEDPORT_H

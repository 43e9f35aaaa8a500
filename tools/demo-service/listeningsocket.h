#ifndef LISTENINGSOCKET_H
#define LISTENINGSOCKET_H

#include <QHostAddress>
#include <QString>
#include <QtGlobal>

// A listening TCP socket made with the system's own calls, for
// QTcpServer::setSocketDescriptor: Qt's listen() asks for a backlog of 50,
// whatever the system allows.
class ListeningSocket
{
public:
    // The descriptor of a socket bound to the address and listening with the
    // system's largest backlog, or -1 with the reason in *error.
    static qintptr open(const QHostAddress &address, quint16 port, QString *error);
};

#endif // LISTENINGSOCKET_H

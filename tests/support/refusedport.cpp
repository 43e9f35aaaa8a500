#include "refusedport.h"

#include <QHostAddress>
#include <QtGlobal>

RefusedPort::RefusedPort()
{
    // Without address reuse, another socket cannot bind this port and listen on it.
    if (!m_socket.bind(QHostAddress::LocalHost, 0, QAbstractSocket::DontShareAddress))
        qFatal("RefusedPort: cannot bind a local port: %s", qPrintable(m_socket.errorString()));
}

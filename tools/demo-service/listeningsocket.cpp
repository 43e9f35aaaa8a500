#include "listeningsocket.h"

#include <climits>
#include <cstring>

#ifdef Q_OS_WIN
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <cerrno>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace {

#ifdef Q_OS_WIN
using Descriptor = SOCKET;
const Descriptor Invalid = INVALID_SOCKET;
int lastError()
{
    return WSAGetLastError();
}
void closeDescriptor(Descriptor descriptor)
{
    closesocket(descriptor);
}
#else
using Descriptor = int;
const Descriptor Invalid = -1;
int lastError()
{
    return errno;
}
void closeDescriptor(Descriptor descriptor)
{
    ::close(descriptor);
}
#endif

// Every system caps the backlog at its own maximum (on Linux
// net.core.somaxconn), and Windows reads SOMAXCONN, which is this, as "the
// largest it allows".
const int LargestBacklog = INT_MAX;

} // namespace

qintptr ListeningSocket::open(const QHostAddress &address, quint16 port, QString *error)
{
#ifdef Q_OS_WIN
    // Qt starts Winsock too; the calls are counted, so this one is harmless.
    WSADATA data;
    if (WSAStartup(MAKEWORD(2, 2), &data) != 0) {
        *error = qt_error_string(lastError());
        return -1;
    }
#endif
    sockaddr_storage storage {};
    socklen_t size = 0;
    const bool ipv6 = address.protocol() == QAbstractSocket::IPv6Protocol;
    if (ipv6) {
        sockaddr_in6 in6 {};
        in6.sin6_family = AF_INET6;
        in6.sin6_port = htons(port);
        const Q_IPV6ADDR bytes = address.toIPv6Address();
        std::memcpy(&in6.sin6_addr, bytes.c, sizeof bytes.c);
        in6.sin6_scope_id = address.scopeId().toUInt();
        std::memcpy(&storage, &in6, sizeof in6);
        size = sizeof in6;
    } else {
        sockaddr_in in4 {};
        in4.sin_family = AF_INET;
        in4.sin_port = htons(port);
        in4.sin_addr.s_addr = htonl(address.toIPv4Address());
        std::memcpy(&storage, &in4, sizeof in4);
        size = sizeof in4;
    }

    const Descriptor descriptor = ::socket(ipv6 ? AF_INET6 : AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (descriptor == Invalid) {
        *error = qt_error_string(lastError());
        return -1;
    }
    const int on = 1;
    // As Qt's own listen() does: a restart may take the port its last run
    // left in TIME_WAIT. On Windows the option would let another program
    // take a port in use, so it stays off there.
#ifndef Q_OS_WIN
    setsockopt(descriptor, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
#endif
    if (ipv6)
        setsockopt(descriptor, IPPROTO_IPV6, IPV6_V6ONLY, reinterpret_cast<const char *>(&on),
                   sizeof on);
    if (::bind(descriptor, reinterpret_cast<const sockaddr *>(&storage), size) != 0
        || ::listen(descriptor, LargestBacklog) != 0) {
        *error = qt_error_string(lastError());
        closeDescriptor(descriptor);
        return -1;
    }
    return qintptr(descriptor);
}

// The least a server can do for the demo service's requests: one thread, one
// epoll set, each connection read until its 12-byte header's length has
// come, then given the same reply bytes and closed. No Qt.
#include <arpa/inet.h>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <netinet/in.h>
#include <string>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <unordered_map>

namespace {

const size_t HeaderSize = 12;

uint32_t payloadLength(const std::string &bytes)
{
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.data() + 8);
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s REPLY\n", argv[0]);
        return 2;
    }
    const std::string reply = argv[1];
    const int listener = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (listener < 0 || bind(listener, reinterpret_cast<sockaddr *>(&address), size) != 0
        || listen(listener, SOMAXCONN) != 0
        || getsockname(listener, reinterpret_cast<sockaddr *>(&address), &size) != 0) {
        std::perror("listen");
        return 1;
    }
    std::printf("listening on 127.0.0.1:%d\n", ntohs(address.sin_port));
    std::fflush(stdout);

    const int poller = epoll_create1(0);
    epoll_event event {};
    event.events = EPOLLIN;
    event.data.fd = listener;
    epoll_ctl(poller, EPOLL_CTL_ADD, listener, &event);
    std::unordered_map<int, std::string> requests;
    epoll_event ready[256];
    char buffer[65536];
    for (;;) {
        const int count = epoll_wait(poller, ready, 256, -1);
        for (int i = 0; i < count; ++i) {
            const int fd = ready[i].data.fd;
            if (fd == listener) {
                int client;
                while ((client = accept4(listener, nullptr, nullptr, SOCK_NONBLOCK)) >= 0) {
                    event.events = EPOLLIN;
                    event.data.fd = client;
                    epoll_ctl(poller, EPOLL_CTL_ADD, client, &event);
                    requests[client].clear();
                }
                continue;
            }
            std::string &request = requests[fd];
            ssize_t got;
            while ((got = read(fd, buffer, sizeof buffer)) > 0)
                request.append(buffer, size_t(got));
            const bool complete = request.size() >= HeaderSize
                && request.size() - HeaderSize >= payloadLength(request);
            if (complete)
                (void)!write(fd, reply.data(), reply.size());
            if (complete || got == 0 || (got < 0 && errno != EAGAIN)) {
                requests.erase(fd);
                close(fd);
            }
        }
    }
}

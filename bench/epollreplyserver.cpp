// The least a server can do for the register's framed requests, the baseline
// of the demo service row and the reply server of the load rows: THREADS
// threads, each with its own SO_REUSEPORT listener on the one port and its own
// epoll set, so that it is never the limit of a client on as many threads. Each connection is read
// until its 12-byte header's length has come, then, DELAY_US later (0 for at
// once), given REPLY and closed. No Qt.
#include <arpa/inet.h>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <deque>
#include <netinet/in.h>
#include <string>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <sys/timerfd.h>
#include <thread>
#include <unistd.h>
#include <unordered_map>
#include <vector>

namespace {

const size_t HeaderSize = 12;

uint32_t payloadLength(const std::string &bytes)
{
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.data() + 8);
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

long long nowNs()
{
    timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1000000000LL + now.tv_nsec;
}

int listenOn(uint16_t port)
{
    const int listener = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    const int on = 1;
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (listener < 0 || setsockopt(listener, SOL_SOCKET, SO_REUSEPORT, &on, sizeof on) != 0
        || bind(listener, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0
        || listen(listener, SOMAXCONN) != 0) {
        std::perror("listen");
        std::exit(1);
    }
    return listener;
}

uint16_t portOf(int listener)
{
    sockaddr_in address {};
    socklen_t size = sizeof address;
    getsockname(listener, reinterpret_cast<sockaddr *>(&address), &size);
    return ntohs(address.sin_port);
}

// With one fixed delay the replies fall due in the order the requests came,
// so a queue and one timer serve them all.
void serve(int listener, const std::string &reply, long long delayNs)
{
    const int poller = epoll_create1(0);
    const int timer = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK);
    for (int fd : {listener, timer}) {
        epoll_event event {};
        event.events = EPOLLIN;
        event.data.fd = fd;
        epoll_ctl(poller, EPOLL_CTL_ADD, fd, &event);
    }
    std::unordered_map<int, std::string> requests;
    std::deque<std::pair<long long, int>> due;
    const auto answer = [&](int fd) {
        (void)!send(fd, reply.data(), reply.size(), MSG_NOSIGNAL);
        close(fd);
    };
    const auto arm = [&] {
        itimerspec when {};
        if (!due.empty()) {
            when.it_value.tv_sec = due.front().first / 1000000000LL;
            when.it_value.tv_nsec = due.front().first % 1000000000LL;
        }
        timerfd_settime(timer, TFD_TIMER_ABSTIME, &when, nullptr);
    };
    epoll_event ready[256];
    char buffer[65536];
    for (;;) {
        const int count = epoll_wait(poller, ready, 256, -1);
        for (int i = 0; i < count; ++i) {
            const int fd = ready[i].data.fd;
            if (fd == listener) {
                int client;
                while ((client = accept4(listener, nullptr, nullptr, SOCK_NONBLOCK)) >= 0) {
                    epoll_event event {};
                    event.events = EPOLLIN;
                    event.data.fd = client;
                    epoll_ctl(poller, EPOLL_CTL_ADD, client, &event);
                    requests[client].clear();
                }
                continue;
            }
            if (fd == timer) {
                uint64_t expirations;
                (void)!read(timer, &expirations, sizeof expirations);
                const long long now = nowNs();
                while (!due.empty() && due.front().first <= now) {
                    answer(due.front().second);
                    due.pop_front();
                }
                arm();
                continue;
            }
            std::string &request = requests[fd];
            ssize_t got;
            while ((got = read(fd, buffer, sizeof buffer)) > 0)
                request.append(buffer, size_t(got));
            const bool complete = request.size() >= HeaderSize
                && request.size() - HeaderSize >= payloadLength(request);
            if (!complete && got < 0 && errno == EAGAIN)
                continue;
            requests.erase(fd);
            if (!complete) {
                close(fd);
            } else if (delayNs == 0) {
                answer(fd);
            } else {
                // Closed once its reply has gone, so that the number is not
                // reused while it waits in the queue.
                epoll_ctl(poller, EPOLL_CTL_DEL, fd, nullptr);
                due.emplace_back(nowNs() + delayNs, fd);
                if (due.size() == 1)
                    arm();
            }
        }
    }
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc != 4 || std::atoi(argv[1]) < 1 || std::atoll(argv[2]) < 0) {
        std::fprintf(stderr, "usage: %s THREADS DELAY_US REPLY\n", argv[0]);
        return 2;
    }
    const int threads = std::atoi(argv[1]);
    const long long delayNs = std::atoll(argv[2]) * 1000;
    const std::string reply = argv[3];
    std::vector<int> listeners {listenOn(0)};
    const uint16_t port = portOf(listeners.front());
    while (int(listeners.size()) < threads)
        listeners.push_back(listenOn(port));
    std::printf("listening on 127.0.0.1:%d\n", port);
    std::fflush(stdout);
    std::vector<std::thread> workers;
    for (int listener : listeners)
        workers.emplace_back(serve, listener, reply, delayNs);
    for (std::thread &worker : workers)
        worker.join();
}

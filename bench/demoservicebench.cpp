// The demo service's processor time per exchange against a minimal epoll
// server that answers the same request with the same bytes, both driven by
// the same epoll client at the same concurrency, in alternating rounds. Linux
// only: the servers' time is read from /proc.
#include "framedbytes.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <netinet/in.h>
#include <sstream>
#include <string>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// Counted rounds; the loop in main adds a warm-up round. An odd number gives the median a single
// middle value.
const int Rounds = 9;
// Upper bound for the service's processor time divided by that of the minimal server.
const double Target = 1.5;

// A plain handle: copies share the process and the pipe, and nothing is released on destruction,
// so stop() has to be called.
struct Server
{
    pid_t pid = -1;
    int port = 0;
    int output = -1;
};

// Starts the program with its standard output on a pipe and reads the port
// from its first line; the rest of the output is read and dropped, as a log
// reader would.
Server start(const std::vector<std::string> &arguments)
{
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0)
        return {};
    Server server;
    server.pid = fork();
    if (server.pid == 0) {
        dup2(pipeEnds[1], STDOUT_FILENO);
        close(pipeEnds[0]);
        close(pipeEnds[1]);
        std::vector<char *> argv;
        for (const std::string &argument : arguments)
            argv.push_back(const_cast<char *>(argument.c_str()));
        argv.push_back(nullptr);
        // execv returns only on failure. _exit then skips the exit handlers and buffered output
        // copied from the parent, which sees the pipe close and ends up with port 0.
        execv(argv[0], argv.data());
        _exit(127);
    }
    // While the parent held this write end open, its reads could never see the end of the output,
    // and a child that failed to start would hang the loop below.
    close(pipeEnds[1]);
    server.output = pipeEnds[0];
    std::string line;
    char c;
    while (read(server.output, &c, 1) == 1 && c != '\n')
        line += c;
    const size_t colon = line.rfind(':');
    server.port = colon == std::string::npos ? 0 : std::atoi(line.c_str() + colon + 1);
    // Without a reader the pipe would fill and block the server in a write. The descriptor is
    // captured by value, so the thread does not depend on the Server object.
    std::thread([fd = server.output]() {
        char buffer[65536];
        while (read(fd, buffer, sizeof buffer) > 0) { }
    }).detach();
    return server;
}

// Waits for the process to end, which also reaps it. The test matters: kill with pid -1 would
// signal every process this user may signal.
void stop(const Server &server)
{
    if (server.pid > 0) {
        kill(server.pid, SIGTERM);
        waitpid(server.pid, nullptr, 0);
    }
}

// User and system time of the process, in clock ticks.
long long cpuTicks(pid_t pid)
{
    std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // The program name sits in parentheses and may itself hold spaces or parentheses, so parsing
    // starts after the last one, at field 3.
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string field;
    long long ticks = 0;
    // Fields 14 and 15 are the user and system time; the ones before are read just to step over
    // them.
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i >= 14)
            ticks += std::atoll(field.c_str());
    }
    return ticks;
}

// State of one slot. It is reset whenever the slot opens its next connection, so no bytes carry
// over between exchanges.
struct Connection
{
    int fd = -1;
    size_t written = 0;
    std::string reply;
};

// Runs the exchanges, `concurrency` at once, each on a connection of its
// own; gives the replies that differ from `expected` (all of them when it is
// empty, which keeps the first one there).
int exchange(int port, const std::string &request, int exchanges, int concurrency,
             std::string *expected)
{
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons(uint16_t(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const int poller = epoll_create1(0);
    std::vector<Connection> connections(static_cast<size_t>(concurrency));
    int started = 0;
    int finished = 0;
    int wrong = 0;
    // The connect does not block; EPOLLOUT reports when the socket can be written. The slot number
    // travels in the event, so it leads back to the connection without a search.
    const auto open = [&](size_t slot) {
        Connection &connection = connections[slot];
        connection = Connection();
        connection.fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        connect(connection.fd, reinterpret_cast<sockaddr *>(&address), sizeof address);
        epoll_event event {};
        event.events = EPOLLOUT | EPOLLIN;
        event.data.u64 = slot;
        epoll_ctl(poller, EPOLL_CTL_ADD, connection.fd, &event);
        ++started;
    };
    for (int i = 0; i < concurrency && started < exchanges; ++i)
        open(size_t(i));
    epoll_event ready[256];
    char buffer[65536];
    while (finished < exchanges) {
        // Ten seconds without an event ends the run, and the unfinished exchanges count as wrong:
        // with 97 of 100 finished and one of those differing, the result is 3 + 1 = 4.
        const int count = epoll_wait(poller, ready, 256, 10000);
        if (count <= 0)
            return exchanges - finished + wrong;
        for (int i = 0; i < count; ++i) {
            const size_t slot = ready[i].data.u64;
            Connection &connection = connections[slot];
            if (connection.written < request.size() && (ready[i].events & EPOLLOUT)) {
                const ssize_t sent = write(connection.fd, request.data() + connection.written,
                                           request.size() - connection.written);
                if (sent > 0)
                    connection.written += size_t(sent);
                // Once the request is out, EPOLLOUT is dropped: the set is level-triggered, so a
                // writable socket would wake the loop without pause. A partial write keeps it and
                // goes on from written.
                if (connection.written == request.size()) {
                    epoll_event event {};
                    event.events = EPOLLIN;
                    event.data.u64 = slot;
                    epoll_ctl(poller, EPOLL_CTL_MOD, connection.fd, &event);
                }
                continue;
            }
            ssize_t got;
            while ((got = read(connection.fd, buffer, sizeof buffer)) > 0)
                connection.reply.append(buffer, size_t(got));
            // EAGAIN means that more may come. The service's close and a read error both end the
            // exchange, and the comparison below catches a reply cut short.
            if (got < 0 && errno == EAGAIN)
                continue;
            close(connection.fd);
            // The first reply becomes the reference and so matches itself. An empty one matches
            // too, which is why main also tests reply.empty().
            if (expected->empty())
                *expected = connection.reply;
            wrong += connection.reply != *expected;
            ++finished;
            if (started < exchanges)
                open(slot);
        }
    }
    close(poller);
    return wrong;
}

// Sorts its own copy. An even count gives the upper of the two middle values, and the list must
// not be empty.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char *argv[])
{
    const int exchanges = argc > 1 ? std::atoi(argv[1]) : 20000;
    const int concurrency = argc > 2 ? std::atoi(argv[2]) : 50;
    const std::string request
        = framed(R"({"action":"member_query","mobile":"13800000001","pos_id":"P01"})");

    const Server service = start({POS_DEMO_SERVICE, "--port", "0"});
    std::string reply;
    if (service.port == 0 || exchange(service.port, request, 1, 1, &reply) != 0 || reply.empty()) {
        std::fprintf(stderr, "the demo service did not answer\n");
        stop(service);
        return 1;
    }
    // Started after the first exchange because it needs the recorded reply, so that both servers
    // send the same bytes.
    const Server bare = start({POS_EPOLL_REPLY_SERVER, "1", "0", reply});
    std::fprintf(stderr, "%d exchanges a round at %d at once, %d rounds\n", exchanges, concurrency,
                 Rounds);

    // At 100 ticks a second one tick is 10,000 us, so 150 ticks over 20,000 exchanges come to 75
    // us each.
    const double tickMicroseconds = 1e6 / double(sysconf(_SC_CLK_TCK));
    std::vector<double> serviceCosts;
    std::vector<double> bareCosts;
    std::vector<double> ratios;
    int wrong = 0;
    for (int round = 0; round <= Rounds && wrong == 0; ++round) {
        double cost[2] = {};
        for (int turn = 0; turn < 2; ++turn) {
            // Even rounds start with the service and odd ones with the minimal server, so a drift
            // of the machine does not always fall on the same side.
            const bool serviceTurn = (round + turn) % 2 == 0;
            const Server &server = serviceTurn ? service : bare;
            // The first round warms both up and is not counted.
            const int count = round == 0 ? exchanges / 10 : exchanges;
            const long long before = cpuTicks(server.pid);
            wrong += exchange(server.port, request, count, concurrency, &reply);
            cost[serviceTurn ? 0 : 1]
                = double(cpuTicks(server.pid) - before) * tickMicroseconds / count;
        }
        if (round == 0)
            continue;
        serviceCosts.push_back(cost[0]);
        bareCosts.push_back(cost[1]);
        // The floor avoids a division by zero when the minimal server used less than one tick.
        ratios.push_back(cost[0] / std::max(cost[1], 1e-9));
        std::fprintf(stderr, "round %d: %.1f us against %.1f us\n", round, cost[0], cost[1]);
    }
    stop(service);
    stop(bare);
    if (wrong != 0) {
        std::fprintf(stderr, "%d exchanges got no reply or another one\n", wrong);
        return 1;
    }
    // The median of the rounds' ratios, which need not equal the ratio of the two medians printed
    // beside it.
    const double ratio = median(ratios);
    std::printf("| Row | Work | Baseline | Ratio | Target |\n|---|---|---|---|---|\n");
    std::printf("| demo service CPU per exchange | %.1f us | %.1f us (minimal epoll server) | "
                "%.2fx | at most %.1fx: %s |\n",
                median(serviceCosts), median(bareCosts), ratio, Target,
                ratio <= Target ? "met" : "NOT met");
    return 0;
}

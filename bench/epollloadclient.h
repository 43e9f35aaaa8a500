#ifndef EPOLLLOADCLIENT_H
#define EPOLLLOADCLIENT_H

#include <string>
#include <vector>

// The baseline of the load rows: concurrent chains of the example scenario's
// three exchanges (member query, pay, refund), each exchange on a connection
// of its own as the runner makes them, on plain non-blocking sockets in an
// epoll set per thread. Its requests are prepared bytes; it judges nothing
// and reads nothing of a reply but the payment's id for the refund. No Qt.
class EpollLoadClient
{
public:
    struct Result
    {
        long long exchanges = 0;
        long long errors = 0;
        std::vector<long long> latencyUs; // per exchange answered, sorted
        // The least value at or above that share of the latencies; 0 for none.
        long long percentileUs(double percent) const;
    };

    // requests: the three requests' JSON, framed here; the refund's holds
    // PayTransIdMark where the payment's "yb_transId" goes.
    EpollLoadClient(int port, const std::vector<std::string> &requests);

    // clients chains at once, dealt over threads (each with its own epoll
    // set), each running the three exchanges iterations times.
    Result run(int clients, int iterations, int threads) const;

    static const char PayTransIdMark[];

private:
    Result runShare(int clients, int iterations) const;

    int m_port = 0;
    std::vector<std::string> m_requests;
};

#endif // EPOLLLOADCLIENT_H

/*
 * Drives a service on the loopback address with many clients at once and gathers exchange counts,
 * errors and latencies. Each client is a chain that sends the requests in order, one connection
 * each, and starts over until its iterations are used up. run splits the clients over threads, and
 * each thread serves its share from one epoll loop, sharing just the read-only requests. The
 * constructor frames all requests but the last, which is framed at sending time because it can
 * carry an id taken from the chain's second reply. At least one request is required.
 */
#include "epollloadclient.h"

#include "framedbytes.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <cstdint>
#include <ctime>
#include <future>
#include <netinet/in.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// The step, the remaining runs and the id outlive a connection; the other fields are set anew for
// each one.
struct Chain
{
    int step = 0;
    int runsLeft = 0;
    int fd = -1;
    bool written = false;
    long long startNs = 0;
    std::string payTransId;
    std::string reply;
};

// The monotonic clock does not jump when the wall clock is set, so differences stay valid.
long long nowNs()
{
    timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1000000000LL + now.tv_nsec;
}

// A plain text search, so the key must appear exactly like this, without a space after the colon:
// "yb_transId":"T42" gives T42. An absent key gives an empty id.
std::string payTransIdOf(const std::string &reply)
{
    const std::string key = "\"yb_transId\":\"";
    const size_t start = reply.find(key);
    if (start == std::string::npos)
        return {};
    const size_t from = start + key.size();
    return reply.substr(from, reply.find('"', from) - from);
}

} // namespace

const char EpollLoadClient::PayTransIdMark[] = "@PAY_TRANS_ID@";

long long EpollLoadClient::Result::percentileUs(double percent) const
{
    if (latencyUs.empty())
        return 0;
    // Needs the sorted list that run leaves. With 200 values, 50 percent picks index 100, and 100
    // percent gives 200, which is cut back to 199.
    const size_t rank = size_t(percent / 100.0 * double(latencyUs.size()));
    return latencyUs.at(std::min(rank, latencyUs.size() - 1));
}

EpollLoadClient::EpollLoadClient(int port, const std::vector<std::string> &requests)
    : m_port(port)
    , m_requests(requests)
{
    // Written as i + 1 because size() - 1 would wrap round on an empty list.
    for (size_t i = 0; i + 1 < m_requests.size(); ++i)
        m_requests[i] = framed(m_requests[i]);
}

EpollLoadClient::Result EpollLoadClient::run(int clients, int iterations, int threads) const
{
    std::vector<std::future<Result>> shares;
    for (int i = 0; i < threads; ++i) {
        // The remainder goes to the first threads: 10 clients on 4 threads make 3, 3, 2 and 2. A
        // share of 0 returns at once.
        const int share = clients / threads + (i < clients % threads ? 1 : 0);
        // launch::async is needed: deferred shares would run one after another inside get().
        shares.push_back(
            std::async(std::launch::async, &EpollLoadClient::runShare, this, share, iterations));
    }
    Result result;
    for (std::future<Result> &share : shares) {
        const Result part = share.get();
        result.exchanges += part.exchanges;
        result.errors += part.errors;
        result.latencyUs.insert(result.latencyUs.end(), part.latencyUs.begin(),
                                part.latencyUs.end());
    }
    std::sort(result.latencyUs.begin(), result.latencyUs.end());
    return result;
}

// Edge-triggered for both directions: the request goes out on the first
// writable edge and the reply is read to the service's close, with no
// change to the epoll set in between.
EpollLoadClient::Result EpollLoadClient::runShare(int clients, int iterations) const
{
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons(uint16_t(m_port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const std::string refund = m_requests.back();
    const size_t mark = refund.find(PayTransIdMark);
    const int poller = epoll_create1(0);
    std::vector<Chain> chains(static_cast<size_t>(clients));
    Result result;
    result.latencyUs.reserve(size_t(clients) * size_t(iterations) * m_requests.size());
    const auto open = [&](size_t index) {
        Chain &chain = chains[index];
        chain.written = false;
        chain.reply.clear();
        // Taken before the connect, so the latency includes setting up the connection.
        chain.startNs = nowNs();
        chain.fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        connect(chain.fd, reinterpret_cast<sockaddr *>(&address), sizeof address);
        epoll_event event {};
        event.events = EPOLLIN | EPOLLOUT | EPOLLET;
        event.data.u64 = index;
        epoll_ctl(poller, EPOLL_CTL_ADD, chain.fd, &event);
    };
    std::string refundBytes;
    // The last step's reference points to refundBytes, which the next such call overwrites, so the
    // bytes must be sent before then.
    const auto request = [&](const Chain &chain) -> const std::string & {
        if (chain.step + 1 < int(m_requests.size()))
            return m_requests[size_t(chain.step)];
        std::string text = refund;
        if (mark != std::string::npos)
            text.replace(mark, sizeof PayTransIdMark - 1, chain.payTransId);
        refundBytes = framed(text);
        return refundBytes;
    };
    int running = clients;
    for (size_t i = 0; i < chains.size(); ++i) {
        chains[i].runsLeft = iterations;
        open(i);
    }
    epoll_event ready[256];
    char buffer[65536];
    while (running > 0) {
        const int count = epoll_wait(poller, ready, 256, 10000);
        // After ten seconds of silence each chain still running counts as one error.
        if (count <= 0) {
            result.errors += running;
            break;
        }
        for (int i = 0; i < count; ++i) {
            const size_t index = ready[i].data.u64;
            Chain &chain = chains[index];
            if (!chain.written && (ready[i].events & EPOLLOUT)) {
                const std::string &bytes = request(chain);
                chain.written = true;
                // The request must fit in one send. A shorter one is marked as an error in the
                // event's own flags, which the test below reads. MSG_NOSIGNAL turns a closed peer
                // into a failed send instead of a fatal signal.
                if (send(chain.fd, bytes.data(), bytes.size(), MSG_NOSIGNAL)
                    != ssize_t(bytes.size()))
                    ready[i].events |= EPOLLERR;
            }
            // Stays 0 when an event comes before the request could be sent; with the reply still
            // empty, that ends as an error below.
            ssize_t got = 0;
            if (chain.written) {
                // Reads until nothing is left, since an edge is not reported again for bytes that
                // were already waiting.
                while ((got = read(chain.fd, buffer, sizeof buffer)) > 0)
                    chain.reply.append(buffer, size_t(got));
            }
            if (got < 0 && errno == EAGAIN && !(ready[i].events & EPOLLERR))
                continue;
            close(chain.fd);
            ++result.exchanges;
            if (got == 0 && !chain.reply.empty()) {
                result.latencyUs.push_back((nowNs() - chain.startNs) / 1000);
                if (chain.step == 1)
                    chain.payTransId = payTransIdOf(chain.reply);
            } else {
                // As the runner does, a failed step ends the scenario's run.
                ++result.errors;
                // Jumps to the last step so that the increment wraps: with 4 requests, (3 + 1) % 4
                // is 0, and the run counts as used up.
                chain.step = int(m_requests.size()) - 1;
            }
            chain.step = (chain.step + 1) % int(m_requests.size());
            // The runs are counted down just when the steps wrap to 0; a chain with none left
            // opens no further connection.
            if (chain.step == 0 && --chain.runsLeft == 0) {
                --running;
                continue;
            }
            open(index);
        }
    }
    close(poller);
    return result;
}

/*
 * Times Setting::sendJson and a bare round trip over the same bytes back to back, and hands each
 * round's two lists of times to PairedRounds. An untimed engine exchange comes first, and the
 * request the server received from it is what the bare side sends. The settings must be loaded and
 * the reply server registered with BenchSupport beforehand. A failed exchange ends the measurement
 * with an error and leaves the figures at -1.
 */
#include "pairedexchange.h"

#include "benchsupport.h"
#include "exchangesupport.h"
#include "pairedrounds.h"
#include "replyserver.h"
#include "setting.h"

#include <QJsonObject>
#include <vector>

namespace {

// The bytes the engine puts on the wire, as the server received them, so
// that both sides carry the same request and reply.
QByteArray sentRequest(const QJsonObject &request)
{
    QJsonObject response;
    if (!Setting::sendJson(request, response))
        return QByteArray();
    return BenchSupport::replyServer()->lastRequest();
}

} // namespace

PairedMeasure measurePairedExchange(int rounds, int exchangesPerRound)
{
    PairedMeasure result;
    ExchangeSupport::publishOrder();
    const QJsonObject request = Setting::loadRequest(ExchangeSupport::PayTemplate);
    const QByteArray bytes = sentRequest(request);
    ReplyServer *server = BenchSupport::replyServer();
    const QString host = Setting::settings().value(QStringLiteral("ip")).toString();
    if (bytes.isEmpty()) {
        result.error = "the exchange failed";
        return result;
    }
    const auto timeEngine = [&request](std::vector<double> &times) {
        QJsonObject response;
        const BenchSupport::Clock::time_point start = BenchSupport::Clock::now();
        const bool answered = Setting::sendJson(request, response);
        times.push_back(BenchSupport::secondsSince(start));
        return answered;
    };
    const auto timeBare = [&](std::vector<double> &times) {
        const BenchSupport::Clock::time_point start = BenchSupport::Clock::now();
        const bool answered
            = ExchangeSupport::bareExchange(host, server->port(), bytes, server->reply().size());
        // Settling lies inside the timed span, so its cost counts towards the baseline.
        BenchSupport::settle();
        times.push_back(BenchSupport::secondsSince(start));
        return answered;
    };
    PairedRounds paired;
    for (int round = 0; round < rounds; ++round) {
        // Fresh lists each round keep a round's ratio free of earlier rounds' times; only
        // PairedRounds pools them.
        std::vector<double> engine, bare;
        for (int i = 0; i < exchangesPerRound; ++i) {
            // Which goes first changes every time, so neither always follows the other.
            const bool answered = i % 2 ? timeBare(bare) && timeEngine(engine)
                                        : timeEngine(engine) && timeBare(bare);
            // The && skips the second exchange of a pair when the first fails, so lists of unequal
            // length never reach add().
            if (!answered) {
                result.error = "an exchange failed";
                return result;
            }
        }
        paired.add(engine, bare);
    }
    return paired.measure();
}

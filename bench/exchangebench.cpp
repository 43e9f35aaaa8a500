#include "benchsupport.h"
#include "exchangesupport.h"
#include "mainwindow.h"
#include "replyserver.h"
#include "setting.h"

#include <QJsonObject>
#include <QPushButton>
#include <benchmark/benchmark.h>

namespace {

using ExchangeSupport::bareExchange;
using ExchangeSupport::PayTemplate;
using ExchangeSupport::publishOrder;

// The window is shown, as the operator has it, and its repaint after the
// exchange is timed; the console is emptied between exchanges, untimed, so
// that its growth stays out of this row.
void exchangeSendRequest(benchmark::State &state)
{
    MainWindow window;
    auto *clear = window.findChild<QPushButton *>(QStringLiteral("btn_clear"));
    if (!clear || !BenchSupport::showUntilPainted(&window)) {
        state.SkipWithError("the main window did not come up");
        return;
    }
    publishOrder();
    for (auto _ : state) {
        QJsonObject response;
        const BenchSupport::Clock::time_point start = BenchSupport::Clock::now();
        window.sendRequest(PayTemplate, response);
        BenchSupport::settle();
        const double seconds = BenchSupport::secondsSince(start);
        if (response.isEmpty()) {
            state.SkipWithError("the exchange failed");
            break;
        }
        state.SetIterationTime(seconds);
        clear->click();
        BenchSupport::settle();
    }
}

// The bytes are the ones the dispatch put on the wire, as the server received
// them, so both sides of the ratio carry the same request and reply.
void exchangeBareSocket(benchmark::State &state)
{
    ReplyServer *server = BenchSupport::replyServer();
    {
        MainWindow window;
        publishOrder();
        QJsonObject response;
        window.sendRequest(PayTemplate, response);
    }
    BenchSupport::settle();
    const QByteArray request = server->lastRequest();
    const QString host = Setting::settings().value(QStringLiteral("ip")).toString();
    const quint16 port = server->port();
    const int replySize = server->reply().size();
    for (auto _ : state) {
        const BenchSupport::Clock::time_point start = BenchSupport::Clock::now();
        const bool answered = bareExchange(host, port, request, replySize);
        BenchSupport::settle();
        const double seconds = BenchSupport::secondsSince(start);
        if (!answered || request.isEmpty()) {
            state.SkipWithError("the bare exchange failed");
            break;
        }
        state.SetIterationTime(seconds);
    }
}

// The engine's part of the exchange alone, without the console: the loaded
// request through Setting::sendJson.
void exchangeSendJson(benchmark::State &state)
{
    publishOrder();
    const QJsonObject request = Setting::loadRequest(PayTemplate);
    for (auto _ : state) {
        QJsonObject response;
        const BenchSupport::Clock::time_point start = BenchSupport::Clock::now();
        const bool answered = Setting::sendJson(request, response);
        const double seconds = BenchSupport::secondsSince(start);
        if (!answered || request.isEmpty()) {
            state.SkipWithError("the exchange failed");
            break;
        }
        state.SetIterationTime(seconds);
    }
}

} // namespace

BENCHMARK(exchangeSendRequest)
    ->Name("exchange/sendRequest")
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(exchangeSendJson)
    ->Name("exchange/sendJson")
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(exchangeBareSocket)
    ->Name("exchange/bare")
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

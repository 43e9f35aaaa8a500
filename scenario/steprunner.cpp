/*
 * Carries one request at a time through expansion, exchange and judgement, and returns a
 * StepResult that tells how far it came. run and runText differ in how they get the bytes for the
 * wire; both then go through exchange, which sends, times and judges. The session is held by
 * reference and shared by successive calls, so what one step captures is there for the next, and
 * the order of calls matters. The session must outlive the runner.
 */
#include "steprunner.h"

#include "exchangeorigin.h"
#include "registersession.h"
#include "requeststep.h"
#include "setting.h"

#include <QDateTime>
#include <QElapsedTimer>

namespace {

// Tells the failures apart by how the transport's message begins, so rewording those messages
// changes the kinds counted. Whatever starts with neither word counts as "read".
QString kindOf(const QString &transportError)
{
    if (transportError.startsWith(QLatin1String("Connect")))
        return QStringLiteral("connect");
    if (transportError.startsWith(QLatin1String("Write")))
        return QStringLiteral("write");
    return QStringLiteral("read");
}

} // namespace

StepRunner::StepRunner(RegisterSession &session)
    : m_session(session)
{ }

StepResult StepRunner::run(const ScenarioStep &step, const QString &source)
{
    StepResult result;
    result.startedMs = QDateTime::currentMSecsSinceEpoch();
    ExchangeOrigin origin;
    origin.source = source;
    origin.templateName = step.send;
    QByteArray wire;
    // On failure prepare has already filled in the result, and nothing is sent.
    if (!RequestStep::prepare(step, m_session, &wire, &result, nullptr, &origin.trace))
        return result;
    return exchange(step, wire, origin, result);
}

// Sent as the raw editor sends: expanded, in UTF-8, whether or not it is JSON.
StepResult StepRunner::runText(const QString &text, const ScenarioStep &checks)
{
    StepResult result;
    result.startedMs = QDateTime::currentMSecsSinceEpoch();
    // The order matters: the answers must be in place before the expansion asks for them, and
    // takeMissing then gives the names it found no value for.
    m_session.inputs().setStepValues(checks.input);
    const QString expanded = m_session.expand(text);
    const QStringList missing = m_session.inputs().takeMissing();
    // Comes ahead of the empty check, so a text left empty for want of an input is reported as a
    // missing input.
    if (!missing.isEmpty()) {
        result.kind = QStringLiteral("input");
        result.message = QStringLiteral("no value for INPUT_%1: give it with --input %1=VALUE")
                             .arg(missing.join(QStringLiteral(", INPUT_")));
        return result;
    }
    if (expanded.isEmpty()) {
        result.kind = QStringLiteral("template");
        result.message = QStringLiteral("the request is empty");
        return result;
    }
    return exchange(checks, expanded.toUtf8(), ExchangeOrigin(), result);
}

StepResult StepRunner::exchange(const ScenarioStep &step, const QByteArray &wire,
                                const ExchangeOrigin &origin, StepResult result)
{
    QElapsedTimer clock;
    clock.start();
    QByteArray reply;
    // The clock covers this call alone; expansion and judging are not in the duration. 1234567 ns
    // are kept as 1234 µs.
    const bool sent = Setting::sendData(wire, reply, origin);
    result.durationUs = clock.nsecsElapsed() / 1000;
    // Stored before the result is looked at, so a failed exchange still shows the request bytes
    // and whatever the reply buffer holds.
    result.sent = wire;
    result.received = reply;
    if (!sent) {
        result.kind = kindOf(Setting::lastError());
        result.message = Setting::lastError();
        return result;
    }
    // Gets the session's own values, not a copy, so that captures reach the steps that follow.
    RequestStep::judge(step, reply, m_session.values(), &result);
    return result;
}

/*
 * Runs one request to its end: makes the text, sends it through Setting, then has RequestStep
 * judge the reply. run() takes a named step and runText() the caller's own text; both meet in
 * exchange(). A stage that fails returns its result at once, so nothing is sent after a failed
 * preparation.
 */
#include "steprunner.h"

#include "inputvalues.h"
#include "requeststep.h"
#include "setting.h"

#include <QElapsedTimer>

namespace {

QString kindOf(const QString &transportError)
{
    // Told by the first word of the error text, so a change to those texts changes the kind;
    // whatever starts otherwise counts as read.
    if (transportError.startsWith(QLatin1String("Connect")))
        return QStringLiteral("connect");
    if (transportError.startsWith(QLatin1String("Write")))
        return QStringLiteral("write");
    return QStringLiteral("read");
}

} // namespace

StepRunner::StepRunner(InputValues &inputs)
    : m_inputs(inputs)
{ }

StepResult StepRunner::run(const ScenarioStep &step)
{
    StepResult result;
    QByteArray wire;
    if (!RequestStep::prepare(step, m_inputs, &wire, &result))
        return result;
    return exchange(step, wire, result);
}

// Sent as the raw editor sends: expanded, in UTF-8, whether or not it is JSON.
StepResult StepRunner::runText(const QString &text, const ScenarioStep &checks)
{
    StepResult result;
    // The step's values must be in place before the text is expanded; takeMissing() then names the
    // inputs the expansion found no value for.
    m_inputs.setStepValues(checks.input);
    const QString expanded = Setting::parseTemplate(text);
    const QStringList missing = m_inputs.takeMissing();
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
    return exchange(checks, expanded.toUtf8(), result);
}

StepResult StepRunner::exchange(const ScenarioStep &step, const QByteArray &wire, StepResult result)
{
    QElapsedTimer clock;
    clock.start();
    QByteArray reply;
    const bool sent = Setting::sendData(wire, reply);
    // Taken before judging, so the time covers the exchange alone, failed ones included.
    result.durationUs = clock.nsecsElapsed() / 1000;
    if (!sent) {
        result.kind = kindOf(Setting::lastError());
        result.message = Setting::lastError();
        return result;
    }
    RequestStep::judge(step, reply, *Setting::session(), &result);
    return result;
}

#include "simulatedregister.h"

#include "loadrun.h"
#include "requeststep.h"

#include <QTimer>
#include <climits>

namespace {

QString kindOf(ExchangeRecord::Outcome outcome)
{
    switch (outcome) {
    case ExchangeRecord::Outcome::Ok:
        break;
    case ExchangeRecord::Outcome::ConnectFailed:
        return QStringLiteral("connect");
    case ExchangeRecord::Outcome::WriteFailed:
        return QStringLiteral("write");
    case ExchangeRecord::Outcome::ReadFailed:
        return QStringLiteral("read");
    case ExchangeRecord::Outcome::Cancelled:
        return QStringLiteral("cancelled");
    case ExchangeRecord::Outcome::TooLarge:
        return QStringLiteral("too large");
    }
    return QString();
}

} // namespace

SimulatedRegister::SimulatedRegister(int number, LoadRun &run, const QMap<QString, QString> &sets)
    : m_run(run)
    , m_session(run.settings(), run.inputs())
    , m_sets(sets)
    , m_number(number)
{
    connect(&m_exchange, &Exchange::finished, this, &SimulatedRegister::onFinished);
}

void SimulatedRegister::start()
{
    startScenario();
}

void SimulatedRegister::startRun(qint64 dueUs)
{
    m_open = true;
    m_dueUs = dueUs;
    startScenario();
}

void SimulatedRegister::stop()
{
    if (m_exchange.isRunning())
        m_exchange.cancel();
    else
        finish();
}

// Each run of the scenario is a new order with a new trans_id, as after the
// register's reset.
void SimulatedRegister::startScenario()
{
    if (!m_open && !m_run.mayStartScenario(m_runs)) {
        finish();
        return;
    }
    ++m_prepared;
    m_session.open(
        m_sets, QStringLiteral("%1R%2N%3").arg(m_run.plan().runId).arg(m_number).arg(m_prepared));
    m_step = 0;
    nextStep();
}

void SimulatedRegister::nextStep()
{
    const qint64 delayUs = m_run.paceDelayUs();
    // Its slot lies past the duration, and every later one would too.
    if (delayUs < 0) {
        if (m_open)
            endScenario();
        else
            finish();
        return;
    }
    const qint64 delayMs = (delayUs + 500) / 1000;
    if (delayMs > 0)
        QTimer::singleShot(int(qMin<qint64>(delayMs, INT_MAX)), Qt::PreciseTimer, this,
                           &SimulatedRegister::sendStep);
    else
        sendStep();
}

void SimulatedRegister::sendStep()
{
    if (m_done)
        return;
    if (m_run.isStopping()) {
        finish();
        return;
    }
    if (!m_run.mayStartExchange()) {
        endScenario();
        return;
    }
    const ScenarioStep &step = m_run.plan().steps.at(m_step);
    StepResult result;
    QByteArray wire;
    // Without its text the request would be read from the configuration
    // directory, which is the process's, not this thread's.
    const QString *text = m_run.templateOf(m_step);
    if (!text)
        result.kind = QStringLiteral("template");
    const bool prepared = text && RequestStep::prepare(step, m_session, &wire, &result, text);
    // The next run starts from the event loop, so that a request that can
    // never be made does not loop here without end.
    if (!prepared) {
        LoadReport::Sample sample;
        sample.kind = result.kind;
        m_run.record(m_step, sample);
        QTimer::singleShot(0, this, &SimulatedRegister::endScenario);
        return;
    }
    m_sentUs = m_run.nowUs();
    m_exchange.start(m_run.plan().target, wire, step.name());
}

void SimulatedRegister::onFinished(const ExchangeRecord &record)
{
    if (record.outcome == ExchangeRecord::Outcome::Cancelled) {
        finish();
        return;
    }
    LoadReport::Sample sample;
    sample.connectUs = record.connectUs;
    sample.firstByteUs = record.firstByteUs;
    if (record.outcome != ExchangeRecord::Outcome::Ok) {
        sample.kind = kindOf(record.outcome);
        m_run.record(m_step, sample);
        endScenario();
        return;
    }
    StepResult result;
    RequestStep::judge(m_run.plan().steps.at(m_step), record.received, m_session.values(), &result,
                       m_exchange.replyDocument());
    // In the open model a request that waited for its turn waited in the
    // service's stead: that wait is part of what its caller would see.
    sample.totalUs = record.durationUs + (m_open ? qMax<qint64>(m_sentUs - m_dueUs, 0) : 0);
    sample.kind = result.passed() ? QString() : result.kind;
    m_run.record(m_step, sample);
    if (!result.passed() || ++m_step == m_run.plan().steps.size()) {
        endScenario();
        return;
    }
    m_dueUs = m_run.nowUs();
    nextStep();
}

void SimulatedRegister::endScenario()
{
    if (m_done)
        return;
    ++m_runs;
    if (m_open)
        emit runEnded();
    else
        startScenario();
}

void SimulatedRegister::finish()
{
    if (m_done)
        return;
    m_done = true;
    emit done();
}

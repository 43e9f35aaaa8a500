#include "simulatedregister.h"

#include "loadrun.h"
#include "requeststep.h"

#include <QTimer>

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

SimulatedRegister::SimulatedRegister(int number, LoadRun &run)
    : m_run(run)
    , m_session(run.settings(), run.inputs())
    , m_number(number)
{
    connect(&m_exchange, &Exchange::finished, this, &SimulatedRegister::onFinished);
}

void SimulatedRegister::start()
{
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
    if (!m_run.mayStartScenario(m_runs)) {
        finish();
        return;
    }
    ++m_prepared;
    m_session.open(m_run.plan().sets, QStringLiteral("R%1N%2").arg(m_number).arg(m_prepared));
    m_step = 0;
    nextStep();
}

void SimulatedRegister::nextStep()
{
    const int delay = m_run.paceDelayMs();
    if (delay > 0)
        QTimer::singleShot(delay, this, &SimulatedRegister::sendStep);
    else
        sendStep();
}

void SimulatedRegister::sendStep()
{
    if (m_run.isStopping()) {
        finish();
        return;
    }
    const ScenarioStep &step = m_run.plan().steps.at(m_step);
    StepResult result;
    QByteArray wire;
    const bool prepared
        = RequestStep::prepare(step, m_session, &wire, &result, m_run.templateOf(m_step));
    // The next run starts from the event loop, so that a request that can
    // never be made does not loop here without end.
    if (!prepared) {
        m_run.record(m_step, -1, result.kind);
        QTimer::singleShot(0, this, &SimulatedRegister::endScenario);
        return;
    }
    m_exchange.start(m_run.plan().target, wire, step.send);
}

void SimulatedRegister::onFinished(const ExchangeRecord &record)
{
    if (record.outcome == ExchangeRecord::Outcome::Cancelled) {
        finish();
        return;
    }
    if (record.outcome != ExchangeRecord::Outcome::Ok) {
        m_run.record(m_step, -1, kindOf(record.outcome));
        endScenario();
        return;
    }
    StepResult result;
    RequestStep::judge(m_run.plan().steps.at(m_step), record.received, m_session.values(), &result,
                       m_exchange.replyDocument());
    m_run.record(m_step, record.durationUs, result.passed() ? QString() : result.kind);
    if (!result.passed() || ++m_step == m_run.plan().steps.size()) {
        endScenario();
        return;
    }
    nextStep();
}

void SimulatedRegister::endScenario()
{
    ++m_runs;
    startScenario();
}

void SimulatedRegister::finish()
{
    if (m_done)
        return;
    m_done = true;
    emit done();
}

#include "loaddriver.h"

#include "setting.h"
#include "simulatedregister.h"

LoadDriver::LoadDriver(const LoadPlan &plan, const QMap<QString, QString> &inputs, QObject *parent)
    : QObject(parent)
    , m_run(plan, Setting::settings(), inputs)
{ }

LoadDriver::~LoadDriver()
{
    qDeleteAll(m_registers);
}

void LoadDriver::start()
{
    m_run.start();
    for (int i = 0; i < m_run.plan().registers; ++i) {
        auto *simulated = new SimulatedRegister(i + 1, m_run);
        connect(simulated, &SimulatedRegister::done, this, &LoadDriver::onRegisterDone);
        m_registers.append(simulated);
    }
    m_running = m_registers.size();
    for (SimulatedRegister *simulated : m_registers)
        simulated->start();
}

void LoadDriver::stop()
{
    if (!m_running)
        return;
    m_run.stop();
    for (SimulatedRegister *simulated : m_registers)
        simulated->stop();
}

void LoadDriver::onRegisterDone()
{
    if (--m_running > 0)
        return;
    m_run.finish();
    emit finished();
}

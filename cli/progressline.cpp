#include "progressline.h"

#include "console.h"
#include "loaddriver.h"

ProgressLine::ProgressLine(const LoadDriver &driver, QObject *parent)
    : QObject(parent)
    , m_driver(driver)
{
    connect(&m_timer, &QTimer::timeout, this, &ProgressLine::show);
}

void ProgressLine::start()
{
    m_timer.start(250);
}

void ProgressLine::finish()
{
    if (!m_timer.isActive())
        return;
    m_timer.stop();
    show();
    Console::err() << "\n";
    Console::err().flush();
}

void ProgressLine::show()
{
    const LoadReport &report = m_driver.report();
    const double seconds = m_driver.elapsedSeconds();
    const QString line = QStringLiteral("done %1  errors %2  %3/s  %4 s")
                             .arg(report.exchanges())
                             .arg(report.errors())
                             .arg(seconds > 0 ? report.exchanges() / seconds : 0.0, 0, 'f', 0)
                             .arg(seconds, 0, 'f', 1);
    // Blanks over what a longer line before left behind.
    Console::err() << '\r' << line.leftJustified(m_width);
    Console::err().flush();
    m_width = qMax(m_width, line.size());
}

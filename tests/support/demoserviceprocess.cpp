/*
 * Runs the demo service as a child process and learns its port from the first line it prints.
 * start() passes port 0, waits for that line on the pipe or in the log file, and succeeds only if
 * it matches and holds a nonzero port.
 */
#include "demoserviceprocess.h"

#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QTest>

namespace {

constexpr int WaitMs = 20000;

} // namespace

DemoServiceProcess::DemoServiceProcess()
{
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
}

DemoServiceProcess::~DemoServiceProcess()
{
    stop();
}

void DemoServiceProcess::setEnvironment(const QProcessEnvironment &environment)
{
    m_process.setProcessEnvironment(environment);
}

bool DemoServiceProcess::start(const QStringList &options)
{
    // Cleared first, so a failed start does not leave the port of an earlier run.
    m_port = 0;
    const QStringList arguments
        = QStringList {QStringLiteral("--port"), QStringLiteral("0")} + options;
    if (!m_logFile.isEmpty())
        m_process.setStandardOutputFile(m_logFile);
    // The shell sets the descriptor limit, then exec replaces it with the service, so kill()
    // reaches the service itself. The program path becomes $0 and the options become $@.
    if (m_descriptorLimit > 0)
        m_process.start(
            QStringLiteral("/bin/sh"),
            QStringList {
                QStringLiteral("-c"),
                QStringLiteral("ulimit -n %1 && exec \"$0\" \"$@\"").arg(m_descriptorLimit),
                QStringLiteral(POS_DEMO_SERVICE)}
                + arguments);
    else
        m_process.start(QStringLiteral(POS_DEMO_SERVICE), arguments);
    if (!m_process.waitForStarted(WaitMs))
        return false;
    const QRegularExpressionMatch match
        = QRegularExpression(
              QStringLiteral("^lumora-demo-service listening on 127\\.0\\.0\\.1:(\\d+)$"))
              .match(firstLine());
    m_port = quint16(match.captured(1).toUInt());
    return match.hasMatch() && m_port != 0;
}

void DemoServiceProcess::stop()
{
    m_process.kill();
    m_process.waitForFinished(WaitMs);
}

QString DemoServiceProcess::firstLine()
{
    QElapsedTimer timer;
    timer.start();
    if (m_logFile.isEmpty()) {
        // Short waits let the loop notice an exit or the time limit even when no output comes.
        while (!m_process.canReadLine() && !timer.hasExpired(WaitMs)
               && m_process.state() == QProcess::Running)
            m_process.waitForReadyRead(100);
        return QString::fromUtf8(m_process.readLine()).trimmed();
    }
    for (;;) {
        QFile log(m_logFile);
        const QByteArray text = log.open(QIODevice::ReadOnly) ? log.readAll() : QByteArray();
        // A line without its newline may still be half written, with the port cut short, so the
        // file is read anew until one appears.
        if (text.contains('\n'))
            return QString::fromUtf8(text.left(text.indexOf('\n'))).trimmed();
        if (timer.hasExpired(WaitMs) || m_process.state() != QProcess::Running)
            return QString();
        QTest::qWait(20);
    }
}

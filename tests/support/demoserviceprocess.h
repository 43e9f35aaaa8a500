#ifndef DEMOSERVICEPROCESS_H
#define DEMOSERVICEPROCESS_H

#include <QProcess>
#include <QString>
#include <QStringList>

// lumora-demo-service as a process of its own on a free port of 127.0.0.1,
// which the first line of its log names; killed when this object goes. Its
// standard error goes to the test's own.
class DemoServiceProcess
{
public:
    DemoServiceProcess();
    ~DemoServiceProcess();

    // The log goes to the file instead of a pipe: a pipe that nobody reads
    // while a load runs fills up and stalls the service.
    void setLogFile(const QString &path) { m_logFile = path; }
    // Above zero, the shell lowers the number of files the service may open
    // to the limit (Unix).
    void setDescriptorLimit(int limit) { m_descriptorLimit = limit; }
    // An empty environment is this process's own.
    void setEnvironment(const QProcessEnvironment &environment);

    // Starts it on "--port 0" and the options, and waits for the line that
    // names its port. False when that line does not come.
    bool start(const QStringList &options = QStringList());
    void stop();

    quint16 port() const { return m_port; }
    // For the log lines after the first (without a log file) and the process id.
    QProcess &process() { return m_process; }

private:
    QString firstLine();

    QProcess m_process;
    QString m_logFile;
    int m_descriptorLimit = 0;
    quint16 m_port = 0;
};

#endif // DEMOSERVICEPROCESS_H

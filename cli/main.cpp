#include "console.h"
#include "exitcode.h"
#include "loadcommand.h"
#include "mergecommand.h"
#include "runcommand.h"
#include "scenariocommand.h"

#include <QCommandLineParser>
#include <QCoreApplication>

namespace {

const char Overview[] = "Usage: lumora-pos-cli COMMAND [options]\n"
                        "\n"
                        "Runs the register's request templates without a window.\n"
                        "\n"
                        "Commands:\n"
                        "  run       send named requests and print the replies\n"
                        "  scenario  run a scenario file, optionally writing a JUnit report\n"
                        "  load      run a scenario on many simulated registers at once\n"
                        "  merge     add load reports of several machines into one\n"
                        "\n"
                        "'lumora-pos-cli COMMAND --help' describes a command.\n";

// The engine's debug trace (the directory it reads, the settings file it
// did not find before --config named one) is the register's diagnostics,
// not the runner's output.
void dropDebug(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type != QtDebugMsg)
        Console::err() << qFormatLogMessage(type, context, message) << '\n';
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    qInstallMessageHandler(dropDebug);
    // The register's identity, so that the runner finds the configuration
    // directory the register would use.
    QCoreApplication::setOrganizationName(QStringLiteral("Tessark"));
    QCoreApplication::setOrganizationDomain(QStringLiteral("tessark.example"));
    QCoreApplication::setApplicationName(QStringLiteral("VUZadeREV"));

    const QStringList arguments = QCoreApplication::arguments();
    const QString command = arguments.value(1);
    QCommandLineParser parser;
    if (command == QLatin1String("run"))
        return RunCommand::exec(parser, arguments);
    if (command == QLatin1String("scenario"))
        return ScenarioCommand::exec(parser, arguments);
    if (command == QLatin1String("load"))
        return LoadCommand::exec(parser, arguments);
    if (command == QLatin1String("merge"))
        return MergeCommand::exec(parser, arguments);
    if (command == QLatin1String("--help") || command == QLatin1String("-h")) {
        Console::out() << Overview;
        return ExitCode::Passed;
    }
    Console::err() << (command.isEmpty()
                           ? QStringLiteral("lumora-pos-cli: no command\n")
                           : QStringLiteral("lumora-pos-cli: unknown command '%1'\n").arg(command))
                   << "\n"
                   << Overview;
    return ExitCode::Usage;
}

#include "console.h"
#include "exitcode.h"
#include "loadcommand.h"
#include "mergecommand.h"
#include "runcommand.h"
#include "scenariocommand.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QMutex>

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
                        "'lumora-pos-cli COMMAND --help' describes a command; options may come\n"
                        "before the command as well. --version prints the version.\n";

const QStringList Commands {QStringLiteral("run"), QStringLiteral("scenario"),
                            QStringLiteral("load"), QStringLiteral("merge")};

// The engine's debug trace (the directory it reads, the settings file it
// did not find before --config named one) is the register's diagnostics,
// not the runner's output.
// A load's threads may warn at once.
void dropDebug(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    static QMutex mutex;
    if (type == QtDebugMsg)
        return;
    QMutexLocker lock(&mutex);
    Console::err() << qFormatLogMessage(type, context, message) << '\n';
    Console::err().flush();
}

// The command first, wherever it was given, so that options may come
// before it; the parser takes options and arguments in any order.
QStringList commandFirst(QStringList arguments)
{
    for (int i = 1; i < arguments.size(); ++i) {
        if (arguments.at(i) == QLatin1String("--"))
            break;
        if (Commands.contains(arguments.at(i))) {
            arguments.move(i, 1);
            break;
        }
    }
    return arguments;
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

    QCoreApplication::setApplicationVersion(QStringLiteral(POS_VERSION));

    const QStringList arguments = commandFirst(QCoreApplication::arguments());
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
    if (command == QLatin1String("--version") || command == QLatin1String("-v")) {
        Console::out() << "lumora-pos-cli " << QCoreApplication::applicationVersion() << "\n";
        return ExitCode::Passed;
    }
    if (command == QLatin1String("--help") || command == QLatin1String("-h")
        || command == QLatin1String("--help-all")) {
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

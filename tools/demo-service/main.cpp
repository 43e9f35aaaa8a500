/*
 * Reads the command line, checks its values one after another and starts one DemoServer on the
 * event loop of the main thread. The first value that fails its check ends the program with a
 * message on stderr, before a server object exists. The read functions return whether the text was
 * usable and write the number through a pointer. Once the server listens, a single line on stdout
 * tells the caller where, and the event loop runs until the application quits.
 */
#include "demoserver.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QHostAddress>
#include <QTextStream>
#include <cstdio>
#include <limits>

namespace {

// The exit status for a wrong command line, and also for an address or port that cannot be
// listened on.
const int UsageError = 2;
const quint16 DefaultPort = 18765;

// Returns the status rather than exiting, so main can report and leave in one return statement and
// its local objects are destroyed as usual.
int usageError(const QString &message)
{
    QTextStream err(stderr);
    err << "lumora-demo-service: " << message << '\n' << "Try 'lumora-demo-service --help'.\n";
    return UsageError;
}

// Takes numeric addresses and the one name "localhost". The name needs its own case because
// QHostAddress::setAddress() parses addresses and looks no names up. The comparison is
// case-sensitive, and "localhost" means the IPv4 loopback address here.
bool readHost(const QString &text, QHostAddress *address)
{
    if (text == QLatin1String("localhost")) {
        *address = QHostAddress(QHostAddress::LocalHost);
        return true;
    }
    return address->setAddress(text);
}

// Both bounds belong to the range. *value is written even when the answer is false, so a caller
// must test the result before using it.
bool readInRange(const QString &text, int lowest, int highest, int *value)
{
    bool ok = false;
    *value = text.toInt(&ok);
    // Testing ok matters where 0 is in the range: toInt() gives 0 for "abc" and for "3000000000",
    // which overflows an int, and both would otherwise pass as a member count of 0.
    return ok && *value >= lowest && *value <= highest;
}

bool readPositive(const QString &text, int *value)
{
    return readInRange(text, 1, std::numeric_limits<int>::max(), value);
}

// Accepts 0, which asks for a free port. Unlike readInRange(), it leaves *port alone on failure.
bool readPort(const QString &text, quint16 *port)
{
    bool ok = false;
    const uint value = text.toUInt(&ok);
    // The range is tested before the value is narrowed: 65536 cast to quint16 would become 0 and
    // silently ask for a free port.
    if (!ok || value > 65535)
        return false;
    *port = quint16(value);
    return true;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("lumora-demo-service"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "The demo payment and membership service of Lumora Test POS: members with a balance\n"
        "and points, payments and refunds, kept in memory while it runs. One JSON request\n"
        "per connection, with or without the 12-byte header; one JSON reply, then it closes."));
    const QCommandLineOption help = parser.addHelpOption();
    // Each default is given as text, which parser.value() returns when the option is absent, so
    // defaults pass through the same checks as typed values.
    const QCommandLineOption hostOption(QStringLiteral("host"),
                                        QStringLiteral("Address to listen on (default 127.0.0.1)."),
                                        QStringLiteral("address"), QStringLiteral("127.0.0.1"));
    const QCommandLineOption portOption(
        QStringLiteral("port"),
        QStringLiteral("Port to listen on (default %1; 0 picks a free one).").arg(DefaultPort),
        QStringLiteral("port"), QString::number(DefaultPort));
    const QCommandLineOption connectionsOption(
        QStringLiteral("max-connections"),
        QStringLiteral("Clients served at once; one more is closed at once (default %1).")
            .arg(DemoServer::DefaultMaxConnections),
        QStringLiteral("count"), QString::number(DemoServer::DefaultMaxConnections));
    const QCommandLineOption deadlineOption(
        QStringLiteral("deadline-ms"),
        QStringLiteral("Milliseconds a client has to send its whole request; then it gets "
                       "a 408 reply (default %1).")
            .arg(DemoServer::DefaultDeadlineMs),
        QStringLiteral("ms"), QString::number(DemoServer::DefaultDeadlineMs));
    const QCommandLineOption threadsOption(
        QStringLiteral("threads"),
        QStringLiteral("Threads that serve the connections, one listening socket handing them "
                       "out in turn (default 1, at most %1).")
            .arg(DemoServer::MaxThreads),
        QStringLiteral("count"), QStringLiteral("1"));
    const QCommandLineOption membersOption(
        QStringLiteral("members"),
        QStringLiteral("Synthetic members to add for load tests, each with a balance and points "
                       "of 10000000.00 (default 0, at most %1). Member i has the mobile 139 and "
                       "the card number 63, each followed by i in 8 digits, and the yb_id YB2 "
                       "followed by i in 7 digits: 13900000001, 6300000001 and YB20000001 "
                       "for the first.")
            .arg(Ledger::MaxSyntheticMembers),
        QStringLiteral("count"), QStringLiteral("0"));
    parser.addOption(hostOption);
    parser.addOption(portOption);
    parser.addOption(connectionsOption);
    parser.addOption(deadlineOption);
    parser.addOption(threadsOption);
    parser.addOption(membersOption);

    // parse() only records an error, where process() would print it and exit by itself. That keeps
    // the message form and the exit status in usageError().
    if (!parser.parse(QCoreApplication::arguments()))
        return usageError(parser.errorText());
    // Help comes before the checks of the values, so "--help --port abc" still prints the help and
    // returns 0.
    if (parser.isSet(help)) {
        QTextStream(stdout) << parser.helpText();
        return 0;
    }
    if (!parser.positionalArguments().isEmpty())
        return usageError(
            QStringLiteral("unexpected argument '%1'").arg(parser.positionalArguments().at(0)));

    QHostAddress address;
    if (!readHost(parser.value(hostOption), &address))
        return usageError(
            QStringLiteral("'%1' is not an IP address").arg(parser.value(hostOption)));
    quint16 port = 0;
    if (!readPort(parser.value(portOption), &port))
        return usageError(
            QStringLiteral("'%1' is not a port (0 to 65535)").arg(parser.value(portOption)));

    int maxConnections = 0;
    if (!readPositive(parser.value(connectionsOption), &maxConnections))
        return usageError(QStringLiteral("'%1' is not a number of connections (1 or more)")
                              .arg(parser.value(connectionsOption)));

    int deadlineMs = 0;
    if (!readPositive(parser.value(deadlineOption), &deadlineMs))
        return usageError(QStringLiteral("'%1' is not a deadline in milliseconds (1 or more)")
                              .arg(parser.value(deadlineOption)));

    int threads = 0;
    if (!readInRange(parser.value(threadsOption), 1, DemoServer::MaxThreads, &threads))
        return usageError(QStringLiteral("'%1' is not a number of threads (1 to %2)")
                              .arg(parser.value(threadsOption))
                              .arg(DemoServer::MaxThreads));

    int members = 0;
    // Unlike the other counts, 0 is allowed here and is the default: no members are added.
    if (!readInRange(parser.value(membersOption), 0, Ledger::MaxSyntheticMembers, &members))
        return usageError(QStringLiteral("'%1' is not a number of members (0 to %2)")
                              .arg(parser.value(membersOption))
                              .arg(Ledger::MaxSyntheticMembers));

    // Declared after app, so it is destroyed before it. The limits, threads and members are all
    // set before serve() starts to listen.
    DemoServer server;
    server.setMaxConnections(maxConnections);
    server.setDeadline(deadlineMs);
    server.setThreads(threads);
    server.addSyntheticMembers(members);
    // The message names the port that was asked for, as there is no bound one to name after a
    // failure.
    if (!server.serve(address, port))
        return usageError(QStringLiteral("cannot listen on %1:%2: %3")
                              .arg(address.toString())
                              .arg(port)
                              .arg(server.errorText()));

    // The first line names the port, so that a caller who asked for port 0 learns it.
    QTextStream out(stdout);
    // Address and port are asked of the server, not taken from the options: with "--port 0" the
    // variable port still holds 0.
    out << "lumora-demo-service listening on " << server.serverAddress().toString() << ':'
        << server.serverPort() << '\n';
    // The stream buffers its text and exec() does not return while the service runs, so without
    // the flush a caller reading a pipe would wait for this line.
    out.flush();
    return app.exec();
}

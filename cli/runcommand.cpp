/*
 * Sends requests from the command line through one StepRunner and turns each result into output
 * and an exit code. exec() checks the options first, then opens a session and either sends the raw
 * text once or walks the names in order. The names share that session, so a value kept from one
 * reply is there for the next request. The first step that does not pass ends the run with its
 * code.
 */
#include "runcommand.h"

#include "commandline.h"
#include "commonoptions.h"
#include "console.h"
#include "exitcode.h"
#include "jsonutil.h"
#include "keyvalues.h"
#include "registersession.h"
#include "replypath.h"
#include "setting.h"
#include "steprunner.h"

#include <QCommandLineParser>
#include <QFile>

namespace {

// Leaves text alone on failure and fills error instead. Bytes that are not valid UTF-8 become
// replacement characters, so binary input does not come through unchanged.
bool readRaw(const QString &path, QString *text, QString *error)
{
    QFile file;
    const bool opened = path == QLatin1String("-")
        ? file.open(stdin, QIODevice::ReadOnly)
        : (file.setFileName(path), file.open(QIODevice::ReadOnly));
    if (!opened) {
        *error = QStringLiteral("cannot read %1: %2").arg(path, file.errorString());
        return false;
    }
    *text = QString::fromUtf8(file.readAll());
    return true;
}

// Prints the reply, if one came, and says why a step did not pass.
int report(const QString &name, const StepResult &result, bool compact)
{
    // A Broken step without a reply prints nothing here; an empty reply from a step that was not
    // Broken still gets its line.
    if (!result.reply.isEmpty() || result.outcome != StepResult::Outcome::Broken)
        Console::out() << jsonToString(result.reply, compact).trimmed() << "\n";
    // The reply is pushed out before the failure is told, so that the two keep their order.
    Console::out().flush();
    if (!result.passed())
        return Console::fail(QStringLiteral("%1: %2").arg(name, result.message), result.exitCode());
    return result.exitCode();
}

// Kept from every reply that holds them, so that each NAME sees the latest.
void keepCaptures(const QMap<QString, QString> &captures, const QJsonObject &reply,
                  QMap<QString, QVariant> &session)
{
    for (auto capture = captures.cbegin(); capture != captures.cend(); ++capture) {
        const QJsonValue value = ReplyPath::find(reply, capture.value());
        // A missing or null member leaves the value from an earlier reply in place.
        if (!value.isUndefined() && !value.isNull())
            session.insert(capture.key(), ReplyPath::toSessionValue(value));
    }
}

} // namespace

int RunCommand::exec(QCommandLineParser &parser, const QStringList &arguments)
{
    CommandLine line(
        parser, "run",
        QStringLiteral(
            "Sends each named request (a template name, or ReqPOS_x / ReqData_x) and prints its\n"
            "reply. Exit code 0 when every reply says 100 and meets every --expect, 1 when one\n"
            "does not, 2 on a template, transport or parse failure, 64 on bad usage."));
    parser.addPositionalArgument(QStringLiteral("name"),
                                 QStringLiteral("Requests to send, in order."),
                                 QStringLiteral("NAME..."));
    CommonOptions common(parser);
    const QCommandLineOption compact(QStringLiteral("compact"),
                                     QStringLiteral("Print each reply on one line."));
    const QCommandLineOption raw(
        QStringLiteral("raw"),
        QStringLiteral("Send this file's text, expanded (- reads standard input)."),
        QStringLiteral("file"));
    const QCommandLineOption expect(
        QStringLiteral("expect"),
        QStringLiteral("Check a reply member by dotted path, in every reply."),
        QStringLiteral("path=value"));
    const QCommandLineOption capture(QStringLiteral("capture"),
                                     QStringLiteral("Keep a reply member, whenever a reply holds "
                                                    "it, as a session variable for the next NAME."),
                                     QStringLiteral("key=path"));
    parser.addOptions({compact, raw, expect, capture});
    int exitCode = ExitCode::Passed;
    if (!line.parse(arguments, &exitCode))
        return exitCode;
    // The first positional argument is the command word itself.
    const QStringList names = parser.positionalArguments().mid(1);
    // Just one of the two must be given: names with --raw compare false with false, neither
    // compares true with true, and both cases end in usage.
    if (names.isEmpty() == !parser.isSet(raw))
        return line.usage(QStringLiteral("name the requests to send, or give --raw FILE"));

    ScenarioStep checks;
    QMap<QString, QString> expected;
    QString error;
    if (!KeyValues::parse(parser.values(expect), &expected, &error)
        || !KeyValues::parse(parser.values(capture), &checks.capture, &error))
        return line.usage(error);
    for (auto value = expected.cbegin(); value != expected.cend(); ++value)
        checks.expect.insert(value.key(), ReplyPath::fromText(value.value()));
    if (!common.apply(&exitCode))
        return exitCode;

    RegisterSession session(Setting::settings(), common.inputs());
    session.open(common.sets());
    StepRunner runner(session);
    if (parser.isSet(raw)) {
        QString text;
        if (!readRaw(parser.value(raw), &text, &error))
            return Console::fail(error, ExitCode::Broken);
        ScenarioStep step = checks;
        // A single request has no next one to hand a value to.
        step.capture.clear();
        return report(parser.value(raw), runner.runText(text, step), parser.isSet(compact));
    }
    for (const QString &name : names) {
        // Each step starts from the shared checks. Its capture list is emptied because
        // keepCaptures() takes the values after the reply, where a path that finds nothing is
        // passed over.
        ScenarioStep step = checks;
        step.send = name;
        step.capture.clear();
        const StepResult result = runner.run(step);
        const int code = report(name, result, parser.isSet(compact));
        // Returning here also means that a reply which did not pass leaves no captures behind.
        if (code != ExitCode::Passed)
            return code;
        keepCaptures(checks.capture, result.reply, session.values());
    }
    return ExitCode::Passed;
}

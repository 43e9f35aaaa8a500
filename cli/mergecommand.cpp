#include "mergecommand.h"

#include "commandline.h"
#include "console.h"
#include "exitcode.h"
#include "filesaver.h"
#include "jsonparser.h"
#include "loadreport.h"

#include <QCommandLineParser>
#include <QFile>

namespace {

bool readReport(const QString &path, LoadReport *report, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot read %1: %2").arg(path, file.errorString());
        return false;
    }
    QJsonParseError parseError;
    const QJsonDocument document = JsonParser::parse(file.readAll(), &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        *error = QStringLiteral("%1 is not JSON: %2").arg(path, parseError.errorString());
        return false;
    }
    if (!LoadReport::fromJson(document.object(), report, error)) {
        error->prepend(path + QStringLiteral(": "));
        return false;
    }
    return true;
}

} // namespace

int MergeCommand::exec(QCommandLineParser &parser, const QStringList &arguments)
{
    CommandLine line(
        parser, "merge",
        QStringLiteral(
            "Adds the load reports (load --json) of several machines into one: counts and latency\n"
            "histograms are summed, and the percentiles are read from the sums."));
    parser.addPositionalArgument(QStringLiteral("file"), QStringLiteral("Reports to merge."),
                                 QStringLiteral("FILE..."));
    const QCommandLineOption json(QStringLiteral("json"),
                                  QStringLiteral("Write the merged report to this file."),
                                  QStringLiteral("file"));
    parser.addOption(json);
    int exitCode = ExitCode::Passed;
    if (!line.parse(arguments, &exitCode))
        return exitCode;
    const QStringList files = parser.positionalArguments().mid(1);
    if (files.isEmpty())
        return line.usage(QStringLiteral("name the reports to merge"));

    LoadReport merged;
    QString error;
    for (int i = 0; i < files.size(); ++i) {
        LoadReport report;
        if (!readReport(files.at(i), &report, &error))
            return Console::fail(error, ExitCode::Broken);
        if (i == 0)
            merged = report;
        else
            merged.merge(report);
    }
    merged.print(Console::out());
    if (parser.isSet(json)
        && FileSaver::save(parser.value(json), QJsonDocument(merged.toJson()).toJson(), &error)
            != FileSaver::Failure::None)
        return Console::fail(QStringLiteral("cannot write %1: %2").arg(parser.value(json), error),
                             ExitCode::Broken);
    return ExitCode::Passed;
}

/*
 * Merges load report files in two passes: the first refuses a file named twice before any is
 * opened, the second reads each one and folds it into a running sum. The sum is printed and, with
 * --json, also written to a file. A file that cannot be read or added ends the command at once, so
 * a partial sum is never printed or saved; a differing scenario name only draws a warning.
 */
#include "mergecommand.h"

#include "commandline.h"
#include "console.h"
#include "exitcode.h"
#include "filesaver.h"
#include "inputfile.h"
#include "jsonparser.h"
#include "loadreport.h"

#include <QCommandLineParser>
#include <QFileInfo>
#include <QSet>

namespace {

bool readReport(const QString &path, LoadReport *report, QString *error)
{
    QByteArray bytes;
    if (!InputFile::read(path, &bytes, error))
        return false;
    QJsonParseError parseError;
    const QJsonDocument document = JsonParser::parse(bytes, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        *error = QStringLiteral("%1 is not JSON: %2").arg(path, parseError.errorString());
        return false;
    }
    // object() is empty when the document holds, say, an array, so refusing such a file is left to
    // fromJson.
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
    // The first positional argument is the command name itself.
    const QStringList files = parser.positionalArguments().mid(1);
    if (files.isEmpty())
        return line.usage(QStringLiteral("name the reports to merge"));

    LoadReport merged;
    QString error;
    QSet<QString> seen;
    for (const QString &file : files) {
        const QFileInfo info(file);
        // Canonical paths make a.json, ./a.json and a symbolic link to it one file. A missing file
        // has an empty canonical path, so two different missing files would pass for duplicates;
        // the absolute path keeps them apart until reading them fails.
        const QString identity = info.exists() ? info.canonicalFilePath() : info.absoluteFilePath();
        if (seen.contains(identity))
            return Console::fail(
                QStringLiteral("%1 is given twice; its runs would count double").arg(file),
                ExitCode::Usage);
        seen.insert(identity);
    }
    for (int i = 0; i < files.size(); ++i) {
        LoadReport report;
        if (!readReport(files.at(i), &report, &error))
            return Console::fail(error, ExitCode::Broken);
        if (i > 0 && report.scenario() != merged.scenario())
            Console::err() << QStringLiteral("lumora-pos-cli: warning: %1 comes from scenario "
                                             "'%2', %3 from '%4'\n")
                                  .arg(files.at(i), report.scenario(), files.first(),
                                       merged.scenario());
        // The first report is copied, not merged: a default LoadReport already has m_runs at 1, so
        // it is no neutral start for a sum.
        if (i == 0)
            merged = report;
        else if (!merged.merge(report, &error))
            return Console::fail(QStringLiteral("%1: %2").arg(files.at(i), error),
                                 ExitCode::Broken);
    }
    merged.print(Console::out());
    // Printing came first, so the figures are on the console even when the file cannot be written.
    if (parser.isSet(json)
        && FileSaver::save(parser.value(json), QJsonDocument(merged.toJson()).toJson(), &error)
            != FileSaver::Failure::None)
        return Console::fail(QStringLiteral("cannot write %1: %2").arg(parser.value(json), error),
                             ExitCode::Broken);
    return ExitCode::Passed;
}

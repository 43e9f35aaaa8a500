/*
 * Leads from a template name to a request object: exists checks the name and the file, read
 * fetches the text, and expand fills in the variables and parses the outcome. load runs the whole
 * chain, while expand alone serves a text the caller already has. Each step stops at its first
 * failure with a message, and the output is written only on success.
 */
#include "requestsource.h"

#include "jsonparser.h"
#include "setting.h"
#include "templateexpansion.h"

#include <QFile>
#include <QFileInfo>

namespace {

QString pathOf(const QString &name)
{
    return QStringLiteral("%1/%2.json").arg(Setting::settingDir(), name);
}

} // namespace

bool RequestSource::exists(const QString &name, QString *error)
{
    // The name becomes part of a file path, so it is checked before the disk is touched.
    if (!Setting::isReachableRequestName(name) || name.isEmpty()) {
        *error = QStringLiteral("'%1' is not a request name").arg(name);
        return false;
    }
    // A directory that bears the name does not count as a template.
    if (!QFileInfo(pathOf(name)).isFile()) {
        *error = QStringLiteral("unknown template '%1': there is no %2").arg(name, pathOf(name));
        return false;
    }
    return true;
}

bool RequestSource::read(const QString &name, QString *text, QString *error)
{
    if (!exists(name, error))
        return false;
    QFile file(pathOf(name));
    // The file was there a moment ago, but it may still be unreadable or gone by now.
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot read %1: %2").arg(file.fileName(), file.errorString());
        return false;
    }
    *text = QString::fromUtf8(file.readAll());
    return true;
}

bool RequestSource::load(const QString &name, const ExpansionContext &context, QJsonObject *request,
                         QString *error)
{
    QString text;
    if (!read(name, &text, error))
        return false;
    if (!expand(text, context, request, error)) {
        // The messages of read already name the template or its file; those of expand know only
        // the text, so the name is added here.
        error->prepend(QStringLiteral("template '%1': ").arg(name));
        return false;
    }
    return true;
}

bool RequestSource::expand(const QString &text, const ExpansionContext &context,
                           QJsonObject *request, QString *error)
{
    const QString expanded = TemplateExpansion::expand(text, context);
    QJsonParseError parseError;
    const QJsonDocument document = JsonParser::parse(expanded.toUtf8(), &parseError);
    // The expanded text is put in last, so that a %1 inside it is not replaced by a later arg.
    if (parseError.error != QJsonParseError::NoError) {
        *error = QStringLiteral("not JSON after expansion (%1 at offset %2): %3")
                     .arg(parseError.errorString())
                     .arg(parseError.offset)
                     .arg(expanded);
        return false;
    }
    if (!document.isObject()) {
        *error = QStringLiteral("not a JSON object after expansion: %1").arg(expanded);
        return false;
    }
    *request = document.object();
    return true;
}

#include "setting.h"

#include "filesaver.h"
#include "jsonparser.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonParseError>

namespace {

QString templatePath(const QString &name)
{
    return QStringLiteral("%1/%2.json").arg(Setting::settingDir(), name);
}

QString requestPath(const QString &name, const QString &kind)
{
    return QStringLiteral("%1/%2_%3.json").arg(Setting::settingDir(), kind, name);
}

QString refusalText(const QString &name)
{
    return QStringLiteral("Request name \"%1\" refused: a name must not hold \"/\", \"\\\" or NUL, "
                          "nor be \".\" or \"..\".")
        .arg(name);
}

// Names come from the operator and from tile captions; refusing these keeps
// every path inside the configuration directory.
bool refuseUnsafe(const QString &name)
{
    if (Setting::isSafeRequestName(name))
        return false;
    Setting::instance()->setError(refusalText(name));
    return true;
}

} // namespace

bool Setting::isSafeRequestName(const QString &name)
{
    return !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\'))
        && !name.contains(QChar(0)) && name != QLatin1String(".") && name != QLatin1String("..");
}

QJsonObject Setting::loadRequest(const QString &name)
{
    qDebug() << settingDir();
    if (refuseUnsafe(name))
        return QJsonObject();
    QFile file(templatePath(name));
    if (!file.open(QIODevice::ReadOnly)) {
        instance()->setError(
            QStringLiteral("Open file: %1.json failed. %2").arg(name, file.errorString()));
        return QJsonObject();
    }
    const QString text = QString::fromUtf8(file.readAll());
    file.close();

    const QString expanded = parseTemplate(text);
    QJsonParseError error;
    const QJsonDocument document = JsonParser::parse(expanded.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError) {
        log({1,
             QStringLiteral("Parse json error: %1. \n Error Json: %2")
                 .arg(error.errorString(), expanded)});
        return QJsonObject();
    }
    qDebug() << document;
    return document.object();
}

QString Setting::readReqData(const QString &name, const QString &kind)
{
    if (refuseUnsafe(name))
        return QString();
    const QString path = requestPath(name, kind);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        instance()->setError(QStringLiteral("Open %1 filed. %2").arg(path, file.errorString()));
        return QString();
    }
    return QString::fromUtf8(file.readAll());
}

// Written through a temporary file that replaces the old one only when all
// of it is written, so a failed save leaves the previous content whole.
bool Setting::saveReqData(const QString &name, const QString &content, const QString &kind)
{
    if (refuseUnsafe(name))
        return false;
    const QString path = requestPath(name, kind);
    QString error;
    switch (FileSaver::save(path, content.toUtf8(), &error)) {
    case FileSaver::Failure::None:
        break;
    case FileSaver::Failure::Open:
        instance()->setError(QStringLiteral("Open %1 filed. %2").arg(path, error));
        return false;
    case FileSaver::Failure::Write:
        instance()->setError(QStringLiteral("Write %1 filed. %2").arg(path, error));
        return false;
    }
    return true;
}

bool Setting::deleteReqData(const QString &name, const QString &kind)
{
    if (!isSafeRequestName(name)) {
        log({1, refusalText(name)});
        return false;
    }
    QFile file(requestPath(name, kind));
    if (file.remove())
        return true;
    log({1, file.errorString()});
    return false;
}

QStringList Setting::listReqData(const QString &kind)
{
    const QString prefix = QStringLiteral("%1_").arg(kind);
    QStringList names = QDir(settingDir()).entryList({prefix + QStringLiteral("*.json")});
    for (QString &name : names)
        name.remove(prefix).remove(QStringLiteral(".json"));
    return names;
}

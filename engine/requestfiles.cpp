#include "filesaver.h"
#include "jsonparser.h"
#include "setting.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QRegularExpression>

namespace {

QString templatePath(const QString &name)
{
    return QStringLiteral("%1/%2.json").arg(Setting::settingDir(), name);
}

QString requestPath(const QString &name, const QString &kind)
{
    return QStringLiteral("%1/%2_%3.json").arg(Setting::settingDir(), kind, name);
}

QString refusalText(const QString &name, const QString &reason)
{
    return QStringLiteral("Request name \"%1\" refused: %2").arg(name, reason);
}

QString unsafeNameReason()
{
    return QStringLiteral("a name must not hold \"/\", \"\\\", NUL, a control character or any of "
                          "< > : \" | ? *, nor be \".\" or \"..\".");
}

QString unreachableNameReason()
{
    return QStringLiteral("a name must not hold \"/\", \"\\\" or NUL, nor be \".\" or \"..\".");
}

// Names come from the operator and from tile captions; refusing these keeps
// every path inside the configuration directory.
bool refuse(const QString &name, const QString &reason)
{
    Setting::instance()->setError(refusalText(name, reason));
    return true;
}

bool refuseUnreachable(const QString &name)
{
    return !Setting::isReachableRequestName(name) && refuse(name, unreachableNameReason());
}

// Where a file is made, its name must be one that Windows can hold too, so
// that a configuration directory can be copied to any register.
bool refuseUnsafe(const QString &name)
{
    return !Setting::isSafeRequestName(name) && refuse(name, unsafeNameReason());
}

// A template's file has no prefix, so on Windows its name alone must not be
// one kept for a device: opening it would open the device.
bool isDeviceName(const QString &name)
{
#ifdef Q_OS_WIN
    static const QRegularExpression device(QStringLiteral("^(CON|PRN|AUX|NUL|COM[1-9]|LPT[1-9])$"),
                                           QRegularExpression::CaseInsensitiveOption);
    return device.match(name).hasMatch();
#else
    Q_UNUSED(name)
    return false;
#endif
}

bool isInsideSettingDir(const QString &path)
{
    const QString dir = QDir(Setting::settingDir()).canonicalPath();
    const QString parent = QFileInfo(QFileInfo(path).absolutePath()).canonicalFilePath();
    return !dir.isEmpty() && !parent.isEmpty()
        && (parent == dir || parent.startsWith(dir + QLatin1Char('/')));
}

// Follows a chain of links one step at a time, so that a link to a file not
// yet there is judged by where the save would create it.
bool leadsOutside(const QString &path)
{
    const int maxSteps = 32;
    QFileInfo info(path);
    for (int step = 0; info.isSymLink(); ++step) {
        const QString target = info.symLinkTarget();
        if (step == maxSteps || !isInsideSettingDir(target))
            return true;
        info = QFileInfo(target);
    }
    return false;
}

QString linkReason()
{
    return QStringLiteral("its file is a link to a place outside the configuration directory.");
}

} // namespace

// Only a name that leaves the directory is refused where a file is read or
// removed: a file the platform holds is used, whatever another platform
// would make of its name.
bool Setting::isReachableRequestName(const QString &name)
{
    return !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\'))
        && !name.contains(QChar(0)) && name != QLatin1String(".") && name != QLatin1String("..");
}

bool Setting::isSafeRequestName(const QString &name)
{
    static const QString forbidden = QStringLiteral("/\\<>:\"|?*");
    for (const QChar c : name) {
        if (c.unicode() < 0x20 || forbidden.contains(c))
            return false;
    }
    return name != QLatin1String(".") && name != QLatin1String("..");
}

QJsonObject Setting::loadRequest(const QString &name, ExpansionTrace *trace)
{
    qDebug() << settingDir();
    if (refuseUnreachable(name)
        || (isDeviceName(name)
            && refuse(name,
                      QStringLiteral("a template name must not be a device name of Windows "
                                     "(CON, PRN, AUX, NUL, COM1 to COM9, LPT1 to LPT9)."))))
        return QJsonObject();
    QFile file(templatePath(name));
    if (!file.open(QIODevice::ReadOnly)) {
        instance()->setError(
            QStringLiteral("Open file: %1.json failed. %2").arg(name, file.errorString()));
        return QJsonObject();
    }
    const QString text = QString::fromUtf8(file.readAll());
    file.close();

    const QString expanded = parseTemplate(text, trace);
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
    if (refuseUnreachable(name))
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
    if (leadsOutside(path) && refuse(name, linkReason()))
        return false;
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
    const QString path = requestPath(name, kind);
    if (!isReachableRequestName(name) || leadsOutside(path)) {
        log({1,
             refusalText(name,
                         isReachableRequestName(name) ? linkReason() : unreachableNameReason())});
        return false;
    }
    QFile file(path);
    if (file.remove())
        return true;
    log({1, file.errorString()});
    return false;
}

QStringList Setting::listReqData(const QString &kind)
{
    const QString prefix = QStringLiteral("%1_").arg(kind);
    QStringList names = QDir(settingDir()).entryList({prefix + QStringLiteral("*.json")});
    // Removed once each, so that every name leads back to its own file.
    for (QString &name : names) {
        if (name.startsWith(prefix))
            name.remove(0, prefix.size());
        if (name.endsWith(QLatin1String(".json")))
            name.chop(5);
    }
    return names;
}

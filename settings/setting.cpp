#include "setting.h"

#include "firststart.h"
#include "jsonparser.h"
#include "jsonreader.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFile>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QSettings>
#include <memory>
#include <optional>

namespace {

const QString FilePathsKey = QStringLiteral("FilePaths");

QString &currentSettingDir()
{
    static QString dir;
    return dir;
}

} // namespace

Setting::Setting()
    : m_session(new QMap<QString, QVariant>)
{
    load();
}

Setting::~Setting()
{
    delete m_session;
}

Setting *Setting::instance()
{
    static const std::unique_ptr<Setting> store(new Setting);
    return store.get();
}

QJsonObject &Setting::settings()
{
    return instance()->m_settings;
}

QMap<QString, QVariant> *Setting::session()
{
    return instance()->m_session;
}

void Setting::notifySessionChanged()
{
    emit instance()->sessionChanged();
}

int Setting::logLevel()
{
    // Read once: reloading the settings later leaves the filter as it was.
    static const int level
        = JsonReader::toWholeNumber(JsonReader::toObject(settings().value(QStringLiteral("Log")))
                                        .value(QStringLiteral("Level")));
    return level;
}

void Setting::log(YBLog log)
{
    if (log.level <= logLevel())
        emit instance()->newLog(log);
}

void Setting::setError(const QString &error)
{
    m_lastError = error;
    log({1, error});
    emit hasError();
}

QString Setting::lastError()
{
    return instance()->m_lastError;
}

bool Setting::loadSettings()
{
    const bool loaded = instance()->load();
    emit instance()->settingsLoaded();
    return loaded;
}

QString Setting::loadError()
{
    return instance()->m_loadError;
}

bool Setting::load()
{
    const QStringList paths = filePaths();
    return loadFrom(paths.isEmpty() ? FirstStart::settingDir(QCoreApplication::applicationDirPath())
                                    : paths.last());
}

bool Setting::loadFrom(const QString &dir)
{
    currentSettingDir() = dir;
    const QString path = QStringLiteral("%1/settings.json").arg(currentSettingDir());
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qDebug() << "Read setting file failed." << file.errorString();
        m_loadError = QStringLiteral("Read %1 failed. %2").arg(path, file.errorString());
        return false;
    }
    QJsonParseError error;
    const QJsonDocument document = JsonParser::parse(file.readAll(), &error);
    if (error.error != QJsonParseError::NoError) {
        qDebug() << "Parse json error: " << error.errorString();
        m_loadError = QStringLiteral("Parse %1 failed. %2 at offset %3")
                          .arg(path, error.errorString())
                          .arg(error.offset);
        return false;
    }
    m_settings = document.object();
    m_loadError.clear();
    return true;
}

void Setting::useSettingDir(const QString &dir)
{
    instance();
    QStringList paths = filePaths();
    paths.removeOne(dir);
    paths.append(dir);
    setFilePaths(paths);
    qDebug() << "FilePaths:" << paths;
    currentSettingDir() = dir;
}

void Setting::loadSettingsFrom(const QString &dir)
{
    instance()->loadFrom(dir);
}

QString Setting::settingDir()
{
    instance();
    return currentSettingDir();
}

QStringList Setting::filePaths()
{
    return QSettings().value(FilePathsKey).toStringList();
}

void Setting::setFilePaths(const QStringList &paths)
{
    QSettings().setValue(FilePathsKey, paths);
}

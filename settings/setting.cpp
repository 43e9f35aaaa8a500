/*
 * Keeps one process-wide store, whose static accessors go through instance() or, where the
 * settings are needed, through loaded(), which reads settings.json on first use. A read takes the
 * last remembered directory, or asks FirstStart when the list is empty, and ends in loadFrom(),
 * which replaces the settings only on success. The current directory is held apart from the store,
 * so it can change without a read; liveSettingDir() keeps naming the directory the settings came
 * from.
 */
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
{ }

Setting::~Setting()
{
    delete m_session;
}

Setting *Setting::instance()
{
    static const std::unique_ptr<Setting> store(new Setting);
    return store.get();
}

// The first read waits until the settings are first needed, so that a
// directory chosen at start (--config) is read alone.
Setting *Setting::loaded()
{
    Setting *store = instance();
    if (!store->m_loaded)
        store->load();
    return store;
}

QJsonObject &Setting::settings()
{
    return loaded()->m_settings;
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
    // Lower levels matter more: with a level of 2, records of 0, 1 and 2 are emitted and 3 is
    // dropped. The first call may itself read settings.json to learn the level.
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
    return loaded()->m_loadError;
}

Setting::LoadFailure Setting::loadFailure()
{
    return loaded()->m_loadFailure;
}

QString Setting::liveSettingDir()
{
    return loaded()->m_liveDir;
}

bool Setting::load()
{
    const QStringList paths = filePaths();
    if (!paths.isEmpty())
        return loadFrom(paths.last());
    bool remember = false;
    const QString dir = FirstStart::settingDir(QCoreApplication::applicationDirPath(), &remember);
    // An unremembered directory serves this run alone; the list stays empty, so the next load asks
    // FirstStart again.
    if (remember)
        setFilePaths({dir});
    return loadFrom(dir);
}

bool Setting::loadFrom(const QString &dir)
{
    // Set before anything can fail, so that a failed read is not repeated by every accessor; only
    // an explicit load tries again.
    m_loaded = true;
    currentSettingDir() = dir;
    const QString path = QStringLiteral("%1/settings.json").arg(currentSettingDir());
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qDebug() << "Read setting file failed." << file.errorString();
        return fail({LoadFailure::Reason::Unreadable, file.errorString()},
                    QStringLiteral("Read %1 failed. %2").arg(path, file.errorString()));
    }
    QJsonParseError error;
    const QJsonDocument document = JsonParser::parse(file.readAll(), &error);
    if (error.error != QJsonParseError::NoError) {
        qDebug() << "Parse json error: " << error.errorString();
        return fail({LoadFailure::Reason::NotJson, error.errorString(), error.offset},
                    QStringLiteral("Parse %1 failed. %2 at offset %3")
                        .arg(path, error.errorString())
                        .arg(error.offset));
    }
    // Reached only after a full read and parse, so a failure above leaves the earlier settings and
    // live directory in force. A document whose root is an array gives an empty object.
    m_settings = document.object();
    m_liveDir = dir;
    m_loadError.clear();
    m_loadFailure = LoadFailure();
    return true;
}

bool Setting::fail(LoadFailure failure, const QString &error)
{
    m_loadFailure = std::move(failure);
    m_loadError = error;
    return false;
}

void Setting::useSettingDir(const QString &dir)
{
    QStringList paths = filePaths();
    // Moves a known directory to the end rather than listing it twice: using A in A, B, C gives B,
    // C, A, and load() takes the last.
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
    // The first read may be what sets the current directory, so it has to come before the return.
    loaded();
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

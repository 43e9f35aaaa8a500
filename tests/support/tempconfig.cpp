/*
 * Fills a temporary directory with settings and request files and makes it the current
 * configuration; use() comes last, since it loads the settings.json that the other methods write.
 */
#include "tempconfig.h"

#include "filetree.h"
#include "setting.h"

#include <QFile>
#include <QJsonDocument>

TempConfig::TempConfig() = default;

bool TempConfig::writeFile(const QString &name, const QByteArray &content) const
{
    QFile file(filePath(name));
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

bool TempConfig::writeSettings(const QJsonObject &settings) const
{
    return writeFile(QStringLiteral("settings.json"), QJsonDocument(settings).toJson());
}

bool TempConfig::copyExample(quint16 port, const QJsonObject &changes) const
{
    if (!FileTree::copy(QStringLiteral(POS_EXAMPLE_DIR), path()))
        return false;
    QJsonObject settings
        = QJsonDocument::fromJson(FileTree::contentOf(filePath(QStringLiteral("settings.json"))))
              .object();
    // A settings.json that is missing or no JSON object ends up empty here.
    if (settings.isEmpty())
        return false;
    settings.insert(QStringLiteral("port"), port);
    // Applied after the port, so a "port" among the changes wins.
    for (auto change = changes.begin(); change != changes.end(); ++change)
        settings.insert(change.key(), change.value());
    return writeSettings(settings);
}

void TempConfig::use() const
{
    Setting::useSettingDir(path());
    Setting::loadSettings();
}

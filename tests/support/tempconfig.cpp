#include "tempconfig.h"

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

void TempConfig::use() const
{
    Setting::useSettingDir(path());
    Setting::loadSettings();
}

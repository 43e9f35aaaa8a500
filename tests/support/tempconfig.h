#ifndef TEMPCONFIG_H
#define TEMPCONFIG_H

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QTemporaryDir>

// A throw-away configuration directory: settings.json plus request files.
class TempConfig
{
public:
    TempConfig();

    QString path() const { return m_dir.path(); }
    QString filePath(const QString &name) const { return m_dir.filePath(name); }
    bool isValid() const { return m_dir.isValid(); }

    bool writeFile(const QString &name, const QByteArray &content) const;
    bool writeSettings(const QJsonObject &settings) const;
    // The example configuration, its settings pointed at the service on port
    // and given the values in changes.
    bool copyExample(quint16 port, const QJsonObject &changes = QJsonObject()) const;
    // Records the directory as current and loads its settings.json.
    void use() const;

private:
    QTemporaryDir m_dir;
};

#endif // TEMPCONFIG_H

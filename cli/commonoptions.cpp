/*
 * Declares the options shared by the commands and turns their parsed values into key/value maps
 * and loaded settings. The constructor must run before the parser parses, and apply() after it.
 * Mistakes in the command line end in the usage exit code, while an unreadable or malformed
 * settings file ends in the broken one.
 */
#include "commonoptions.h"

#include "console.h"
#include "exitcode.h"
#include "jsonparser.h"
#include "keyvalues.h"
#include "setting.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

CommonOptions::CommonOptions(QCommandLineParser &parser)
    : m_parser(parser)
    , m_config(QStringLiteral("config"),
               QStringLiteral("Configuration directory (default: the one the register uses)."),
               QStringLiteral("dir"))
    , m_service(QStringLiteral("service"),
                QStringLiteral("The service's address, instead of \"ip\" and \"port\" of the "
                               "settings."),
                QStringLiteral("host:port"))
    , m_set(QStringLiteral("set"),
            QStringLiteral("Session variable for the templates, set before the first request."),
            QStringLiteral("key=value"))
    , m_input(QStringLiteral("input"), QStringLiteral("Answer to an INPUT_ variable."),
              QStringLiteral("key=value"))
{
    // The parser keeps its own copies; the members serve to look the values up later.
    parser.addOption(m_config);
    parser.addOption(m_service);
    parser.addOption(m_set);
    parser.addOption(m_input);
}

bool CommonOptions::apply(int *exitCode)
{
    QString error;
    // On failure load() fills in both the message and the exit code, so the print below can rely
    // on them.
    if (load(&error, exitCode))
        return true;
    Console::fail(error, *exitCode);
    return false;
}

bool CommonOptions::load(QString *error, int *exitCode)
{
    // The pairs and the service address are checked before settings are loaded, so a mistyped one
    // is refused without touching them.
    if (!KeyValues::parse(m_parser.values(m_set), &m_sets, error)
        || !KeyValues::parse(m_parser.values(m_input), &m_inputs, error)) {
        *exitCode = ExitCode::Usage;
        return false;
    }
    // HOST:PORT, or [IPv6]:PORT.
    static const QRegularExpression serviceForm(
        QStringLiteral("^(?:\\[([^\\]]+)\\]|([^:\\[\\]]+)):(\\d{1,5})$"));
    // Without --service the value is empty, nothing matches and the port is 0, which is why the
    // check below first asks whether the option was given.
    const QRegularExpressionMatch service = serviceForm.match(m_parser.value(m_service));
    // Five digits reach 99999, so the pattern alone is not enough: 70000 matches and is refused by
    // the range check.
    const uint port = service.captured(3).toUInt();
    if (m_parser.isSet(m_service) && (!service.hasMatch() || port == 0 || port > 65535)) {
        *error = QStringLiteral("--service %1: give HOST:PORT, the port from 1 to 65535")
                     .arg(m_parser.value(m_service));
        *exitCode = ExitCode::Usage;
        return false;
    }
    if (m_parser.isSet(m_config)) {
        const QString dir = m_parser.value(m_config);
        if (!QFileInfo(dir).isDir()) {
            *error = QStringLiteral("--config %1: no such directory").arg(dir);
            *exitCode = ExitCode::Usage;
            return false;
        }
        Setting::loadSettingsFrom(QDir(dir).absolutePath());
    } else {
        Setting::loadSettings();
    }
    // The store keeps quiet about a missing or broken settings.json; a
    // runner must not send with defaults instead.
    QFile file(QStringLiteral("%1/settings.json").arg(Setting::settingDir()));
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot read %1: %2").arg(file.fileName(), file.errorString());
        *exitCode = ExitCode::Broken;
        return false;
    }
    QJsonParseError parseError;
    // Only the parse error is wanted here; the parsed value is dropped, as the settings are loaded
    // already.
    JsonParser::parse(file.readAll(), &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        *error
            = QStringLiteral("%1 is not JSON: %2").arg(file.fileName(), parseError.errorString());
        *exitCode = ExitCode::Broken;
        return false;
    }
    // Comes after loading, so that the command line wins over the file's address.
    if (m_parser.isSet(m_service)) {
        // Just one of the two groups is filled: "[::1]:9000" gives "::1" from the first,
        // "till:9000" gives "till" from the second.
        const QString host = service.captured(1) + service.captured(2);
        Setting::settings().insert(QStringLiteral("ip"), host);
        Setting::settings().insert(QStringLiteral("port"), int(port));
    }
    return true;
}

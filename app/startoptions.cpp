#include "startoptions.h"

#include "setting.h"

#include <QCoreApplication>
#include <QDir>
#include <cstdio>
#include <cstdlib>

StartOptions::StartOptions()
    : m_config(QStringLiteral("config"),
               tr("Use DIR as the configuration directory and remember it."), tr("DIR"))
    , m_help(m_parser.addHelpOption())
    , m_version(m_parser.addVersionOption())
{
    m_parser.setApplicationDescription(
        tr("Lumora Test POS: a test register for a payment and membership service."));
    m_parser.addOption(m_config);
}

bool StartOptions::parse(const QStringList &arguments)
{
    if (!m_parser.parse(arguments)) {
        m_error = m_parser.errorText();
        return false;
    }
    if (wantsHelp() || wantsVersion())
        return true;
    if (!m_parser.positionalArguments().isEmpty()) {
        m_error = tr("Unexpected argument '%1'.").arg(m_parser.positionalArguments().first());
        return false;
    }
    return true;
}

// Before the application exists the locale's codec is not settled, and
// asking for it would fix the wrong one for the process. The option names
// are ASCII, and the values are not read here, so each byte may stand for
// itself.
bool StartOptions::answersInTerminal(int argc, char *argv[])
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLatin1(argv[i]));
    return StartOptions().asksForText(arguments);
}

void StartOptions::answer(const QStringList &arguments)
{
    asksForText(arguments);
    if (wantsHelp())
        showHelp();
    showVersion();
}

// Qt's own options (-style, -geometry) are still among the arguments before
// a window system is chosen, and count as unknown, which leaves asking for
// help or the version as it is.
bool StartOptions::asksForText(const QStringList &arguments)
{
    m_parser.parse(arguments);
    return wantsHelp() || wantsVersion();
}

bool StartOptions::resolveConfigDir()
{
    if (!m_parser.isSet(m_config))
        return true;
    const QString given = m_parser.value(m_config);
    const QDir dir(given);
    if (given.isEmpty() || !dir.exists()) {
        m_error = tr("The configuration directory '%1' does not exist.").arg(given);
        return false;
    }
    m_configDir = dir.absolutePath();
    return true;
}

bool StartOptions::wantsHelp() const
{
    return m_parser.isSet(m_help);
}

bool StartOptions::wantsVersion() const
{
    return m_parser.isSet(m_version);
}

void StartOptions::showHelp()
{
    m_parser.showHelp(0);
}

// QCommandLineParser would name the application, which is the per-user
// store's identity rather than the program users type.
void StartOptions::showVersion()
{
    std::printf("lumora-pos %s\n", qPrintable(QCoreApplication::applicationVersion()));
    std::exit(0);
}

void StartOptions::apply() const
{
    if (m_configDir.isEmpty())
        return;
    Setting::useSettingDir(m_configDir);
    Setting::loadSettings();
}

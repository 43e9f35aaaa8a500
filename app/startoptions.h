#ifndef STARTOPTIONS_H
#define STARTOPTIONS_H

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QString>
#include <QStringList>

// The register's command line: --config DIR, --help and --version.
class StartOptions
{
    Q_DECLARE_TR_FUNCTIONS(StartOptions)

public:
    StartOptions();

    // False when the arguments cannot be used; error() then says why.
    bool parse(const QStringList &arguments);
    // Whether the arguments ask for help or the version: answers that need
    // no window system.
    static bool answersInTerminal(int argc, char *argv[]);
    // Prints the help or the version that the arguments ask for and ends the process.
    [[noreturn]] void answer(const QStringList &arguments);
    // After parse(): false when --config names no directory; error() then says why.
    bool resolveConfigDir();
    QString error() const { return m_error; }

    bool wantsHelp() const;
    bool wantsVersion() const;
    // Both print to the console and end the process.
    [[noreturn]] void showHelp();
    [[noreturn]] void showVersion();

    // The absolute path given with --config; empty without the option.
    QString configDir() const { return m_configDir; }
    // Records --config's directory and loads its settings, as the settings dialog would.
    // Called before anything reads the settings, it makes that directory the only one read.
    void apply() const;

private:
    bool asksForText(const QStringList &arguments);

    QCommandLineParser m_parser;
    QCommandLineOption m_config;
    QCommandLineOption m_help;
    QCommandLineOption m_version;
    QString m_error;
    QString m_configDir;
};

#endif // STARTOPTIONS_H

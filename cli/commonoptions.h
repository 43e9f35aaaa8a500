#ifndef COMMONOPTIONS_H
#define COMMONOPTIONS_H

#include <QCommandLineOption>
#include <QMap>
#include <QString>

class QCommandLineParser;

// --config, --service, --set and --input, which every command takes.
class CommonOptions
{
public:
    explicit CommonOptions(QCommandLineParser &parser);

    // Reads the three options after parsing and loads the configuration
    // directory. False when the command cannot go on: the failure is printed
    // and exitCode receives what to return.
    bool apply(int *exitCode);

    QMap<QString, QString> inputs() const { return m_inputs; }
    // The --set values, for RegisterSession::open.
    QMap<QString, QString> sets() const { return m_sets; }

private:
    bool load(QString *error, int *exitCode);

    QCommandLineParser &m_parser;
    QCommandLineOption m_config;
    QCommandLineOption m_service;
    QCommandLineOption m_set;
    QCommandLineOption m_input;
    QMap<QString, QString> m_inputs;
    QMap<QString, QString> m_sets;
};

#endif // COMMONOPTIONS_H

#ifndef SCENARIOSTEP_H
#define SCENARIOSTEP_H

#include <QJsonValue>
#include <QMap>
#include <QString>

// One request of a scenario and what is checked and kept of its reply.
struct ScenarioStep
{
    QString send; // a template name, or ReqPOS_x / ReqData_x
    QString raw; // instead of send: a text that goes out byte for byte as it stands
    QString comment; // for the reader; the runner ignores it
    QMap<QString, QString> input; // INPUT_ answers for this step
    QMap<QString, QJsonValue> set; // session variables set before expansion
    QMap<QString, QJsonValue> expect; // reply member by dotted path, and its value
    QMap<QString, QString> capture; // session variable, and the reply member it keeps

    // What a report names the step by.
    QString name() const { return raw.isEmpty() ? send : QStringLiteral("raw"); }
    // The same with its place in the scenario, counted from 1, for report lines.
    QString numberedName(int number) const
    {
        return QStringLiteral("%1 %2").arg(number).arg(name());
    }
};

#endif // SCENARIOSTEP_H

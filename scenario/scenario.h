#ifndef SCENARIO_H
#define SCENARIO_H

#include "scenariostep.h"

#include <QByteArray>
#include <QString>
#include <QVector>

// A scenario file: a JSON list of steps,
//     [{"send": NAME, "input": {...}, "set": {...}, "expect": {...}, "capture": {...}}, ...]
// where a step may give "raw": TEXT instead of "send", and a "comment",
// read whole and checked before anything is sent.
class Scenario
{
public:
    // False, with a message naming the step and the field, for a scenario
    // that cannot run as written.
    bool parse(const QByteArray &json, QString *error);
    bool load(const QString &path, QString *error);

    // False, with a message naming the step, when a request it sends has no file.
    bool requestsExist(QString *error) const;
    // The exchange record's source for step number (from 1) of the file at path.
    static QString sourceOf(const QString &path, int number);

    const QVector<ScenarioStep> &steps() const { return m_steps; }
    QString name() const { return m_name; }

private:
    QVector<ScenarioStep> m_steps;
    QString m_name;
};

#endif // SCENARIO_H

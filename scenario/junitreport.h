#ifndef JUNITREPORT_H
#define JUNITREPORT_H

#include "stepresult.h"

#include <QByteArray>
#include <QString>
#include <QVector>

// A scenario's outcome as JUnit XML, one test case per step, for CI servers.
class JUnitReport
{
public:
    explicit JUnitReport(const QString &suiteName);

    void add(const QString &stepName, const StepResult &result);
    // A step that did not run because an earlier one did not pass.
    void addSkipped(const QString &stepName);
    QByteArray toXml() const;

private:
    struct Case
    {
        QString name;
        StepResult result;
        bool skipped = false;
    };

    QString m_suite;
    QVector<Case> m_cases;
};

#endif // JUNITREPORT_H

#ifndef STEPRUNNER_H
#define STEPRUNNER_H

#include "scenariostep.h"
#include "stepresult.h"

#include <QByteArray>

class RegisterSession;

// Runs steps one after the other in one register's session, waiting for
// each reply as the register does.
class StepRunner
{
public:
    explicit StepRunner(RegisterSession &session);

    StepResult run(const ScenarioStep &step);
    // A text of its own instead of a named request, expanded like one.
    StepResult runText(const QString &text, const ScenarioStep &checks);

private:
    StepResult exchange(const ScenarioStep &step, const QByteArray &wire, StepResult result);

    RegisterSession &m_session;
};

#endif // STEPRUNNER_H

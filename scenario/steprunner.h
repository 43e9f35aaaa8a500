#ifndef STEPRUNNER_H
#define STEPRUNNER_H

#include "scenariostep.h"
#include "stepresult.h"

#include <QByteArray>

class RegisterSession;
struct ExchangeOrigin;

// Runs steps one after the other in one register's session, waiting for
// each reply as the register does.
class StepRunner
{
public:
    explicit StepRunner(RegisterSession &session);

    // The exchange's record carries source (see ExchangeRecord::source), the
    // step's template and what its expansion read.
    StepResult run(const ScenarioStep &step, const QString &source = QString());
    // A text of its own instead of a named request, expanded like one.
    StepResult runText(const QString &text, const ScenarioStep &checks);

private:
    StepResult exchange(const ScenarioStep &step, const QByteArray &wire,
                        const ExchangeOrigin &origin, StepResult result);

    RegisterSession &m_session;
};

#endif // STEPRUNNER_H

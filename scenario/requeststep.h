#ifndef REQUESTSTEP_H
#define REQUESTSTEP_H

#include "scenariostep.h"
#include "stepresult.h"

#include <QByteArray>
#include <QJsonDocument>
#include <QMap>
#include <QVariant>

class RegisterSession;
struct ExpansionTrace;

// The two halves of a step around its exchange, shared by the commands
// that wait for the reply and by the load driver, which does not.
namespace RequestStep {

// Sets the step's session variables in the register's session, expands its
// request there and gives the bytes for the wire; a raw step's text goes as
// its UTF-8 bytes, unexpanded. A missing INPUT_ value fails here, before
// anything is sent. The template's text comes from its file, or from
// templateText when given, for callers that read it once; trace, when
// given, receives what the expansion read.
bool prepare(const ScenarioStep &step, RegisterSession &session, QByteArray *wire,
             StepResult *result, const QString *templateText = nullptr,
             ExpansionTrace *trace = nullptr);
// Judges the reply bytes as the register does, unless the step expects a
// "statusCode" or "status_code" of its own, then checks the step's
// expectations and keeps its captures and the member ids in the session.
// A caller that has the bytes parsed already gives the document as parsed.
void judge(const ScenarioStep &step, const QByteArray &bytes, QMap<QString, QVariant> &session,
           StepResult *result, const QJsonDocument &parsed = QJsonDocument());

} // namespace RequestStep

#endif // REQUESTSTEP_H

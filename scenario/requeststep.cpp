/*
 * Handles the two halves of a scenario step around the sending, which is left to the caller.
 * prepare stores the step's variables and turns its raw text or template into the bytes to send;
 * judge reads the reply, checks its status and expectations, and captures values into the session
 * for later steps. The session variables carry data from one step to the next, so steps that share
 * them must run in order. Each failure ends its half at once, with an outcome, a kind and a
 * message in the result.
 */
#include "requeststep.h"

#include "exchange.h"
#include "jsonparser.h"
#include "jsonreader.h"
#include "registersession.h"
#include "replymembers.h"
#include "replypath.h"
#include "replystatus.h"
#include "requestsource.h"
#include "setting.h"

namespace {

void fail(StepResult *result, StepResult::Outcome outcome, const QString &kind,
          const QString &message)
{
    result->outcome = outcome;
    result->kind = kind;
    result->message = message;
}

// A string value may use the session's own variables, as a template does.
QVariant sessionValue(const QJsonValue &value, const RegisterSession &session)
{
    // toSessionValue would store the string as it stands, so strings are expanded here and only
    // the other types go to it.
    if (value.isString())
        return session.expand(value.toString());
    return ReplyPath::toSessionValue(value);
}

// The register keeps these after every reply, so that later requests can carry them.
void keepMemberIds(const QJsonObject &reply, QMap<QString, QVariant> &session)
{
    const QString openId = JsonReader::toString(reply.value(ReplyMember::YbOpenId));
    // A reply without the id leaves the one from an earlier reply in place.
    if (!openId.isEmpty())
        session.insert(ReplyMember::YbOpenId, openId);
    const QString ybId = JsonReader::toString(Setting::findJsonValue(reply, ReplyMember::YbId));
    if (!ybId.isEmpty())
        session.insert(ReplyMember::YbId, ybId);
}

// Returns an empty text when all expectations hold. With member.balance expected as 100 and a
// reply holding 50, it gives "expected member.balance = 100, got 50"; a missing member reads "got
// nothing".
QString firstUnmet(const ScenarioStep &step, const QJsonObject &reply)
{
    for (auto expected = step.expect.cbegin(); expected != step.expect.cend(); ++expected) {
        const QJsonValue actual = ReplyPath::find(reply, expected.key());
        if (!ReplyPath::matches(actual, expected.value()))
            return QStringLiteral("expected %1 = %2, got %3")
                .arg(expected.key(), ReplyPath::describe(expected.value()),
                     ReplyPath::describe(actual));
    }
    return QString();
}

} // namespace

bool RequestStep::prepare(const ScenarioStep &step, RegisterSession &session, QByteArray *wire,
                          StepResult *result, const QString *templateText, ExpansionTrace *trace)
{
    // The variables are stored before anything is expanded, so that the template sees them; each
    // one can also use those stored before it. They stay in the session even when the step then
    // fails.
    for (auto value = step.set.cbegin(); value != step.set.cend(); ++value)
        session.values().insert(value.key(), sessionValue(value.value(), session));
    // Raw text goes out as it is, neither expanded nor parsed, so that a scenario can send
    // something that is not JSON.
    if (!step.raw.isEmpty()) {
        *wire = step.raw.toUtf8();
        return true;
    }
    // Set even when the step has no values of its own, since otherwise those of the step before
    // would still answer.
    session.inputs().setStepValues(step.input);
    // The session's context is shared and read-only here, so tracing works on a copy. It is
    // declared outside the if because the reference below refers to it during the expansion.
    ExpansionContext traced;
    if (trace) {
        traced = session.context();
        traced.trace = trace;
    }
    const ExpansionContext &context = trace ? traced : session.context();
    QJsonObject request;
    QString error;
    const bool loaded = templateText
        ? RequestSource::expand(*templateText, context, &request, &error)
        : RequestSource::load(step.send, context, &request, &error);
    // Taken whether or not loading worked, which also empties the list for the next step. It is
    // checked before loaded because a missing value expands as empty text and may itself be what
    // broke the JSON; the message then names the cause.
    const QStringList missing = session.inputs().takeMissing();
    if (!missing.isEmpty()) {
        fail(result, StepResult::Outcome::Broken, QStringLiteral("input"),
             QStringLiteral("no value for INPUT_%1: give it with --input %1=VALUE")
                 .arg(missing.join(QStringLiteral(", INPUT_"))));
        return false;
    }
    if (!loaded) {
        // load puts the template's name in front itself, but expand on a given text does not.
        if (templateText)
            error.prepend(QStringLiteral("template '%1': ").arg(step.send));
        fail(result, StepResult::Outcome::Broken, QStringLiteral("template"), error);
        return false;
    }
    *wire = Exchange::requestBytes(request);
    return true;
}

void RequestStep::judge(const ScenarioStep &step, const QByteArray &bytes,
                        QMap<QString, QVariant> &session, StepResult *result,
                        const QJsonDocument &parsed)
{
    // Starts as no error, so that a document the caller has already parsed passes the check below
    // without a second parse.
    QJsonParseError error {};
    const QJsonDocument document = parsed.isNull() ? JsonParser::parse(bytes, &error) : parsed;
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        fail(result, StepResult::Outcome::Broken, QStringLiteral("reply"),
             QStringLiteral("the reply is not a JSON object: %1").arg(QString::fromUtf8(bytes)));
        return;
    }
    result->reply = document.object();
    // Done before the status is judged, so the ids of a refused reply are kept as well.
    keepMemberIds(result->reply, session);
    // A step may expect a refusal, and then its expectation is the judge.
    const bool expectsStatus = step.expect.contains(ReplyMember::StatusCode)
        || step.expect.contains(ReplyMember::StatusCodeAlt);
    if (!expectsStatus && !ReplyStatus::isSuccess(result->reply)) {
        // Picks the member to report: the first name if the reply has it, otherwise the second,
        // which may be absent too.
        const QString &member = result->reply.contains(ReplyMember::StatusCode)
            ? ReplyMember::StatusCode
            : ReplyMember::StatusCodeAlt;
        fail(result, StepResult::Outcome::Failed, QStringLiteral("status"),
             result->reply.contains(member)
                 ? QStringLiteral("status %1, not 100")
                       .arg(ReplyPath::describe(result->reply.value(member)))
                 : QStringLiteral("the reply has no statusCode"));
        return;
    }
    const QString unmet = firstUnmet(step, result->reply);
    if (!unmet.isEmpty()) {
        fail(result, StepResult::Outcome::Failed, QStringLiteral("expect"), unmet);
        return;
    }
    // Captures run only once the expectations are met. They are stored one by one, so those before
    // a failing one remain in the session.
    for (auto capture = step.capture.cbegin(); capture != step.capture.cend(); ++capture) {
        const QJsonValue value = ReplyPath::find(result->reply, capture.value());
        // A null is refused like a missing member, since a later template would have nothing to
        // insert.
        if (value.isUndefined() || value.isNull()) {
            fail(result, StepResult::Outcome::Failed, QStringLiteral("capture"),
                 QStringLiteral("nothing to capture at %1").arg(capture.value()));
            return;
        }
        session.insert(capture.key(), ReplyPath::toSessionValue(value));
    }
    // Clears kind and message too, in case the result object held an earlier failure.
    result->outcome = StepResult::Outcome::Passed;
    result->kind.clear();
    result->message.clear();
}

#ifndef STEPRESULT_H
#define STEPRESULT_H

#include "exitcode.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>

// How one step ended.
struct StepResult
{
    enum class Outcome {
        Passed, // the reply said 100, or the status expected, and met every expectation
        Failed, // the reply did not
        Broken, // no reply to judge: template, input, transport or parse failure
    };

    Outcome outcome = Outcome::Broken;
    // Short and stable, for counting errors under load: "status", "expect",
    // "capture", "template", "input", "connect", "write", "read", "reply".
    QString kind;
    QString message;
    QJsonObject reply;
    QByteArray sent; // the request as it went out, empty when none did
    QByteArray received;
    qint64 startedMs = 0; // milliseconds since the epoch, UTC
    qint64 durationUs = 0;

    bool passed() const { return outcome == Outcome::Passed; }
    int exitCode() const
    {
        return outcome == Outcome::Passed ? ExitCode::Passed
            : outcome == Outcome::Failed  ? ExitCode::ReplyFailed
                                          : ExitCode::Broken;
    }
};

#endif // STEPRESULT_H

#ifndef EXCHANGERECORD_H
#define EXCHANGERECORD_H

#include <QByteArray>
#include <QJsonObject>
#include <QMetaType>
#include <QString>
#include <optional>

// What one exchange with the service did, from the first connect attempt to
// the close. The engine emits one for every exchange when it ends; the status
// bar, the history and the runner read it.
struct ExchangeRecord
{
    enum class Outcome { Ok, ConnectFailed, WriteFailed, ReadFailed, Cancelled, TooLarge };
    // What the service said, judged as the register judges a payment: None
    // when no reply was judged (the transport failed), Unreadable when the
    // reply is not one JSON object.
    enum class Verdict { None, Accepted, Refused, Unreadable };

    qint64 startMs = 0; // milliseconds since the epoch, UTC
    QString host;
    quint16 port = 0;
    bool framed = false; // sent behind the 12-byte header
    // Who asked for it: a template name, "raw", or "pay:"/"refund:" and the
    // payment method's name; empty when the caller said nothing.
    QString source;
    // What the request was expanded from: the template's name (empty for a
    // text of the raw editor), the operator's INPUT_ answers and the session
    // values the expansion read, each by its key.
    QString templateName;
    QJsonObject inputs;
    QJsonObject session;
    QByteArray sent; // the request bytes, without the header
    QByteArray received;
    // Microseconds from the first connect attempt: until connected, until the
    // reply's first bytes, until the end; -1 for a phase never reached.
    qint64 connectUs = -1;
    qint64 firstByteUs = -1;
    qint64 durationUs = 0;
    Outcome outcome = Outcome::Ok;
    Verdict verdict = Verdict::None;
    std::optional<int> statusCode; // see ReplyStatus::statusCode
    QString error; // the message given to Setting::setError, empty when Ok
};

Q_DECLARE_METATYPE(ExchangeRecord)

#endif // EXCHANGERECORD_H

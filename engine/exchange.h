#ifndef EXCHANGE_H
#define EXCHANGE_H

#include "documentscanner.h"
#include "exchangeorigin.h"
#include "exchangerecord.h"

#include <QBasicTimer>
#include <QElapsedTimer>
#include <QJsonObject>
#include <QObject>
#include <optional>

class QTcpSocket;

// One request/reply exchange with the service over a connection of its own,
// driven by the socket's signals and three deadlines (connect, write, reply
// wait), so the thread's event loop keeps running throughout. It reads the
// reply whole: until it is one JSON document, the service closes, or, for a
// reply that can never be JSON, the service falls silent.
class Exchange : public QObject
{
    Q_OBJECT

public:
    struct Target
    {
        QString host;
        quint16 port = 0; // 0 is never tried
        bool framed = false; // the request goes behind the 12-byte header
        int replyWaitMs = 120000;
    };

    // The header is the magic "YB" and two zero bytes, the version word 2
    // and the request's length, each 32 bits little-endian.
    static constexpr int HeaderSize = 12;
    static QByteArray withHeader(const QByteArray &request);
    // "ip", "port", "NeedSocketHeader" and "WaitReadTime" of the loaded settings.
    static Target targetFrom(const QJsonObject &settings);
    // The bytes sent for a JSON request: its compact text in the local 8-bit
    // encoding.
    static QByteArray requestBytes(const QJsonObject &request);

    explicit Exchange(QObject *parent = nullptr);

    // Emits finished() exactly once, never from inside start() itself, with
    // a record that carries the origin. An exchange destroyed while it runs
    // ends without a record.
    void start(const Target &target, const QByteArray &request, const ExchangeOrigin &origin);
    // An origin with only a source.
    void start(const Target &target, const QByteArray &request, const QString &source = QString());
    // Ends a running exchange at once as Outcome::Cancelled.
    void cancel();
    // From start() until finished() has been emitted.
    bool isRunning() const { return m_phase != Phase::Idle || m_pending; }
    // The last reply as the parser read it when it is one whole JSON
    // document, so that callers need not parse it again; null otherwise.
    const QJsonDocument &replyDocument() const { return m_scanner.document(); }

signals:
    void finished(const ExchangeRecord &record);

protected:
    void timerEvent(QTimerEvent *event) override;

private slots:
    void emitPending();

private:
    enum class Phase { Idle, Connecting, Writing, AwaitingReply, Reading };

    void onConnected();
    void writeRequest();
    void onBytesWritten();
    void onReadyRead();
    void onSocketError();
    void onDeadline();
    bool endedBeforeReply(const QString &why);
    void awaitReply();
    void takeBytes();
    void finish(ExchangeRecord::Outcome outcome, const QString &error = QString());
    void judgeReply();
    void dropSocket();
    void enter(Phase phase, int deadlineMs);

    Phase m_phase = Phase::Idle;
    bool m_starting = false;
    Target m_target;
    ExchangeRecord m_record;
    std::optional<ExchangeRecord> m_pending; // ended, not yet told
    QElapsedTimer m_clock;
    // Kept, shut, after the end: it may be inside one of its own signals then.
    QTcpSocket *m_socket = nullptr;
    QBasicTimer m_deadline;
    QBasicTimer m_idleGap;
    DocumentScanner m_scanner;
};

#endif // EXCHANGE_H

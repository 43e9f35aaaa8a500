#ifndef FAKESERVICE_H
#define FAKESERVICE_H

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QMutex>
#include <QQueue>
#include <QThread>

class QTcpServer;
class QTcpSocket;

// A scripted stand-in for the payment service on 127.0.0.1, listening on an
// ephemeral port in a thread of its own (the code under test blocks the
// thread that sends). Each connection takes the next step of the script:
//
//     FakeService service;
//     service.answer(R"({"statusCode":100})").answerInPieces({"{\"a\":", "1}"}, 100)
//            .holdOpen().closeWithoutAnswer();
//     Setting::settings() = service.address();   // "ip" and "port"
//     ... send ...
//     QCOMPARE(service.requests().at(0), expectedBytes);
//
// A step runs once the request is complete: with the 12-byte "YB" header when
// its length is satisfied, otherwise when the bytes so far parse as one JSON
// document, or after 50 ms without new bytes. A connection beyond the script
// is closed without an answer. Every accessor may be called from any thread.
class FakeService
{
public:
    // What follows an answer: hang up, or wait for the client to close.
    enum class Ending { Close, KeepOpen };

    FakeService();
    ~FakeService();

    // Sends the bytes in one write.
    FakeService &answer(const QByteArray &reply, Ending ending = Ending::Close);
    // Sends the first piece at once and each further one delayMs after the previous.
    FakeService &answerInPieces(const QList<QByteArray> &pieces, int delayMs,
                                Ending ending = Ending::Close);
    // Reads the request and never answers; the connection stays until the client closes.
    FakeService &holdOpen();
    // Reads the request and hangs up without a word.
    FakeService &closeWithoutAnswer();
    // Resets the connection as soon as it is accepted, without reading.
    FakeService &hangUpOnConnect();

    quint16 port() const { return m_port; }
    // {"ip": "127.0.0.1", "port": port()}, to merge into the settings.
    QJsonObject address() const;
    // Points the loaded settings at this service, with a short reply wait.
    void pointSettingsHere(int waitReadSeconds = 2) const;

    // The bytes received on each connection so far, in the order of connection.
    QList<QByteArray> requests() const;
    int connectionCount() const;
    int stepsLeft() const;
    // Waits up to timeoutMs until at least count connections were accepted.
    bool waitForConnections(int count, int timeoutMs = 5000) const;

private:
    enum class Kind { Answer, HoldOpen, CloseWithoutAnswer, HangUpOnConnect };
    struct Step
    {
        Kind kind = Kind::CloseWithoutAnswer;
        QList<QByteArray> pieces;
        int delayMs = 0;
        Ending ending = Ending::Close;
    };

    FakeService &append(const Step &step);
    Step takeStep();
    int record();
    QByteArray receive(int connection, const QByteArray &bytes);

    void startListening();
    void accept(QTcpServer *server);
    void serve(QTcpSocket *socket, const Step &step, int connection);
    static bool isComplete(const QByteArray &request);
    static void run(QTcpSocket *socket, const Step &step);
    static void writePieces(QTcpSocket *socket, QList<QByteArray> pieces, int delayMs, bool hangUp);

    mutable QMutex m_mutex;
    QQueue<Step> m_steps;
    QList<QByteArray> m_requests;
    QThread m_thread;
    quint16 m_port = 0;
};

#endif // FAKESERVICE_H

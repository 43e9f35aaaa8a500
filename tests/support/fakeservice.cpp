/*
 * Plays a queue of scripted steps to TCP clients, one step for a connection. The test's thread
 * fills the queue and reads the record; the service's thread accepts, receives and answers, and
 * m_mutex guards the two containers they share. accept() opens a record and takes a step, serve()
 * collects bytes until isComplete() or the idle timer says the request is over, and run() then
 * carries the step out. A step must be queued before its client connects, since an empty queue
 * counts as a step that closes.
 */
#include "fakeservice.h"

#include "setting.h"

#include <QElapsedTimer>
#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QMutexLocker>
#include <QSemaphore>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <memory>

namespace {

constexpr int IdleGapMs = 50;
constexpr int HeaderSize = 12;
const QByteArray HeaderMagic("YB\0\0", 4);

// Reads bytes 8 to 11 as a little-endian number, from the highest byte down: 05 01 00 00 gives
// 261. The caller must have checked that 12 bytes are there.
quint32 lengthField(const QByteArray &request)
{
    quint32 length = 0;
    for (int i = 3; i >= 0; --i)
        length = (length << 8) | quint8(request.at(8 + i));
    return length;
}

} // namespace

FakeService::FakeService()
{
    // The constructor returns only once the server listens, so m_port is set before a test can ask
    // for it and needs no lock. Without a context object the lambda runs in the new thread, where
    // the server has to be created.
    QSemaphore listening;
    const QMetaObject::Connection started
        = QObject::connect(&m_thread, &QThread::started, [this, &listening] {
              startListening();
              listening.release();
          });
    m_thread.start();
    listening.acquire();
    // The lambda refers to the local semaphore, so the connection must not outlast this
    // constructor.
    QObject::disconnect(started);
}

FakeService::~FakeService()
{
    m_thread.quit();
    m_thread.wait();
}

FakeService &FakeService::answer(const QByteArray &reply, Ending ending)
{
    return answerInPieces({reply}, 0, ending);
}

FakeService &FakeService::answerInPieces(const QList<QByteArray> &pieces, int delayMs,
                                         Ending ending)
{
    Step step;
    step.kind = Kind::Answer;
    step.pieces = pieces;
    step.delayMs = delayMs;
    step.ending = ending;
    return append(step);
}

FakeService &FakeService::holdOpen()
{
    Step step;
    step.kind = Kind::HoldOpen;
    return append(step);
}

FakeService &FakeService::closeWithoutAnswer()
{
    return append(Step());
}

FakeService &FakeService::hangUpOnConnect()
{
    Step step;
    step.kind = Kind::HangUpOnConnect;
    return append(step);
}

QJsonObject FakeService::address() const
{
    return {{QStringLiteral("ip"), QStringLiteral("127.0.0.1")}, {QStringLiteral("port"), m_port}};
}

void FakeService::pointSettingsHere(int waitReadSeconds) const
{
    QJsonObject &settings = Setting::settings();
    const QJsonObject here = address();
    for (auto it = here.constBegin(); it != here.constEnd(); ++it)
        settings.insert(it.key(), it.value());
    settings.insert(QStringLiteral("WaitReadTime"), waitReadSeconds);
}

QList<QByteArray> FakeService::requests() const
{
    QMutexLocker lock(&m_mutex);
    return m_requests;
}

int FakeService::connectionCount() const
{
    QMutexLocker lock(&m_mutex);
    // record() adds an entry for each accepted connection, so one that sent nothing counts too.
    return m_requests.size();
}

int FakeService::stepsLeft() const
{
    QMutexLocker lock(&m_mutex);
    return m_steps.size();
}

bool FakeService::waitForConnections(int count, int timeoutMs) const
{
    QElapsedTimer clock;
    clock.start();
    while (connectionCount() < count) {
        if (clock.elapsed() >= timeoutMs)
            return false;
        QThread::msleep(5);
    }
    return true;
}

FakeService &FakeService::append(const Step &step)
{
    QMutexLocker lock(&m_mutex);
    m_steps.enqueue(step);
    return *this;
}

FakeService::Step FakeService::takeStep()
{
    QMutexLocker lock(&m_mutex);
    return m_steps.isEmpty() ? Step() : m_steps.dequeue();
}

int FakeService::record()
{
    QMutexLocker lock(&m_mutex);
    // Entries are appended and never removed, so the index stays valid for the connection's whole
    // life.
    m_requests.append(QByteArray());
    return m_requests.size() - 1;
}

QByteArray FakeService::receive(int connection, const QByteArray &bytes)
{
    QMutexLocker lock(&m_mutex);
    QByteArray &request = m_requests[connection];
    request += bytes;
    // readAll() leaves a buffer of its read size behind, which += shares into
    // an empty request; every request is kept, so keep only its bytes.
    request.squeeze();
    return request;
}

// Runs in the service's thread; the server goes with it when the thread ends.
void FakeService::startListening()
{
    auto *server = new QTcpServer;
    QObject::connect(&m_thread, &QThread::finished, server, &QObject::deleteLater);
    QObject::connect(server, &QTcpServer::newConnection, server,
                     [this, server] { accept(server); });
    // Port 0 would make every test that uses the service pass or fail for
    // the wrong reason, so a failed listen ends the test run at once.
    if (!server->listen(QHostAddress::LocalHost))
        qFatal("FakeService: cannot listen on 127.0.0.1: %s", qPrintable(server->errorString()));
    m_port = server->serverPort();
}

void FakeService::accept(QTcpServer *server)
{
    while (QTcpSocket *socket = server->nextPendingConnection()) {
        const int connection = record();
        serve(socket, takeStep(), connection);
    }
}

void FakeService::serve(QTcpSocket *socket, const Step &step, int connection)
{
    QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    if (step.kind == Kind::HangUpOnConnect) {
        socket->abort();
        return;
    }
    auto *idle = new QTimer(socket);
    idle->setSingleShot(true);
    idle->setInterval(IdleGapMs);
    // Both lambdas hold copies of this pointer and so see one flag: the step runs once, whether
    // the last bytes or the timer trigger it.
    const auto answered = std::make_shared<bool>(false);
    const auto respond = [socket, step, idle, answered] {
        if (*answered)
            return;
        *answered = true;
        idle->stop();
        run(socket, step);
    };
    // Bytes start the timer and further bytes restart it; a client that sends nothing is left
    // waiting.
    QObject::connect(idle, &QTimer::timeout, socket, respond);
    QObject::connect(socket, &QTcpSocket::readyRead, socket,
                     [this, socket, connection, idle, answered, respond] {
                         const QByteArray request = receive(connection, socket->readAll());
                         if (*answered)
                             return;
                         if (isComplete(request))
                             respond();
                         else
                             idle->start();
                     });
}

bool FakeService::isComplete(const QByteArray &request)
{
    // A length of 5 makes the request complete at 17 bytes. The sum is 64 bits wide because a
    // length near the 32-bit maximum would wrap round to a small number.
    if (request.size() >= HeaderSize && request.startsWith(HeaderMagic))
        return request.size() >= HeaderSize + qint64(lengthField(request));
    const QByteArray trimmed = request.trimmed();
    // Spares parsing a text that cannot be a finished object or array. A bare number or string is
    // left to the idle timer.
    if (!trimmed.endsWith('}') && !trimmed.endsWith(']'))
        return false;
    QJsonParseError error;
    QJsonDocument::fromJson(trimmed, &error);
    return error.error == QJsonParseError::NoError;
}

void FakeService::run(QTcpSocket *socket, const Step &step)
{
    switch (step.kind) {
    case Kind::Answer:
        break;
    case Kind::HoldOpen:
        return;
    case Kind::CloseWithoutAnswer:
    case Kind::HangUpOnConnect:
        socket->disconnectFromHost();
        return;
    }
    writePieces(socket, step.pieces, step.delayMs, step.ending == Ending::Close);
}

// Each piece is timed from the one before, which keeps the gaps short timers
// and so precise ones.
void FakeService::writePieces(QTcpSocket *socket, QList<QByteArray> pieces, int delayMs,
                              bool hangUp)
{
    if (!pieces.isEmpty())
        socket->write(pieces.takeFirst());
    // Nothing is lost by hanging up here: disconnectFromHost() first sends what still waits to be
    // written.
    if (pieces.isEmpty()) {
        if (hangUp)
            socket->disconnectFromHost();
        return;
    }
    // With the socket as context, the rest is dropped once the socket is deleted after a
    // disconnect. Three pieces with a delay of 100 go out at about 0, 100 and 200 ms.
    QTimer::singleShot(delayMs, socket, [socket, pieces, delayMs, hangUp] {
        writePieces(socket, pieces, delayMs, hangUp);
    });
}

/*
 * Runs MainWindow's request path against a fake service and checks what goes out, what comes back
 * and what the console shows. Values in the shared session fill a template from the temporary
 * configuration, sendRequest posts the result, and the reply fills the caller's response object.
 * Other tests cover the transaction id that newTransId builds from configured ids and a time
 * stamp. Settings and session are process-wide, so a test sets the values it depends on; the
 * window is new for each test, and the dialog guard fails a test that opened a dialog.
 */
#include "dialogguard.h"
#include "fakeservice.h"
#include "mainwindow.h"
#include "refusedport.h"
#include "tempconfig.h"
#include "testmain.h"

#include <QPushButton>
#include <QRegularExpression>
#include <QTextEdit>

class TestDispatch : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void sendRequestLogsBothDirections();
    void missingTemplateStillSendsEmptyObject();
    void failedExchangeLogsNoReply_data();
    void failedExchangeLogsNoReply();
    void arrayReplyGivesEmptyResponse();

    void transIdJoinsIds_data();
    void transIdJoinsIds();
    void resetButtonRenewsTransId();

private:
    DialogGuard noDialog;
    QString consoleText() const
    {
        return window->findChild<QTextEdit *>(QStringLiteral("console"))->toPlainText();
    }

    TempConfig config;
    MainWindow *window = nullptr;
};

void TestDispatch::initTestCase()
{
    config.writeSettings({{QStringLiteral("Log"), QJsonObject {{QStringLiteral("Level"), 1}}}});
    // As it stands this is not valid JSON: it has a comment, and the amount placeholder carries no
    // quotes. Filling in the session values makes it valid, so 2800 goes out as a number, while
    // the quoted trans_id goes out as the string "T1".
    config.writeFile(QStringLiteral("pay.json"), R"({
        /* the order being paid */
        "trans_id": "%SESSION_trans_id%",
        "amount": %SESSION_order_amount%
    })");
    config.use();
}

void TestDispatch::init()
{
    // Armed before the window is built, so that a dialog opened by the constructor is caught too.
    noDialog.arm();
    window = new MainWindow;
}

void TestDispatch::cleanup()
{
    // The window goes before the guard is disarmed, which keeps its destruction under watch as
    // well.
    delete window;
    window = nullptr;
    const QString dialogs = noDialog.disarm();
    QVERIFY2(dialogs.isEmpty(), qPrintable(dialogs));
}

void TestDispatch::sendRequestLogsBothDirections()
{
    FakeService service;
    service.answer(R"({"z": 1, "statusCode": 100, "data": {"yb_id": "M1"}})");
    service.pointSettingsHere();
    Setting::session()->insert(QStringLiteral("trans_id"), QStringLiteral("T1"));
    Setting::session()->insert(QStringLiteral("order_amount"), 2800);

    QJsonObject response;
    window->sendRequest(QStringLiteral("pay"), response);

    // The template names trans_id first, yet amount leads here: QJsonObject keeps its keys sorted.
    // For the same reason "z", first in the reply, is logged last.
    QCOMPARE(service.requests(), QList<QByteArray>({R"({"amount":2800,"trans_id":"T1"})"}));
    QCOMPARE(response.value(QStringLiteral("statusCode")).toInt(), 100);
    const QString console = consoleText();
    const QString sent
        = QStringLiteral("Send Data: \n{\n    \"amount\": 2800,\n    \"trans_id\": \"T1\"\n}\n");
    const QString received
        = QStringLiteral("Recv Data: \n{\n    \"data\": {\n        \"yb_id\": \"M1\"\n    },\n"
                         "    \"statusCode\": 100,\n    \"z\": 1\n}\n");
    QVERIFY2(console.contains(sent), qPrintable(console));
    QVERIFY2(console.contains(received), qPrintable(console));
    // Compared after both contains checks, because indexOf gives -1 for a missing text and a lost
    // "sent" block would then pass as the earlier one.
    QVERIFY(console.indexOf(sent) < console.indexOf(received));
}

void TestDispatch::missingTemplateStillSendsEmptyObject()
{
    FakeService service;
    service.answer(R"({"statusCode": 100})");
    service.pointSettingsHere();
    QJsonObject response;
    window->sendRequest(QStringLiteral("absent"), response);
    // A template that can't be opened is logged but does not stop the exchange: an empty object is
    // sent, "{}" on the wire and spread over two lines in the console.
    QCOMPARE(service.requests(), QList<QByteArray>({"{}"}));
    const QString console = consoleText();
    QVERIFY(console.contains(QStringLiteral("[Error] Open file: absent.json failed.")));
    QVERIFY(console.contains(QStringLiteral("Send Data: \n{\n}\n")));
    QVERIFY(console.contains(QStringLiteral("Recv Data: ")));
}

void TestDispatch::failedExchangeLogsNoReply_data()
{
    QTest::addColumn<bool>("listening");
    QTest::addColumn<QString>("error");
    QTest::newRow("nobody listening") << false << "[Error] Connect failed.";
    QTest::newRow("reply not json") << true << "[Error] Parse json error: ";
}

void TestDispatch::failedExchangeLogsNoReply()
{
    QFETCH(bool, listening);
    QFETCH(QString, error);
    FakeService service;
    service.answer("not json");
    service.pointSettingsHere();
    // Built in both rows, but its port is used just in the row where nobody listens. The override
    // has to follow pointSettingsHere, which aims the settings at the fake service.
    RefusedPort refused;
    if (!listening)
        Setting::settings().insert(QStringLiteral("port"), refused.port());
    // Filled beforehand, because an empty object could not show whether a failed exchange left the
    // caller's response alone or cleared it.
    QJsonObject response {{QStringLiteral("kept"), true}};
    window->sendRequest(QStringLiteral("pay"), response);
    QCOMPARE(response, QJsonObject({{QStringLiteral("kept"), true}}));
    const QString console = consoleText();
    QVERIFY(console.contains(QStringLiteral("Send Data: ")));
    QVERIFY2(console.contains(error), qPrintable(console));
    QVERIFY(!console.contains(QStringLiteral("Recv Data")));
}

void TestDispatch::arrayReplyGivesEmptyResponse()
{
    FakeService service;
    // Valid JSON, but not an object. The exchange still counts as answered, so the console logs a
    // reply, shown as an empty object.
    service.answer("[1, 2]");
    service.pointSettingsHere();
    QJsonObject response;
    window->sendRequest(QStringLiteral("pay"), response);
    QVERIFY(response.isEmpty());
    QVERIFY(consoleText().contains(QStringLiteral("Recv Data: \n{\n}\n")));
}

void TestDispatch::transIdJoinsIds_data()
{
    QTest::addColumn<QByteArray>("ids");
    QTest::addColumn<QString>("prefix");
    QTest::newRow("all strings") << QByteArray(
        R"("operator_id": "op1", "store_id": "S2", "pos_id": "P3")")
                                 << "op1S2P3";
    // An id that is not a string adds nothing: the number 2 is dropped and op1 and P3 close up to
    // "op1P3".
    QTest::newRow("numeric store")
        << QByteArray(R"("operator_id": "op1", "store_id": 2, "pos_id": "P3")") << "op1P3";
    QTest::newRow("none") << QByteArray(R"("x": 1)") << "";
    // Ids that look like QString::arg markers must come out as written. Filled in by chained arg
    // calls, "%2" and "%1" could be replaced by a later id.
    QTest::newRow("placeholders") << QByteArray(
        R"("operator_id": "%2", "store_id": "%1", "pos_id": "")")
                                  << "%2%1";
}

void TestDispatch::transIdJoinsIds()
{
    QFETCH(QByteArray, ids);
    QFETCH(QString, prefix);
    TempConfig ids_config;
    ids_config.writeFile(QStringLiteral("settings.json"), "{" + ids + "}");
    ids_config.use();
    window->newTransId();
    // The shared configuration is put back before the first check, since a failing check returns
    // at once and the next test would be left with these ids.
    config.use();

    const QString id = Setting::session()->value(QStringLiteral("trans_id")).toString();
    QVERIFY2(id.startsWith(prefix), qPrintable(id));
    // What follows the prefix must be a bare 14-digit local time: with prefix "op1S2P3", an id
    // such as "op1S2P320240131093005" leaves "20240131093005".
    const QString stamp = id.mid(prefix.size());
    QVERIFY2(QRegularExpression(QStringLiteral("^\\d{14}$")).match(stamp).hasMatch(),
             qPrintable(id));
    const QDateTime when = QDateTime::fromString(stamp, QStringLiteral("yyyyMMddhhmmss"));
    QVERIFY(when.isValid());
    QVERIFY(qAbs(when.secsTo(QDateTime::currentDateTime())) < 60);
}

void TestDispatch::resetButtonRenewsTransId()
{
    Setting::session()->insert(QStringLiteral("trans_id"), QStringLiteral("old"));
    window->findChild<QPushButton *>(QStringLiteral("btn_resetTransId"))->click();
    // The shared configuration has no ids, so the new value is the stamp alone, and the planted
    // "old" can't match.
    QVERIFY(QRegularExpression(QStringLiteral("^\\d{14}$"))
                .match(Setting::session()->value(QStringLiteral("trans_id")).toString())
                .hasMatch());
}

POS_TEST_MAIN(TestDispatch)
#include "tst_dispatch.moc"

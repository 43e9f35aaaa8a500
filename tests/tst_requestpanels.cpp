/*
 * Drives a MainWindow through its tile rows, raw editor and save and send buttons, and checks the
 * outcome in the widgets, the console text, the config directory and the session. init() gives
 * each test a fresh directory and window, and cleanup() destroys both. A modal dialog blocks the
 * click that opens it, so its answer is queued in a ModalScript before the click and allAnswered()
 * is checked afterwards. Network tests point the settings at a local fake or refusing port before
 * they send. Replaced tiles die by deferred deletion, so tests flush that before they rely on the
 * old ones being gone.
 */
#include "dialogguard.h"
#include "exchangeevents.h"
#include "fakeservice.h"
#include "jsonparser.h"
#include "mainwindow.h"
#include "modalscript.h"
#include "refusedport.h"
#include "reqdatabtn.h"
#include "tempconfig.h"
#include "testmain.h"

#include <QBoxLayout>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTextEdit>

class TestRequestPanels : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test finds these slots by name: initTestCase() runs once, init() and cleanup() run around
    // each test and each data row, and a slot ending in _data fills the table for its namesake.
    void initTestCase();
    void init();
    void cleanup();

    void rowsListTheirKinds();
    void leftPressLoadsSavedRequest();
    void loadKeepsMarkupAsText();
    void loadOfVanishedRequestEmptiesEditor();
    void deleteAsksFirst_data();
    void deleteAsksFirst();
    void deleteFromInsideTheTileSignal();
    void failedDeleteKeepsTile();
    void saveRefusals_data();
    void saveRefusals();
    void saveCancelledWritesNothing();
    void saveUnderExistingNameShowsOnce();
    void saveKeepsNameAndContentAsTyped();
    void reqPosKeepsMemberIds_data();
    void reqPosKeepsMemberIds();
    void reqPosRightPressDoesNothing();
    void rawSendShowsBothDirections();
    void rawSendFailureLogsNoReply();
    void recordSaysWhatTheRequestCameFrom_data();
    void recordSaysWhatTheRequestCameFrom();

private:
    // Armed in init() and disarmed in cleanup(); any text that disarm() returns fails the test.
    DialogGuard noDialog;
    QStringList rowNames(const char *layoutName) const;
    ReqDataBtn *tile(const char *layoutName, const QString &name) const;
    // Looked up by object name on each call, so the name must match the one the window gives its
    // editor.
    QTextEdit *raw() const
    {
        return window->findChild<QTextEdit *>(QStringLiteral("textEdit_raw"));
    }
    QString consoleText() const
    {
        return window->findChild<QTextEdit *>(QStringLiteral("console"))->toPlainText();
    }
    void save(const QString &name, const QString &content);
    // deleteLater() waits for an event loop, and none runs between the steps of a test, so the
    // pending deletions are delivered by hand. The null receiver covers all objects.
    static void flushDeletions()
    {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Both are created in init() and owned by this class until cleanup() deletes them, the window
    // first.
    TempConfig *config = nullptr;
    MainWindow *window = nullptr;
};

void TestRequestPanels::initTestCase()
{
    // A config directory of its own for the level: it is read once per process.
    TempConfig levelOnly;
    levelOnly.writeSettings({{QStringLiteral("Log"), QJsonObject {{QStringLiteral("Level"), 1}}}});
    levelOnly.use();
    // Must run before init() switches to settings without a level; from here on the process keeps
    // level 1.
    QCOMPARE(Setting::logLevel(), 1);
}

void TestRequestPanels::init()
{
    // Armed before the window exists, so that its construction is covered too.
    noDialog.arm();
    config = new TempConfig;
    config->writeSettings({});
    // The prefix picks the row and the rest is the tile's name: ReqData_b.json becomes tile "b" in
    // reqData_btns_widget.
    config->writeFile(QStringLiteral("ReqPOS_查询会员.json"), "{}");
    config->writeFile(QStringLiteral("ReqPOS_balance.json"), "{}");
    config->writeFile(QStringLiteral("ReqData_b.json"), "{\"b\": %SESSION_trans_id%}");
    config->writeFile(QStringLiteral("ReqData_A.json"), "{\"a\": 1}\n");
    // The window builds its rows from the directory in use, so the files and this call must come
    // first.
    config->use();
    window = new MainWindow;
}

void TestRequestPanels::cleanup()
{
    // The window goes first, then the deletions it left pending, and only then the directory. The
    // check stands last because a failing QVERIFY2 returns at once and would skip any teardown
    // after it.
    delete window;
    window = nullptr;
    flushDeletions();
    delete config;
    config = nullptr;
    const QString dialogs = noDialog.disarm();
    QVERIFY2(dialogs.isEmpty(), qPrintable(dialogs));
}

// Names come in layout order. An item that is no tile, such as a spacer, yields a placeholder
// instead of being skipped, so a stray item makes the comparison fail.
QStringList TestRequestPanels::rowNames(const char *layoutName) const
{
    QStringList names;
    QLayout *row = window->findChild<QLayout *>(QLatin1String(layoutName));
    for (int i = 0; i < row->count(); ++i) {
        auto *button = qobject_cast<ReqDataBtn *>(row->itemAt(i)->widget());
        names << (button ? button->name() : QStringLiteral("<not a tile>"));
    }
    return names;
}

// Returns the first tile with that name, or nullptr. The pointer holds only until the row is
// rebuilt and the deletions are flushed, so look the tile up again after that.
ReqDataBtn *TestRequestPanels::tile(const char *layoutName, const QString &name) const
{
    QLayout *row = window->findChild<QLayout *>(QLatin1String(layoutName));
    for (int i = 0; i < row->count(); ++i) {
        auto *button = qobject_cast<ReqDataBtn *>(row->itemAt(i)->widget());
        if (button && button->name() == name)
            return button;
    }
    return nullptr;
}

// Runs the whole save path: fill the editor, answer the name dialog, click. A failing QVERIFY in
// here leaves only this helper; the calling test is marked as failed but runs on.
void TestRequestPanels::save(const QString &name, const QString &content)
{
    raw()->setPlainText(content);
    ModalScript script;
    script.then(ModalScript::acceptInput(name));
    window->findChild<QPushButton *>(QStringLiteral("btn_save_req"))->click();
    QVERIFY(script.allAnswered());
    flushDeletions();
}

void TestRequestPanels::rowsListTheirKinds()
{
    // init() writes the files in the opposite order, so this shows that the rows are sorted and do
    // not follow creation.
    QCOMPARE(rowNames("reqPos_btns_widget"),
             QStringList({QStringLiteral("balance"), QStringLiteral("查询会员")}));
    QCOMPARE(rowNames("reqData_btns_widget"),
             QStringList({QStringLiteral("A"), QStringLiteral("b")}));
    QCOMPARE(tile("reqData_btns_widget", QStringLiteral("A"))
                 ->findChild<QLabel *>(QStringLiteral("label_text"))
                 ->text(),
             QStringLiteral("A"));
}

void TestRequestPanels::leftPressLoadsSavedRequest()
{
    QTest::mouseClick(tile("reqData_btns_widget", QStringLiteral("b")), Qt::LeftButton);
    // Shown as stored: the variable stays unexpanded.
    QCOMPARE(raw()->toPlainText(), QStringLiteral("{\"b\": %SESSION_trans_id%}"));
    // A left press on a ReqData tile only fills the editor; on a ReqPOS tile it sends.
    QVERIFY(!consoleText().contains(QStringLiteral("Send Data")));
}

void TestRequestPanels::loadKeepsMarkupAsText()
{
    // Read as rich text, this would lose its tags and turn &amp; into &, so an exact match shows
    // it was loaded as plain text.
    const QByteArray stored = "<b>{\"note\": \"<i>x</i> &amp;\"}</b>";
    config->writeFile(QStringLiteral("ReqData_markup.json"), stored);
    // The rows were built before this file was written; running the slot again rebuilds them with
    // the new tile.
    QVERIFY(QMetaObject::invokeMethod(window, "onInitWnd"));
    flushDeletions();
    QTest::mouseClick(tile("reqData_btns_widget", QStringLiteral("markup")), Qt::LeftButton);
    QCOMPARE(raw()->toPlainText(), QString::fromUtf8(stored));
}

void TestRequestPanels::loadOfVanishedRequestEmptiesEditor()
{
    // Text is put in first so that an empty editor proves the failed load cleared it.
    raw()->setPlainText(QStringLiteral("typed"));
    // The row was built in init(), so tile A is still there to press after its file is gone.
    QVERIFY(QFile::remove(config->filePath(QStringLiteral("ReqData_A.json"))));
    QTest::mouseClick(tile("reqData_btns_widget", QStringLiteral("A")), Qt::LeftButton);
    QVERIFY(raw()->toPlainText().isEmpty());
    QVERIFY(consoleText().contains(QStringLiteral("[Error] Open ")));
}

void TestRequestPanels::deleteAsksFirst_data()
{
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("deleted");
    QTest::newRow("yes") << int(QMessageBox::Yes) << true;
    QTest::newRow("no") << int(QMessageBox::No) << false;
}

void TestRequestPanels::deleteAsksFirst()
{
    QFETCH(int, answer);
    QFETCH(bool, deleted);
    raw()->setPlainText(QStringLiteral("shown"));
    QStringList seen;
    ModalScript script;
    // inspect() wraps the real answer: it notes the dialog's texts in seen, then the wrapped step
    // presses the button.
    script.then(ModalScript::inspect(&seen, ModalScript::pressButton(answer)));
    QTest::mouseClick(tile("reqData_btns_widget", QStringLiteral("b")), Qt::RightButton);
    QVERIFY(script.allAnswered());
    flushDeletions();

    QCOMPARE(seen,
             QStringList({QStringLiteral("删除请求"), QStringLiteral("确认要删除请求数据：b吗")}));
    // The file, the tile and the console line must agree: all show the deletion after Yes, and
    // none does after No.
    QCOMPARE(QFile::exists(config->filePath(QStringLiteral("ReqData_b.json"))), !deleted);
    QCOMPARE(rowNames("reqData_btns_widget"),
             deleted ? QStringList({QStringLiteral("A")})
                     : QStringList({QStringLiteral("A"), QStringLiteral("b")}));
    QCOMPARE(consoleText().contains(QStringLiteral("删除请求数据：b")), deleted);
    QCOMPARE(raw()->toPlainText(), QStringLiteral("shown"));
}

void TestRequestPanels::deleteFromInsideTheTileSignal()
{
    // The pressed tile is replaced while its own press is still being handled;
    // it must stay alive until that press is over (the sanitizer build checks this).
    QPointer<ReqDataBtn> pressed = tile("reqData_btns_widget", QStringLiteral("A"));
    ModalScript script;
    script.then(ModalScript::pressButton(QMessageBox::Yes));
    QTest::mouseClick(pressed, Qt::RightButton);
    QVERIFY(script.allAnswered());
    // A QPointer turns null when its object dies. Still set but hidden means the tile has left the
    // screen and awaits deletion; the flush below then destroys it.
    QVERIFY(pressed);
    QVERIFY(!pressed->isVisible());
    flushDeletions();
    QVERIFY(!pressed);
    QCOMPARE(rowNames("reqData_btns_widget"), QStringList({QStringLiteral("b")}));
}

void TestRequestPanels::failedDeleteKeepsTile()
{
    // With the file already gone, the confirmed deletion has nothing to remove and fails.
    QVERIFY(QFile::remove(config->filePath(QStringLiteral("ReqData_A.json"))));
    ModalScript script;
    script.then(ModalScript::pressButton(QMessageBox::Yes));
    QTest::mouseClick(tile("reqData_btns_widget", QStringLiteral("A")), Qt::RightButton);
    QVERIFY(script.allAnswered());
    flushDeletions();
    QCOMPARE(rowNames("reqData_btns_widget"),
             QStringList({QStringLiteral("A"), QStringLiteral("b")}));
    // This line is logged once the user confirms, even if the removal fails, so only the error
    // line after it tells the two outcomes apart.
    QVERIFY(consoleText().contains(QStringLiteral("删除请求数据：A")));
    QVERIFY(consoleText().contains(QStringLiteral("[Error] ")));
}

void TestRequestPanels::saveRefusals_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("content");
    QTest::addColumn<QString>("message");
    // An empty name and empty content share one message, and content of nothing but whitespace
    // counts as empty.
    const QString empty = QStringLiteral("保存请求失败，请求名或内容不能为空.");
    const QString separator = QStringLiteral("保存请求失败，请求名不能包含路径分隔符.");
    QTest::newRow("empty name") << ""
                                << "{}" << empty;
    QTest::newRow("blank content") << "x"
                                   << " \n\t\n"
                                   << empty;
    QTest::newRow("empty content") << "x"
                                   << "" << empty;
    QTest::newRow("slash") << "../x"
                           << "{}" << separator;
    QTest::newRow("backslash") << "a\\b"
                               << "{}" << separator;
    // The names ".." and "." hold no separator but are refused with the same message.
    QTest::newRow("dot dot") << ".."
                             << "{}" << separator;
    QTest::newRow("dot") << "."
                         << "{}" << separator;
    // The check uses contains(), so this needs to be only a part of the logged line. The raw
    // string keeps the quotes around the name readable.
    QTest::newRow("colon") << "a:b"
                           << "{}"
                           << R"(Request name "a:b" refused: a name must not hold)";
    QTest::newRow("question mark") << "a?"
                                   << "{}"
                                   << R"(Request name "a?" refused: a name must not hold)";
}

void TestRequestPanels::saveRefusals()
{
    QFETCH(QString, name);
    QFETCH(QString, content);
    QFETCH(QString, message);
    // Lists all regular files, not just ReqData_ ones, so a file written under an unexpected name
    // in this directory would show up too.
    const QStringList before = QDir(config->path()).entryList(QDir::Files);
    // save() also checks that the name dialog was answered, so even for empty content the refusal
    // comes after the name was asked for.
    save(name, content);
    QVERIFY(consoleText().contains(QStringLiteral("[Error] ") + message));
    QCOMPARE(QDir(config->path()).entryList(QDir::Files), before);
    QCOMPARE(rowNames("reqData_btns_widget"),
             QStringList({QStringLiteral("A"), QStringLiteral("b")}));
}

void TestRequestPanels::saveCancelledWritesNothing()
{
    raw()->setPlainText(QStringLiteral("{}"));
    ModalScript script;
    script.then(ModalScript::reject());
    window->findChild<QPushButton *>(QStringLiteral("btn_save_req"))->click();
    QVERIFY(script.allAnswered());
    // Cancelling is not an error, so nothing is logged.
    QVERIFY(consoleText().isEmpty());
    // The two ReqData files are those init() wrote.
    QCOMPARE(QDir(config->path()).entryList({QStringLiteral("ReqData_*")}).size(), 2);
}

// A already exists from init(), so both saves overwrite. The third text is one character shorter
// than the second, so a write that did not truncate would leave a stray brace at the end.
void TestRequestPanels::saveUnderExistingNameShowsOnce()
{
    save(QStringLiteral("A"), QStringLiteral("{\"second\": 2}"));
    save(QStringLiteral("A"), QStringLiteral("{\"third\": 3}"));
    QCOMPARE(rowNames("reqData_btns_widget"),
             QStringList({QStringLiteral("A"), QStringLiteral("b")}));
    QFile file(config->filePath(QStringLiteral("ReqData_A.json")));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("{\"third\": 3}"));
}

void TestRequestPanels::saveKeepsNameAndContentAsTyped()
{
    // Outer spaces, Chinese text and an emoji outside the 16-bit range must survive in the file
    // name; the content's blank lines and its unexpanded variable must survive in the file.
    const QString name = QStringLiteral(" 会员 查询 😀 ");
    const QString content = QStringLiteral("\n\n{\"x\": \"%INPUT_手机号%\"}\n\n");
    save(name, content);
    QVERIFY(rowNames("reqData_btns_widget").contains(name));
    QFile file(config->filePath(QStringLiteral("ReqData_%1.json").arg(name)));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(QString::fromUtf8(file.readAll()), content);

    // Emptied so that the text compared below can only come from the file.
    raw()->clear();
    QTest::mouseClick(tile("reqData_btns_widget", name), Qt::LeftButton);
    QCOMPARE(raw()->toPlainText(), content);
}

// OLD and OLDO are the session values set before the press, so a row expecting them says that the
// reply changed nothing. Only a non-empty string replaces an id.
void TestRequestPanels::reqPosKeepsMemberIds_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QString>("ybId");
    QTest::addColumn<QString>("ybOpenId");

    QTest::newRow("open id on top, id nested")
        << QByteArray(R"({"yb_open_id": "O1", "member": {"yb_id": "M1"}})") << "M1"
        << "O1";
    // Unlike yb_id, a nested yb_open_id is not picked up; it counts only at the top level.
    QTest::newRow("open id nested only")
        << QByteArray(R"({"member": {"yb_open_id": "O2"}})") << "OLD"
        << "OLDO";
    // "a" sorts before "yb_id", yet "top" wins: an object's own key is tried before its nested
    // objects.
    QTest::newRow("top level wins")
        << QByteArray(R"({"a": {"yb_id": "deep"}, "yb_id": "top"})") << "top"
        << "OLDO";
    // QJsonObject sorts its keys, so "a" is entered before "b" although it is written second, and
    // a.x gives "A" before "b" is reached.
    QTest::newRow("first in key order, depth first")
        << QByteArray(R"({"b": {"yb_id": "B"}, "a": {"x": {"yb_id": "A"}}})") << "A"
        << "OLDO";
    // The null in "a" does not end the search, which goes on to "b".
    QTest::newRow("null is not found")
        << QByteArray(R"({"a": {"yb_id": null}, "b": {"yb_id": "B"}})") << "B"
        << "OLDO";
    QTest::newRow("number") << QByteArray(R"({"yb_id": 42, "yb_open_id": 7})") << "OLD"
                            << "OLDO";
    QTest::newRow("object") << QByteArray(R"({"yb_id": {"v": "x"}})") << "OLD"
                            << "OLDO";
    QTest::newRow("empty") << QByteArray(R"({"yb_id": "", "yb_open_id": ""})") << "OLD"
                           << "OLDO";
    // Objects inside arrays are not searched.
    QTest::newRow("inside an array") << QByteArray(R"({"list": [{"yb_id": "L"}]})") << "OLD"
                                     << "OLDO";
    QTest::newRow("no answer") << QByteArray() << "OLD"
                               << "OLDO";
}

void TestRequestPanels::reqPosKeepsMemberIds()
{
    QFETCH(QByteArray, reply);
    QFETCH(QString, ybId);
    QFETCH(QString, ybOpenId);

    // Rewritten after the window was built; the request below carries this text, so the template
    // is read at the press.
    config->writeFile(QStringLiteral("ReqPOS_balance.json"), R"({"query": "%SESSION_yb_id%"})");
    FakeService service;
    // An empty reply in the table stands for a connection closed without an answer.
    if (reply.isEmpty())
        service.closeWithoutAnswer();
    else
        service.answer(reply);
    service.pointSettingsHere();
    Setting::session()->insert(QStringLiteral("yb_id"), QStringLiteral("OLD"));
    Setting::session()->insert(QStringLiteral("yb_open_id"), QStringLiteral("OLDO"));

    QTest::mouseClick(tile("reqPos_btns_widget", QStringLiteral("balance")), Qt::LeftButton);

    // The request holds the old id because variables are expanded before the reply updates the
    // session. The space after the colon is gone: the tile sends compact JSON.
    QCOMPARE(service.requests(), QList<QByteArray>({R"({"query":"OLD"})"}));
    QCOMPARE(Setting::session()->value(QStringLiteral("yb_id")).toString(), ybId);
    QCOMPARE(Setting::session()->value(QStringLiteral("yb_open_id")).toString(), ybOpenId);
}

void TestRequestPanels::reqPosRightPressDoesNothing()
{
    FakeService service;
    // This reply is ready so that a wrongly sent request would be served; the connection count
    // shows that none was made.
    service.answer(R"({"yb_id": "M1"})");
    service.pointSettingsHere();
    QTest::mouseClick(tile("reqPos_btns_widget", QStringLiteral("balance")), Qt::RightButton);
    QCOMPARE(service.connectionCount(), 0);
    QVERIFY(consoleText().isEmpty());
}

void TestRequestPanels::rawSendShowsBothDirections()
{
    FakeService service;
    // Neither JSON nor free of markup, so it must reach the console unchanged.
    service.answer("not json: <b>收到</b>\n");
    service.pointSettingsHere();
    Setting::session()->insert(QStringLiteral("trans_id"), QStringLiteral("T9"));
    raw()->setPlainText(
        QStringLiteral("/* typed */ {\"t\": \"%SESSION_trans_id%\",\n \"名\": \"值\"}"));

    window->findChild<QPushButton *>(QStringLiteral("btn_send_raw"))->click();

    // The comment is dropped and the variable becomes T9, but the line break and spacing stay,
    // unlike in a tile's request.
    const QString expanded = QStringLiteral("{\"t\": \"T9\",\n \"名\": \"值\"}");
    QCOMPARE(service.requests(), QList<QByteArray>({expanded.toUtf8()}));
    const QString console = consoleText();
    QVERIFY2(console.contains(QStringLiteral("Send Data: \n") + expanded), qPrintable(console));
    QVERIFY2(console.contains(QStringLiteral("Recv Data: \nnot json: <b>收到</b>\n")),
             qPrintable(console));
    // The editor keeps what was typed.
    QVERIFY(raw()->toPlainText().startsWith(QLatin1String("/* typed */")));
}

void TestRequestPanels::rawSendFailureLogsNoReply()
{
    RefusedPort refused;
    Setting::settings().insert(QStringLiteral("ip"), QStringLiteral("127.0.0.1"));
    Setting::settings().insert(QStringLiteral("port"), refused.port());
    // An empty editor is still sent, as the "Send Data" line shows; only saving refuses empty
    // content.
    raw()->clear();
    window->findChild<QPushButton *>(QStringLiteral("btn_send_raw"))->click();
    const QString console = consoleText();
    QVERIFY(console.contains(QStringLiteral("Send Data: \n")));
    QVERIFY(console.contains(QStringLiteral("[Error] Connect failed.")));
    QVERIFY(!console.contains(QStringLiteral("Recv Data")));
}

void TestRequestPanels::recordSaysWhatTheRequestCameFrom_data()
{
    QTest::addColumn<bool>("throughTile");
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("templateName");
    // A tile's template name is its file name without .json; text from the editor has a source but
    // no template.
    QTest::newRow("request tile") << true << QStringLiteral("ReqPOS_balance")
                                  << QStringLiteral("ReqPOS_balance");
    QTest::newRow("raw editor") << false << QStringLiteral("raw") << QString();
}

// The operator answers the prompt's dialog; the record names the template
// and holds the answer and the session values with their types.
void TestRequestPanels::recordSaysWhatTheRequestCameFrom()
{
    QFETCH(bool, throughTile);
    QFETCH(QString, source);
    QFETCH(QString, templateName);

    // The count variable stands outside quotes so that it expands to a JSON number, while the
    // other two expand inside strings.
    const QString text = QStringLiteral("{\"code\": \"%INPUT_code%\",\n \"id\": "
                                        "\"%SESSION_yb_id%\",\n \"n\": %SESSION_count%}");
    config->writeFile(QStringLiteral("ReqPOS_balance.json"), text.toUtf8());
    FakeService service;
    service.answer(R"({"statusCode": 100})");
    service.pointSettingsHere();
    Setting::session()->insert(QStringLiteral("yb_id"), QStringLiteral("M1"));
    Setting::session()->insert(QStringLiteral("count"), 3);
    QVector<ExchangeRecord> records;
    // Context object of the connection. Declared after records, it is destroyed first, which
    // disconnects the lambda before the vector it refers to is gone.
    QObject listener;
    connect(ExchangeEvents::instance(), &ExchangeEvents::exchangeFinished, &listener,
            [&records](const ExchangeRecord &record) { records << record; });

    QStringList seen;
    ModalScript script;
    script.then(ModalScript::inspect(&seen, ModalScript::acceptInput(QStringLiteral("42"))));
    if (throughTile) {
        QTest::mouseClick(tile("reqPos_btns_widget", QStringLiteral("balance")), Qt::LeftButton);
    } else {
        raw()->setPlainText(text);
        window->findChild<QPushButton *>(QStringLiteral("btn_send_raw"))->click();
    }
    QVERIFY2(script.allAnswered(), qPrintable(script.failures().join("; ")));
    // Exactly one dialog was seen, with the variable's name in both texts; the session variables
    // asked for nothing.
    QCOMPARE(seen, QStringList({QStringLiteral("请输入：code"), QStringLiteral("code")}));

    // Stops the test here if no record came, since first() needs a non-empty vector.
    QCOMPARE(records.size(), 1);
    const ExchangeRecord &record = records.first();
    QCOMPARE(record.source, source);
    QCOMPARE(record.templateName, templateName);
    QCOMPARE(record.inputs, QJsonObject({{QStringLiteral("code"), QStringLiteral("42")}}));
    QCOMPARE(record.session,
             QJsonObject(
                 {{QStringLiteral("yb_id"), QStringLiteral("M1")}, {QStringLiteral("count"), 3}}));
    // QJsonValue reports every number as a double, so this shows that count was not stored as
    // text.
    QVERIFY(record.session.value(QStringLiteral("count")).isDouble());
    // Parsed before comparing because the two routes format the text differently. toInt() gives 0
    // for a string, so 3 proves that n was sent as a number.
    const QJsonObject sent = JsonParser::parse(record.sent).object();
    QCOMPARE(sent.value(QStringLiteral("code")).toString(), QStringLiteral("42"));
    QCOMPARE(sent.value(QStringLiteral("n")).toInt(), 3);
}

// The class with Q_OBJECT is defined in a .cpp file, so its moc output has to be included below.
POS_TEST_MAIN(TestRequestPanels)
#include "tst_requestpanels.moc"

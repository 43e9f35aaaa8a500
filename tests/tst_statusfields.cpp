/*
 * Checks what the main window's status labels say about the settings directory, the service
 * address, the member and the latest exchange. Tests change state through the settings dialog, a
 * click answered by a fake service, a directly emitted exchange signal or a reload, and then read
 * the labels back. Window and labels are new for each test, but session and settings are
 * process-wide, so cleanup empties the one and switches the other back to the shared directory.
 * Dialog answers are queued before the action that opens the dialog.
 */
#include "dialogguard.h"
#include "exchangeevents.h"
#include "fakeservice.h"
#include "mainwindow.h"
#include "modalscript.h"
#include "reqdatabtn.h"
#include "statusfields.h"
#include "tempconfig.h"
#include "testmain.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLayout>
#include <QPushButton>

// Qt Test calls initTestCase once, but init and cleanup around each test function and each row of
// its _data table, so no row meets a window that another row has changed.
class TestStatusFields : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void exchangeTexts_data();
    void exchangeTexts();
    void showsTheServicesVerdict_data();
    void showsTheServicesVerdict();
    void showsWhereItIsAtStart();
    void showsTheMemberOfAQuery();
    void showsEveryExchange();
    void followsTheSettingsDialog();
    void failedApplyNamesBothDirectories_data();
    void failedApplyNamesBothDirectories();
    void failedReloadKeepsWhatWasRead_data();
    void failedReloadKeepsWhatWasRead();
    void longDirectoryIsElidedInTheMiddle();
    void homeIsShownAsTilde();

private:
    // Text of the named label in the current window. The result of the lookup is used unchecked,
    // so the name has to be that of an existing QLabel. A label that elides returns its shortened
    // text, which is why whole paths are compared through the tool tip.
    QString field(const char *name) const
    {
        return window->findChild<QLabel *>(QLatin1String(name))->text();
    }
    ReqDataBtn *reqPosTile() const;

    // Armed in init and disarmed in cleanup, where a non-empty result fails the test that let an
    // unplanned dialog open.
    DialogGuard noDialog;
    TempConfig config;
    MainWindow *window = nullptr;
};

void TestStatusFields::initTestCase()
{
    config.writeSettings({{QStringLiteral("ip"), QStringLiteral("127.0.0.1")},
                          {QStringLiteral("port"), 18765},
                          {QStringLiteral("NeedSocketHeader"), true}});
    config.writeFile(QStringLiteral("ReqPOS_查会员.json"), R"({"action": "member_query"})");
    config.use();
}

void TestStatusFields::init()
{
    noDialog.arm();
    window = new MainWindow;
    window->resize(1366, 700);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window));
}

void TestStatusFields::cleanup()
{
    delete window;
    window = nullptr;
    Setting::session()->clear();
    config.use();
    // Disarmed last, after the window is deleted and the settings are switched back, so that a
    // dialog raised by either step is still reported.
    const QString dialogs = noDialog.disarm();
    QVERIFY2(dialogs.isEmpty(), qPrintable(dialogs));
}

ReqDataBtn *TestStatusFields::reqPosTile() const
{
    // The first item of the layout is the tile for the single ReqPOS file that initTestCase
    // writes. qobject_cast gives null if that widget is of another class.
    return qobject_cast<ReqDataBtn *>(
        window->findChild<QLayout *>(QStringLiteral("reqPos_btns_widget"))->itemAt(0)->widget());
}

void TestStatusFields::exchangeTexts_data()
{
    QTest::addColumn<int>("outcome");
    QTest::addColumn<int>("verdict");
    QTest::addColumn<int>("statusCode"); // -1 for none
    // In microseconds. Below a second the text has whole milliseconds, from there on seconds with
    // one decimal: 12300 gives 12 ms and 1240000 gives 1.2 s.
    QTest::addColumn<qint64>("durationUs");
    QTest::addColumn<QString>("text");
    using Outcome = ExchangeRecord::Outcome;
    using Verdict = ExchangeRecord::Verdict;
    const auto ok = int(Outcome::Ok);
    const auto accepted = int(Verdict::Accepted);
    const auto none = int(Verdict::None);
    QTest::newRow("accepted") << ok << accepted << 100 << qint64(12300) << "成功 100 · 12 ms";
    QTest::newRow("accepted, under a millisecond")
        << ok << accepted << 100 << qint64(400) << "成功 100 · 0 ms";
    // 999400 us is 999.4 ms and rounds to 999 ms. The 999600 us of the next row round to 1000 ms,
    // so the unit has to be chosen after rounding, or the text would read 1000 ms.
    QTest::newRow("accepted, just under a second")
        << ok << accepted << 100 << qint64(999400) << "成功 100 · 999 ms";
    QTest::newRow("accepted, rounds to a second")
        << ok << accepted << 100 << qint64(999600) << "成功 100 · 1.0 s";
    // The outcome tells how the transport went, the verdict what the service said, so the rows
    // that have a verdict also have Ok. Without a code the text goes from the verdict straight to
    // the duration.
    QTest::newRow("refused 422") << ok << int(Verdict::Refused) << 422 << qint64(12000)
                                 << "服务拒绝 422 · 12 ms";
    QTest::newRow("refused without a code")
        << ok << int(Verdict::Refused) << -1 << qint64(12000) << "服务拒绝 · 12 ms";
    QTest::newRow("unreadable") << ok << int(Verdict::Unreadable) << -1 << qint64(12000)
                                << "无法解析的回复 · 12 ms";
    QTest::newRow("connect failed")
        << int(Outcome::ConnectFailed) << none << -1 << qint64(3000000) << "连接失败 · 3.0 s";
    QTest::newRow("write failed") << int(Outcome::WriteFailed) << none << -1 << qint64(30000000)
                                  << "发送失败 · 30.0 s";
    QTest::newRow("read failed") << int(Outcome::ReadFailed) << none << -1 << qint64(5000000)
                                 << "读取失败 · 5.0 s";
    QTest::newRow("cancelled") << int(Outcome::Cancelled) << none << -1 << qint64(1240000)
                               << "已取消 · 1.2 s";
    QTest::newRow("too large") << int(Outcome::TooLarge) << none << -1 << qint64(80000)
                               << "应答过大 · 80 ms";
}

void TestStatusFields::exchangeTexts()
{
    QFETCH(int, outcome);
    QFETCH(int, verdict);
    QFETCH(int, statusCode);
    QFETCH(qint64, durationUs);
    QFETCH(QString, text);
    ExchangeRecord record;
    record.outcome = ExchangeRecord::Outcome(outcome);
    record.verdict = ExchangeRecord::Verdict(verdict);
    // The table's -1 is not stored. The field keeps its default instead, which is how a record
    // says that it has no code.
    if (statusCode >= 0)
        record.statusCode = statusCode;
    record.durationUs = durationUs;
    QCOMPARE(StatusFields::exchangeText(record), text);
}

void TestStatusFields::showsTheServicesVerdict_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("failure");
    // The duration is measured and differs between runs, so the expected texts are patterns with
    // \d+ in its place, anchored at both ends to rule out extra text.
    QTest::newRow("100") << QByteArray(R"({"statusCode": 100})") << "^成功 100 · \\d+ ms$" << false;
    QTest::newRow("status_code 100")
        << QByteArray(R"({"status_code": 100})") << "^成功 100 · \\d+ ms$" << false;
    QTest::newRow("422") << QByteArray(R"({"statusCode": 422, "msg": "nothing is left to pay"})")
                         << "^服务拒绝 422 · \\d+ ms$" << true;
    QTest::newRow("no status code")
        << QByteArray(R"({"msg": "ok"})") << "^服务拒绝 · \\d+ ms$" << true;
    // A code has to be a JSON whole number. The string "100" and the 100.5 of the next row leave
    // the reply without a code, and that is a refusal.
    QTest::newRow("string \"100\"")
        << QByteArray(R"({"statusCode": "100"})") << "^服务拒绝 · \\d+ ms$" << true;
    QTest::newRow("float 100.5") << QByteArray(R"({"statusCode": 100.5})") << "^服务拒绝 · \\d+ ms$"
                                 << true;
    QTest::newRow("not JSON") << QByteArray("Bad Request") << "^无法解析的回复 · \\d+ ms$" << true;
}

// From a real exchange: the bar shows the record's verdict, the phases in its tool tip.
void TestStatusFields::showsTheServicesVerdict()
{
    QFETCH(QByteArray, reply);
    QFETCH(QString, text);
    QFETCH(bool, failure);
    FakeService service;
    service.answer(reply);
    service.pointSettingsHere();
    QTest::mouseClick(reqPosTile(), Qt::LeftButton);
    // No wait comes between the click and this check, so the exchange has to be finished by the
    // time mouseClick returns.
    QCOMPARE(service.connectionCount(), 1);
    auto *label = window->findChild<QLabel *>(QStringLiteral("label_exchange"));
    QVERIFY2(QRegularExpression(text).match(label->text()).hasMatch(), qPrintable(label->text()));
    QCOMPARE(label->styleSheet().contains(QStringLiteral("color")), failure);
    // MultilineOption lets ^ and $ match at line breaks, so the phases can be one line among
    // others in the tool tip. The decimal is optional for the later phases because longer times go
    // without it: 0.3 ms, but 11 ms.
    const QRegularExpression phases(
        QStringLiteral("^连接 \\d+\\.\\d ms，首字节 \\d+(\\.\\d)? ms，总计 \\d+(\\.\\d)? ms$"),
        QRegularExpression::MultilineOption);
    QVERIFY2(phases.match(label->toolTip()).hasMatch(), qPrintable(label->toolTip()));
    QVERIFY(label->toolTip().contains(QStringLiteral("收到 %1 字节").arg(reply.size())));
}

void TestStatusFields::showsWhereItIsAtStart()
{
    QCOMPARE(window->findChild<QLabel *>(QStringLiteral("label_config"))->toolTip(),
             QDir::toNativeSeparators(config.path()));
    QCOMPARE(field("label_configCaption") + field("label_config"),
             QStringLiteral("配置：") + QDir::toNativeSeparators(config.path()));
    QCOMPARE(field("label_service"), QStringLiteral("服务：127.0.0.1:18765（带包头）"));
    QCOMPARE(field("label_member"), QStringLiteral("会员：无"));
    QCOMPARE(field("label_exchange"), QString());
}

void TestStatusFields::showsTheMemberOfAQuery()
{
    FakeService service;
    service.answer(R"({"statusCode": 100, "member": {"yb_id": "YB10001"}})");
    service.pointSettingsHere();
    QTest::mouseClick(reqPosTile(), Qt::LeftButton);
    QCOMPARE(service.connectionCount(), 1);
    QCOMPARE(field("label_member"), QStringLiteral("会员：YB10001"));

    window->findChild<QPushButton *>(QStringLiteral("btn_reset"))->click();
    QCOMPARE(field("label_member"), QStringLiteral("会员：无"));
}

void TestStatusFields::showsEveryExchange()
{
    ExchangeRecord failed;
    failed.host = QStringLiteral("127.0.0.1");
    failed.port = 18765;
    failed.outcome = ExchangeRecord::Outcome::ConnectFailed;
    failed.durationUs = 3000000;
    failed.error = QStringLiteral("Connect failed.");
    // Emitted by hand on the shared instance, so there is no socket and the times are exact. The
    // label is read without processing events, so it has to be updated within the emit.
    emit ExchangeEvents::instance()->exchangeFinished(failed);
    auto *label = window->findChild<QLabel *>(QStringLiteral("label_exchange"));
    QCOMPARE(label->text(), QStringLiteral("连接失败 · 3.0 s"));
    QVERIFY(label->toolTip().contains(QStringLiteral("127.0.0.1:18765")));
    // connectUs and firstByteUs were left unset, and an unset phase reads 未到 and not 0 ms.
    QVERIFY(label->toolTip().contains(QStringLiteral("连接 未到，首字节 未到，总计 3.0 s")));
    QVERIFY(label->toolTip().contains(QStringLiteral("Connect failed.")));
    QVERIFY(!label->styleSheet().isEmpty());

    ExchangeRecord refused;
    refused.outcome = ExchangeRecord::Outcome::Ok;
    refused.verdict = ExchangeRecord::Verdict::Refused;
    refused.statusCode = 422;
    refused.connectUs = 300;
    refused.firstByteUs = 11200;
    refused.durationUs = 12000;
    emit ExchangeEvents::instance()->exchangeFinished(refused);
    QCOMPARE(label->text(), QStringLiteral("服务拒绝 422 · 12 ms"));
    QVERIFY(label->toolTip().contains(QStringLiteral("连接 0.3 ms，首字节 11 ms，总计 12 ms")));
    QVERIFY(!label->styleSheet().isEmpty());

    ExchangeRecord ok;
    ok.outcome = ExchangeRecord::Outcome::Ok;
    ok.verdict = ExchangeRecord::Verdict::Accepted;
    ok.statusCode = 100;
    ok.durationUs = 12000;
    ok.sent = "{}";
    emit ExchangeEvents::instance()->exchangeFinished(ok);
    QCOMPARE(label->text(), QStringLiteral("成功 100 · 12 ms"));
    // Nothing of the earlier failures may linger: the error text leaves the tool tip and the
    // colour leaves the label.
    QVERIFY(!label->toolTip().contains(QStringLiteral("Connect failed.")));
    QVERIFY(label->styleSheet().isEmpty());
}

void TestStatusFields::followsTheSettingsDialog()
{
    TempConfig other;
    other.writeSettings(
        {{QStringLiteral("ip"), QStringLiteral("10.0.0.7")}, {QStringLiteral("port"), 9000}});
    ModalScript script;
    // Queued before trigger(), which does not return while the modal dialog is open. The script
    // chooses the directory and saves from inside that call.
    script.then([&](QWidget *dialog) {
        dialog->findChild<QComboBox *>(QStringLiteral("comboBox_settingDir"))
            ->setCurrentText(other.path());
        dialog->findChild<QPushButton *>(QStringLiteral("btn_save"))->click();
    });
    window->findChild<QAction *>(QStringLiteral("action_setting"))->trigger();
    QVERIFY(script.allAnswered());
    QCOMPARE(window->findChild<QLabel *>(QStringLiteral("label_config"))->toolTip(),
             QDir::toNativeSeparators(other.path()));
    QCOMPARE(field("label_service"), QStringLiteral("服务：10.0.0.7:9000（无包头）"));

    // A directory without an address says so rather than showing port 0.
    TempConfig empty;
    empty.writeSettings({});
    empty.use();
    QCOMPARE(field("label_service"), QStringLiteral("服务：未设置"));
}

void TestStatusFields::failedApplyNamesBothDirectories_data()
{
    // QByteArray() is null and means that no file is written, while QByteArray("") is empty but
    // not null and gives an empty file. The causes differ: the first cannot be read, the second
    // fails to parse at offset 0.
    QTest::addColumn<QByteArray>("content"); // null: no settings.json
    QTest::addColumn<bool>("asDirectory");
    QTest::addColumn<QString>("cause");
    QTest::newRow("missing") << QByteArray() << false << "settings.json 无法读取";
    QTest::newRow("unreadable") << QByteArray() << true << "settings.json 无法读取";
    QTest::newRow("empty") << QByteArray("") << false
                           << "settings.json 在偏移 0 处无法解析：illegal value";
    // The content is 29 bytes long with its closing brace at index 28, so the parser reports
    // offset 29, just past the brace.
    QTest::newRow("not JSON")
        << QByteArray("{\"ip\": \"10.0.0.9\",\n \"port\": }") << false
        << "settings.json 在偏移 29 处无法解析：object is missing after a comma";
}

// The settings in force stay the old directory's, and the bar says so.
void TestStatusFields::failedApplyNamesBothDirectories()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, asDirectory);
    QFETCH(QString, cause);
    // Wide enough for both directories and the parser's message.
    window->resize(2400, 700);
    // The new width reaches the labels through events, and it decides how much of the text is
    // elided.
    QCoreApplication::processEvents();
    TempConfig other;
    // A directory called settings.json exists but cannot be opened as a file, which gives an
    // unreadable file without changing permissions.
    if (asDirectory)
        QVERIFY(QDir(other.path()).mkdir(QStringLiteral("settings.json")));
    else if (!content.isNull())
        QVERIFY(other.writeFile(QStringLiteral("settings.json"), content));
    const QJsonObject before = Setting::settings();
    ModalScript script;
    script.then([&](QWidget *dialog) {
        dialog->findChild<QComboBox *>(QStringLiteral("comboBox_settingDir"))
            ->setCurrentText(other.path());
        dialog->findChild<QPushButton *>(QStringLiteral("btn_save"))->click();
    });
    window->findChild<QAction *>(QStringLiteral("action_setting"))->trigger();
    QVERIFY(script.allAnswered());

    // Chosen directory and settings in force part ways here: settingDir() names the new directory
    // while settings() and the service address are still the old one's.
    QCOMPARE(Setting::settingDir(), other.path());
    QCOMPARE(Setting::settings(), before);
    QCOMPARE(field("label_service"), QStringLiteral("服务：127.0.0.1:18765（带包头）"));
    auto *label = window->findChild<QLabel *>(QStringLiteral("label_config"));
    const QString problem = QStringLiteral("（%1，仍用 %2 的设置）")
                                .arg(cause, QDir::toNativeSeparators(config.path()));
    QVERIFY2(label->text().endsWith(problem), qPrintable(label->text()));
    QVERIFY(label->text().startsWith(QDir::toNativeSeparators(other.path()).left(4)));
    QCOMPARE(label->toolTip(),
             QStringLiteral("%1\n%2\n在用的设置：%3")
                 .arg(QDir::toNativeSeparators(other.path()), Setting::loadError(),
                      QDir::toNativeSeparators(config.path())));
    QVERIFY(Setting::loadError().contains(other.path()));
    QVERIFY(!label->styleSheet().isEmpty());

    // One successful load has to clear the whole report: message, extra tool tip lines and colour.
    config.use();
    QCOMPARE(label->text(), QDir::toNativeSeparators(config.path()));
    QCOMPARE(label->toolTip(), QDir::toNativeSeparators(config.path()));
    QVERIFY(label->styleSheet().isEmpty());
}

void TestStatusFields::failedReloadKeepsWhatWasRead_data()
{
    QTest::addColumn<bool>("removeDirectory");
    QTest::newRow("file broken") << false;
    QTest::newRow("directory removed") << true;
}

// The directory in use goes bad under the register: what it gave before stays.
void TestStatusFields::failedReloadKeepsWhatWasRead()
{
    QFETCH(bool, removeDirectory);
    window->resize(2400, 700);
    QCoreApplication::processEvents();
    QString path;
    {
        // The inner block decides when the directory goes: it is removed together with the
        // TempConfig at the closing brace, and path keeps its name for the checks after that.
        TempConfig going;
        path = going.path();
        QVERIFY(going.writeSettings(
            {{QStringLiteral("ip"), QStringLiteral("10.0.0.8")}, {QStringLiteral("port"), 9100}}));
        going.use();
        QCOMPARE(field("label_service"), QStringLiteral("服务：10.0.0.8:9100（无包头）"));
        if (!removeDirectory) {
            QVERIFY(going.writeFile(QStringLiteral("settings.json"), "{"));
            QVERIFY(!Setting::loadSettings());
            // The broken directory is also the one whose settings are in use, so the text names no
            // second path, unlike the text after a failed switch.
            QCOMPARE(field("label_config"),
                     QStringLiteral("%1（settings.json 在偏移 1 处无法解析：unterminated object，"
                                    "仍用此前读到的设置）")
                         .arg(QDir::toNativeSeparators(path)));
        }
    }
    // This load has to come after the block, when the directory is gone. The cause is then an
    // unreadable file and not a parse error.
    if (removeDirectory) {
        QVERIFY(!Setting::loadSettings());
        QCOMPARE(field("label_config"),
                 QStringLiteral("%1（settings.json 无法读取，仍用此前读到的设置）")
                     .arg(QDir::toNativeSeparators(path)));
    }
    QCOMPARE(Setting::settingDir(), path);
    QCOMPARE(field("label_service"), QStringLiteral("服务：10.0.0.8:9100（无包头）"));
}

void TestStatusFields::longDirectoryIsElidedInTheMiddle()
{
    window->resize(800, 600);
    QCoreApplication::processEvents();
    QDir deep(config.path());
    // Twelve characters taken six times make 72, or 216 bytes in UTF-8. That is too long for the
    // field at this width, yet below the 255 bytes that common file systems allow for one name.
    const QString name = QStringLiteral("一个很长的配置文件夹名字").repeated(6);
    QVERIFY(deep.mkpath(name + QStringLiteral("/末尾")));
    const QString settingsFile = deep.filePath(name + QStringLiteral("/末尾/settings.json"));
    QFile file(settingsFile);
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write("{}") == 2);
    file.close();
    Setting::useSettingDir(deep.filePath(name + QStringLiteral("/末尾")));
    Setting::loadSettings();
    QString shown = field("label_config");
    QVERIFY2(shown.contains(QChar(0x2026)), qPrintable(shown));
    QVERIFY(shown.startsWith(QDir::toNativeSeparators(config.path()).left(4)));
    QVERIFY(shown.endsWith(QStringLiteral("末尾")));
    QCOMPARE(window->findChild<QLabel *>(QStringLiteral("label_config"))->toolTip(),
             QDir::toNativeSeparators(deep.filePath(name + QStringLiteral("/末尾"))));

    // What went wrong follows the directory's end, and gives way once the
    // directory is down to half the field.
    QVERIFY(file.remove());
    Setting::loadSettings();
    shown = field("label_config");
    QVERIFY(shown.startsWith(QDir::toNativeSeparators(config.path()).left(4)));
    // At this width the message may be cut as well, so only its beginning is checked. At 1500 it
    // has to be complete, although the directory is still elided.
    QVERIFY2(shown.contains(QStringLiteral("末尾（settings.json")), qPrintable(shown));
    window->resize(1500, 600);
    QCoreApplication::processEvents();
    shown = field("label_config");
    QVERIFY2(shown.contains(QChar(0x2026)), qPrintable(shown));
    QVERIFY2(shown.endsWith(QStringLiteral("末尾（settings.json 无法读取，仍用此前读到的设置）")),
             qPrintable(shown));
}

void TestStatusFields::homeIsShownAsTilde()
{
#ifdef Q_OS_WIN
    QSKIP("Windows paths are shown whole");
#endif
    const QString dir = QDir::home().filePath(QStringLiteral("店铺/demo"));
    QVERIFY(QDir().mkpath(dir));
    // Home gets a settings.json of its own because the last part of the test uses home itself as
    // the directory.
    for (const QString &withSettings : {dir, QDir::homePath()}) {
        QFile file(QDir(withSettings).filePath(QStringLiteral("settings.json")));
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write("{}") == 2);
    }
    Setting::useSettingDir(dir);
    Setting::loadSettings();
    QCOMPARE(field("label_config"), QStringLiteral("~/店铺/demo"));
    QCOMPARE(window->findChild<QLabel *>(QStringLiteral("label_config"))->toolTip(), dir);
    Setting::useSettingDir(QDir::homePath());
    Setting::loadSettings();
    QCOMPARE(field("label_config"), QStringLiteral("~"));
}

// The moc include after this line is needed because the Q_OBJECT class is defined in this .cpp and
// not in a header.
POS_TEST_MAIN(TestStatusFields)
#include "tst_statusfields.moc"

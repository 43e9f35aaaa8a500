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

class TestStatusFields : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void exchangeTexts_data();
    void exchangeTexts();
    void showsWhereItIsAtStart();
    void showsTheMemberOfAQuery();
    void showsEveryExchange();
    void followsTheSettingsDialog();
    void longDirectoryIsElidedInTheMiddle();
    void homeIsShownAsTilde();

private:
    QString field(const char *name) const
    {
        return window->findChild<QLabel *>(QLatin1String(name))->text();
    }
    ReqDataBtn *reqPosTile() const;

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
    const QString dialogs = noDialog.disarm();
    QVERIFY2(dialogs.isEmpty(), qPrintable(dialogs));
}

ReqDataBtn *TestStatusFields::reqPosTile() const
{
    return qobject_cast<ReqDataBtn *>(
        window->findChild<QLayout *>(QStringLiteral("reqPos_btns_widget"))->itemAt(0)->widget());
}

void TestStatusFields::exchangeTexts_data()
{
    QTest::addColumn<int>("outcome");
    QTest::addColumn<qint64>("durationUs");
    QTest::addColumn<QString>("text");
    using Outcome = ExchangeRecord::Outcome;
    QTest::newRow("ok") << int(Outcome::Ok) << qint64(12300) << "成功 12 ms";
    QTest::newRow("ok, under a millisecond") << int(Outcome::Ok) << qint64(400) << "成功 0 ms";
    QTest::newRow("ok, just under a second") << int(Outcome::Ok) << qint64(999400) << "成功 999 ms";
    QTest::newRow("ok, rounds to a second") << int(Outcome::Ok) << qint64(999600) << "成功 1.0 s";
    QTest::newRow("connect failed")
        << int(Outcome::ConnectFailed) << qint64(3000000) << "连接失败 3.0 s";
    QTest::newRow("write failed") << int(Outcome::WriteFailed) << qint64(30000000)
                                  << "发送失败 30.0 s";
    QTest::newRow("read failed") << int(Outcome::ReadFailed) << qint64(5000000) << "读取失败 5.0 s";
    QTest::newRow("cancelled") << int(Outcome::Cancelled) << qint64(1240000) << "已取消 1.2 s";
    QTest::newRow("too large") << int(Outcome::TooLarge) << qint64(80000) << "应答过大";
}

void TestStatusFields::exchangeTexts()
{
    QFETCH(int, outcome);
    QFETCH(qint64, durationUs);
    QFETCH(QString, text);
    ExchangeRecord record;
    record.outcome = ExchangeRecord::Outcome(outcome);
    record.durationUs = durationUs;
    QCOMPARE(StatusFields::exchangeText(record), text);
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
    emit ExchangeEvents::instance()->exchangeFinished(failed);
    auto *label = window->findChild<QLabel *>(QStringLiteral("label_exchange"));
    QCOMPARE(label->text(), QStringLiteral("连接失败 3.0 s"));
    QVERIFY(label->toolTip().contains(QStringLiteral("127.0.0.1:18765")));
    QVERIFY(label->toolTip().contains(QStringLiteral("Connect failed.")));

    ExchangeRecord ok;
    ok.outcome = ExchangeRecord::Outcome::Ok;
    ok.durationUs = 12000;
    ok.sent = "{}";
    emit ExchangeEvents::instance()->exchangeFinished(ok);
    QCOMPARE(label->text(), QStringLiteral("成功 12 ms"));
    QVERIFY(!label->toolTip().contains(QStringLiteral("Connect failed.")));
}

void TestStatusFields::followsTheSettingsDialog()
{
    TempConfig other;
    other.writeSettings(
        {{QStringLiteral("ip"), QStringLiteral("10.0.0.7")}, {QStringLiteral("port"), 9000}});
    ModalScript script;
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

void TestStatusFields::longDirectoryIsElidedInTheMiddle()
{
    window->resize(800, 600);
    QCoreApplication::processEvents();
    QDir deep(config.path());
    const QString name = QStringLiteral("一个很长的配置文件夹名字").repeated(6);
    QVERIFY(deep.mkpath(name + QStringLiteral("/末尾")));
    Setting::useSettingDir(deep.filePath(name + QStringLiteral("/末尾")));
    Setting::loadSettings();
    const QString shown = field("label_config");
    QVERIFY2(shown.contains(QChar(0x2026)), qPrintable(shown));
    QVERIFY(shown.startsWith(QDir::toNativeSeparators(config.path()).left(4)));
    QVERIFY(shown.endsWith(QStringLiteral("末尾")));
    QCOMPARE(window->findChild<QLabel *>(QStringLiteral("label_config"))->toolTip(),
             QDir::toNativeSeparators(deep.filePath(name + QStringLiteral("/末尾"))));
}

void TestStatusFields::homeIsShownAsTilde()
{
#ifdef Q_OS_WIN
    QSKIP("Windows paths are shown whole");
#endif
    const QString dir = QDir::home().filePath(QStringLiteral("店铺/demo"));
    QVERIFY(QDir().mkpath(dir));
    Setting::useSettingDir(dir);
    Setting::loadSettings();
    QCOMPARE(field("label_config"), QStringLiteral("~/店铺/demo"));
    QCOMPARE(window->findChild<QLabel *>(QStringLiteral("label_config"))->toolTip(), dir);
    Setting::useSettingDir(QDir::homePath());
    Setting::loadSettings();
    QCOMPARE(field("label_config"), QStringLiteral("~"));
}

POS_TEST_MAIN(TestStatusFields)
#include "tst_statusfields.moc"

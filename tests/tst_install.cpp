#include "setting.h"
#include "testmain.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>

namespace {

const int WaitMs = 30000;
const QString AppId = QStringLiteral("example.tessark.LumoraTestPOS");

QByteArray contentOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QMap<QString, QByteArray> filesIn(const QString &root)
{
    QMap<QString, QByteArray> files;
    QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        files.insert(QDir(root).relativeFilePath(path), contentOf(path));
    }
    return files;
}

// The value of a key in the [Desktop Entry] group.
QString desktopValue(const QByteArray &entry, const QString &key)
{
    const QRegularExpression line(QStringLiteral("^%1=(.*)$").arg(key),
                                  QRegularExpression::MultilineOption);
    return line.match(QString::fromUtf8(entry)).captured(1).trimmed();
}

} // namespace

// Installs this build into a temporary DESTDIR and runs the installed
// programs from there, as a tester who installed the package would.
class TestInstall : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void filesInPlace_data();
    void filesInPlace();
    void manualPagesInPlace();
    void exampleInstalledWhole();
    void desktopEntryNamesInstalledFiles();
    void installedServiceAnswers();
    void installedRegisterStartsOnCopyOfExample();

private:
    QString installed(const QString &relative) const { return m_prefix + '/' + relative; }
    QString program(const QString &name) const;

    QTemporaryDir m_destDir;
    QString m_prefix;
    QProcess m_service;
};

void TestInstall::initTestCase()
{
    QVERIFY(m_destDir.isValid());
    // A prefix unlike the configured one: the installed tree must not care.
    const QString prefix = QStringLiteral("/opt/lumora-install-test");
    QProcess install;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DESTDIR"), m_destDir.path());
    install.setProcessEnvironment(environment);
    install.setProcessChannelMode(QProcess::MergedChannels);
    install.start(QStringLiteral(POS_CMAKE),
                  {QStringLiteral("--install"), QStringLiteral(POS_BUILD_DIR),
                   QStringLiteral("--prefix"), prefix, QStringLiteral("--config"),
                   QStringLiteral(POS_CONFIG)});
    QVERIFY(install.waitForFinished(WaitMs));
    QVERIFY2(install.exitStatus() == QProcess::NormalExit && install.exitCode() == 0,
             install.readAll().constData());
    m_prefix = m_destDir.path() + prefix;
}

void TestInstall::cleanupTestCase()
{
    m_service.kill();
    m_service.waitForFinished(WaitMs);
}

QString TestInstall::program(const QString &name) const
{
#ifdef Q_OS_WIN
    return installed(QStringLiteral(POS_INSTALL_BINDIR "/%1.exe").arg(name));
#else
    return installed(QStringLiteral(POS_INSTALL_BINDIR "/%1").arg(name));
#endif
}

void TestInstall::filesInPlace_data()
{
    QTest::addColumn<QString>("path");
    const QString data = QStringLiteral(POS_INSTALL_DATADIR);
    QTest::newRow("desktop entry") << data + "/applications/" + AppId + ".desktop";
    QTest::newRow("icon") << data + "/icons/hicolor/scalable/apps/lumora-pos.svg";
    QTest::newRow("metainfo") << data + "/metainfo/" + AppId + ".metainfo.xml";
    QTest::newRow("copyright") << data + "/doc/lumora-test-pos/copyright";
}

void TestInstall::filesInPlace()
{
    QFETCH(QString, path);
    QVERIFY2(QFileInfo(installed(path)).isFile(), qPrintable(path));
    QVERIFY(QFileInfo(installed(path)).size() > 0);
}

void TestInstall::manualPagesInPlace()
{
    // Compressed where the build found gzip, plain otherwise.
    const QDir manDir(installed(QStringLiteral(POS_INSTALL_MANDIR "/man1")));
    QStringList pages = manDir.entryList(QDir::Files);
    pages.replaceInStrings(QRegularExpression(QStringLiteral("\\.gz$")), QString());
    QCOMPARE(
        pages,
        QStringList({QStringLiteral("lumora-demo-service.1"), QStringLiteral("lumora-pos.1")}));
}

void TestInstall::exampleInstalledWhole()
{
    QCOMPARE(filesIn(installed(QStringLiteral(POS_INSTALL_DATADIR "/lumora-pos/examples/demo"))),
             filesIn(QStringLiteral(POS_EXAMPLE_DIR)));
}

void TestInstall::desktopEntryNamesInstalledFiles()
{
    const QByteArray entry = contentOf(
        installed(QStringLiteral(POS_INSTALL_DATADIR "/applications/") + AppId + ".desktop"));
    QCOMPARE(desktopValue(entry, QStringLiteral("Name")), QStringLiteral("Lumora测试POS"));
    QCOMPARE(desktopValue(entry, QStringLiteral("Categories")),
             QStringLiteral("Development;Network;"));
    QVERIFY(!desktopValue(entry, QStringLiteral("GenericName")).isEmpty());
    const QString exec = desktopValue(entry, QStringLiteral("Exec"));
    QVERIFY2(QFileInfo(program(exec)).isExecutable(), qPrintable(exec));
    const QString icon = desktopValue(entry, QStringLiteral("Icon"));
    QVERIFY2(
        QFileInfo::exists(installed(
            QStringLiteral(POS_INSTALL_DATADIR "/icons/hicolor/scalable/apps/%1.svg").arg(icon))),
        qPrintable(icon));
}

void TestInstall::installedServiceAnswers()
{
    m_service.start(program(QStringLiteral("lumora-demo-service")),
                    {QStringLiteral("--port"), QStringLiteral("0")});
    QVERIFY(m_service.waitForStarted(WaitMs));
    QElapsedTimer timer;
    timer.start();
    while (!m_service.canReadLine() && !timer.hasExpired(WaitMs)
           && m_service.state() == QProcess::Running)
        m_service.waitForReadyRead(100);
    const QRegularExpressionMatch listening
        = QRegularExpression(QStringLiteral("listening on 127\\.0\\.0\\.1:(\\d+)"))
              .match(QString::fromUtf8(m_service.readLine()));
    QVERIFY(listening.hasMatch());

    Setting::settings() = {{QStringLiteral("ip"), QStringLiteral("127.0.0.1")},
                           {QStringLiteral("port"), listening.captured(1).toInt()},
                           {QStringLiteral("NeedSocketHeader"), true},
                           {QStringLiteral("WaitReadTime"), 10}};
    QJsonObject reply;
    QVERIFY(Setting::sendJson({{QStringLiteral("action"), QStringLiteral("member_query")},
                               {QStringLiteral("mobile"), QStringLiteral("13800000001")}},
                              reply));
    QCOMPARE(reply.value(QStringLiteral("statusCode")).toInt(), 100);
    QCOMPARE(reply.value(QStringLiteral("member")).toObject().value(QStringLiteral("name")),
             QStringLiteral("张三"));
}

// An offscreen start that has made its copy and keeps running has built and
// shown its window: the copy is made while the window is constructed.
void TestInstall::installedRegisterStartsOnCopyOfExample()
{
    QTemporaryDir home;
    QVERIFY(home.isValid());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), home.path());
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.remove(QStringLiteral("QT_QPA_PLATFORMTHEME"));
    QProcess registerProcess;
    registerProcess.setProcessEnvironment(environment);
    registerProcess.start(program(QStringLiteral("lumora-pos")), QStringList());
    QVERIFY(registerProcess.waitForStarted(WaitMs));

    const QString copy = home.filePath(QStringLiteral("data/Tessark/VUZadeREV/examples/demo"));
    const QString store = home.filePath(QStringLiteral("config/Tessark/VUZadeREV.conf"));
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(store), WaitMs);
    QTest::qWait(500);
    const QProcess::ProcessState state = registerProcess.state();
    registerProcess.kill();
    registerProcess.waitForFinished(WaitMs);

    QCOMPARE(state, QProcess::Running);
    QCOMPARE(filesIn(copy),
             filesIn(installed(QStringLiteral(POS_INSTALL_DATADIR "/lumora-pos/examples/demo"))));
    QCOMPARE(
        QSettings(store, QSettings::IniFormat).value(QStringLiteral("FilePaths")).toStringList(),
        QStringList {copy});
}

POS_TEST_MAIN(TestInstall)
#include "tst_install.moc"

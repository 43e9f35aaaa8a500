/*
 * Runs `cmake --install` on the build with DESTDIR set to a temporary directory and then tests the
 * resulting tree from outside, through its files and its programs. initTestCase has to succeed
 * first: it sets m_prefix, from which installed() and program() build their paths, and starts the
 * installed demo service, whose port goes to m_port. The static checks read files under that
 * prefix, while the service and scenario tests talk to that one running process. Tests that start
 * the register give it a home of its own, so its settings and data land in a temporary directory.
 * The rebuild test stands apart: it runs the seeding script on two temporary directories and does
 * not touch the installed tree.
 */
#include "jsonparser.h"
#include "setting.h"
#include "tempconfig.h"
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

// Milliseconds, applied to each wait on its own and not to a test as a whole.
const int WaitMs = 30000;
const QString AppId = QStringLiteral("example.tessark.LumoraTestPOS");

// A file that cannot be opened reads as empty, so a comparison with non-empty text fails on a
// missing file too.
QByteArray contentOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The keys are paths relative to root, so two trees in different places compare equal when they
// hold the same files with the same bytes. Directories are not entries themselves: an empty one
// leaves no trace, and a root that does not exist gives an empty map.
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
    // MultilineOption lets ^ and $ match at each line instead of at the ends of the text. The
    // first matching line wins, so with "Exec=a" and a later "Exec=b" the result is "a". Without a
    // match captured(1) is a null string, and callers see an empty value.
    const QRegularExpression line(QStringLiteral("^%1=(.*)$").arg(key),
                                  QRegularExpression::MultilineOption);
    return line.match(QString::fromUtf8(entry)).captured(1).trimmed();
}

// The environment of a user whose home is home and who has no display.
QProcessEnvironment userEnvironment(const QTemporaryDir &home)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // These replace the tester's own values in the copied environment. Where Qt follows the XDG
    // variables, settings then go below config and data below data in the temporary home, which is
    // where the register tests look for them.
    environment.insert(QStringLiteral("HOME"), home.path());
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // Inherited from a desktop session, this variable would ask Qt to load that desktop's theme
    // plugin in the offscreen process.
    environment.remove(QStringLiteral("QT_QPA_PLATFORMTHEME"));
    return environment;
}

} // namespace

namespace {

// Existing content is truncated, so the function also serves to overwrite. The QFile is destroyed
// on return, which flushes and closes it before a following seedExample reads the file from
// another process.
bool writeFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

// Seeds target from source as a build of lumora-pos does; the output goes to output.
bool seedExample(const QString &source, const QString &target, QByteArray *output)
{
    // In CMake's script mode the -D definitions have to stand before -P, or the script does not
    // see them.
    QProcess seed;
    seed.setProcessChannelMode(QProcess::MergedChannels);
    seed.start(QStringLiteral(POS_CMAKE),
               {QStringLiteral("-DSOURCE=") + source, QStringLiteral("-DTARGET=") + target,
                QStringLiteral("-P"), QStringLiteral(POS_SEED_SCRIPT)});
    // The exit status and code mean something only once the process has finished, hence this
    // order. The output is handed over on failure as well, and it holds stderr too because the
    // channels are merged.
    const bool done = seed.waitForFinished(WaitMs) && seed.exitStatus() == QProcess::NormalExit
        && seed.exitCode() == 0;
    *output = seed.readAll();
    return done;
}

} // namespace

// Installs this build into a temporary DESTDIR and runs the installed
// programs from there, as a tester who installed the package would.
class TestInstall : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this before the test functions and runs none of them if it fails, so they may
    // rely on m_prefix and m_port being set.
    void initTestCase();
    void cleanupTestCase();

    void programsInPlace_data();
    void programsInPlace();
    void filesInPlace_data();
    void filesInPlace();
    void manualPagesInPlace();
    void exampleInstalledWhole();
    void desktopEntryNamesInstalledFiles();
    void installedServiceAnswers();
    void installedRunnerPassesExampleScenario();
    void installedRegisterPrintsVersion();
    void installedRegisterStartsOnCopyOfExample();
    void rebuildKeepsEditsToTheExample();

private:
    // Expects a path without a leading slash, and is meaningful only after initTestCase has set
    // m_prefix.
    QString installed(const QString &relative) const { return m_prefix + '/' + relative; }
    QString program(const QString &name) const;
    bool startService();

    // Removed with its contents on destruction. Members are destroyed in reverse order, so
    // m_service, declared further down, is gone before the directory its program was started from.
    QTemporaryDir m_destDir;
    // DESTDIR followed by the install prefix; empty until the installation has succeeded.
    QString m_prefix;
    QProcess m_service;
    // Stays 0 until startService has read the port from the service's output.
    int m_port = 0;
};

void TestInstall::initTestCase()
{
    QVERIFY(m_destDir.isValid());
    // A prefix unlike the configured one: the installed tree must not care.
    const QString prefix = QStringLiteral("/opt/lumora-install-test");
    QProcess install;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // CMake puts DESTDIR in front of the prefix when it writes files, so the real /opt is left
    // alone.
    environment.insert(QStringLiteral("DESTDIR"), m_destDir.path());
    install.setProcessEnvironment(environment);
    install.setProcessChannelMode(QProcess::MergedChannels);
    // The --config argument matters to multi-configuration generators, whose build tree can hold
    // several builds side by side.
    install.start(QStringLiteral(POS_CMAKE),
                  {QStringLiteral("--install"), QStringLiteral(POS_BUILD_DIR),
                   QStringLiteral("--prefix"), prefix, QStringLiteral("--config"),
                   QStringLiteral(POS_CONFIG)});
    QVERIFY(install.waitForFinished(WaitMs));
    QVERIFY2(install.exitStatus() == QProcess::NormalExit && install.exitCode() == 0,
             install.readAll().constData());
    // With a DESTDIR of /tmp/x the tree lies in /tmp/x/opt/lumora-install-test.
    m_prefix = m_destDir.path() + prefix;
    QVERIFY2(startService(), "the installed demo service does not listen");
}

void TestInstall::cleanupTestCase()
{
    // The wait lets QProcess collect the killed child; destroying it while the child still runs
    // would make Qt print a warning.
    m_service.kill();
    m_service.waitForFinished(WaitMs);
}

// Takes the bare name without a suffix, as it also stands in the Exec line of the desktop entry.
QString TestInstall::program(const QString &name) const
{
#ifdef Q_OS_WIN
    return installed(QStringLiteral(POS_INSTALL_BINDIR "/%1.exe").arg(name));
#else
    return installed(QStringLiteral(POS_INSTALL_BINDIR "/%1").arg(name));
#endif
}

bool TestInstall::startService()
{
    // Port 0 lets the system choose a free port, so the test does not collide with another service
    // on the machine. The port chosen is known only from the line the service prints.
    m_service.start(program(QStringLiteral("lumora-demo-service")),
                    {QStringLiteral("--port"), QStringLiteral("0")});
    if (!m_service.waitForStarted(WaitMs))
        return false;
    QElapsedTimer timer;
    timer.start();
    // Waits for a whole line, since a single readyRead may bring just part of one. The slices of
    // 100 ms let the loop notice a service that has exited, instead of sitting out the full
    // WaitMs.
    while (!m_service.canReadLine() && !timer.hasExpired(WaitMs)
           && m_service.state() == QProcess::Running)
        m_service.waitForReadyRead(100);
    const QRegularExpressionMatch listening
        = QRegularExpression(QStringLiteral("listening on 127\\.0\\.0\\.1:(\\d+)"))
              .match(QString::fromUtf8(m_service.readLine()));
    m_port = listening.captured(1).toInt();
    return m_port > 0;
}

void TestInstall::programsInPlace_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("register") << "lumora-pos";
    QTest::newRow("demo service") << "lumora-demo-service";
    QTest::newRow("runner") << "lumora-pos-cli";
}

void TestInstall::programsInPlace()
{
    QFETCH(QString, name);
    // isExecutable is false for a missing file as well, so this covers both presence and
    // permission.
    QVERIFY2(QFileInfo(program(name)).isExecutable(), qPrintable(program(name)));
}

void TestInstall::filesInPlace_data()
{
    // Paths are relative to the prefix; installed() completes them in the test.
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
    // An installed but empty file would pass the check above.
    QVERIFY(QFileInfo(installed(path)).size() > 0);
}

void TestInstall::manualPagesInPlace()
{
    // Compressed where the build found gzip, plain otherwise.
    const QDir manDir(installed(QStringLiteral(POS_INSTALL_MANDIR "/man1")));
    // entryList sorts by name, which the comparison below relies on: '-' comes before '.', so
    // lumora-pos-cli.1 precedes lumora-pos.1, with or without .gz. Comparing the whole list also
    // catches a page too many.
    QStringList pages = manDir.entryList(QDir::Files);
    pages.replaceInStrings(QRegularExpression(QStringLiteral("\\.gz$")), QString());
    QCOMPARE(pages,
             QStringList({QStringLiteral("lumora-demo-service.1"),
                          QStringLiteral("lumora-pos-cli.1"), QStringLiteral("lumora-pos.1")}));
}

void TestInstall::exampleInstalledWhole()
{
    // Equality of the maps works both ways: a file that is missing, added or altered by the
    // installation fails the test.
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
    // The whole value is taken as a program name, so an Exec line with arguments or a field code
    // such as %F would fail here.
    const QString exec = desktopValue(entry, QStringLiteral("Exec"));
    QVERIFY2(QFileInfo(program(exec)).isExecutable(), qPrintable(exec));
    // The entry names the icon without directory or extension, and both are added to find the file
    // in the hicolor theme.
    const QString icon = desktopValue(entry, QStringLiteral("Icon"));
    QVERIFY2(
        QFileInfo::exists(installed(
            QStringLiteral(POS_INSTALL_DATADIR "/icons/hicolor/scalable/apps/%1.svg").arg(icon))),
        qPrintable(icon));
}

void TestInstall::installedServiceAnswers()
{
    // The assignment replaces the settings as a whole, so the request goes to the service started
    // in initTestCase, on the port it reported.
    Setting::settings() = {{QStringLiteral("ip"), QStringLiteral("127.0.0.1")},
                           {QStringLiteral("port"), m_port},
                           {QStringLiteral("NeedSocketHeader"), true},
                           {QStringLiteral("WaitReadTime"), 10}};
    QJsonObject reply;
    QVERIFY(Setting::sendJson({{QStringLiteral("action"), QStringLiteral("member_query")},
                               {QStringLiteral("mobile"), QStringLiteral("13800000001")}},
                              reply));
    // A reply without a member yields an undefined value, which differs from the expected name and
    // fails the second comparison.
    QCOMPARE(reply.value(QStringLiteral("statusCode")).toInt(), 100);
    QCOMPARE(reply.value(QStringLiteral("member")).toObject().value(QStringLiteral("name")),
             QStringLiteral("张三"));
}

// The example scenario as a CI job would run it: the installed runner on a
// copy of the installed example, pointed at the installed service.
void TestInstall::installedRunnerPassesExampleScenario()
{
    const TempConfig config;
    QVERIFY(config.isValid());
    const QMap<QString, QByteArray> example
        = filesIn(installed(QStringLiteral(POS_INSTALL_DATADIR "/lumora-pos/examples/demo")));
    for (auto file = example.cbegin(); file != example.cend(); ++file)
        QVERIFY(config.writeFile(file.key(), file.value()));
    QJsonObject settings
        = JsonParser::parse(example.value(QStringLiteral("settings.json"))).object();
    // Just the port is replaced below, so the example itself has to point at the local machine
    // already.
    QCOMPARE(settings.value(QStringLiteral("ip")).toString(), QStringLiteral("127.0.0.1"));
    settings.insert(QStringLiteral("port"), m_port);
    // Has to come after the loop, which writes the settings.json of the example with its original
    // port.
    QVERIFY(config.writeSettings(settings));

    QProcess runner;
    runner.start(program(QStringLiteral("lumora-pos-cli")),
                 {QStringLiteral("scenario"), QStringLiteral("--config"), config.path(),
                  config.filePath(QStringLiteral("scenario_member_pay_refund.json"))});
    QVERIFY(runner.waitForFinished(WaitMs));
    const QString output = QString::fromUtf8(runner.readAllStandardOutput());
    QVERIFY2(runner.exitStatus() == QProcess::NormalExit && runner.exitCode() == 0,
             qPrintable(output + runner.readAllStandardError()));
    // Counts the lines made up of a step number, one word and "passed": "  2 query  passed 5 ms"
    // counts, while a step with another result does not. Asking for exactly 3 notices a step that
    // was left out though the exit code is 0.
    QCOMPARE(output.count(QRegularExpression(QStringLiteral("^ *\\d+ \\S+ +passed "),
                                             QRegularExpression::MultilineOption)),
             3);
}

// --version answers before anything is loaded, copied or recorded.
void TestInstall::installedRegisterPrintsVersion()
{
    QTemporaryDir home;
    QVERIFY(home.isValid());
    QProcess registerProcess;
    registerProcess.setProcessEnvironment(userEnvironment(home));
    registerProcess.start(program(QStringLiteral("lumora-pos")), {QStringLiteral("--version")});
    QVERIFY(registerProcess.waitForFinished(WaitMs));
    QCOMPARE(registerProcess.exitStatus(), QProcess::NormalExit);
    QCOMPARE(registerProcess.exitCode(), 0);
    const QString output = QString::fromUtf8(registerProcess.readAllStandardOutput());
    // Escaping keeps the dots of the version literal; otherwise 1.2 would also accept 1x2.
    QVERIFY2(QRegularExpression(QStringLiteral("^lumora-pos %1\n$")
                                    .arg(QRegularExpression::escape(QStringLiteral(POS_VERSION))))
                 .match(output)
                 .hasMatch(),
             qPrintable(output));
    // The home is new, so either directory could only come from this run.
    QVERIFY(!QFileInfo::exists(home.filePath(QStringLiteral("data/Tessark"))));
    QVERIFY(!QFileInfo::exists(home.filePath(QStringLiteral("config/Tessark"))));
}

// An offscreen start that has made its copy and keeps running has built and
// shown its window: the copy is made while the window is constructed.
void TestInstall::installedRegisterStartsOnCopyOfExample()
{
    QTemporaryDir home;
    QVERIFY(home.isValid());
    QProcess registerProcess;
    registerProcess.setProcessEnvironment(userEnvironment(home));
    registerProcess.start(program(QStringLiteral("lumora-pos")), QStringList());
    QVERIFY(registerProcess.waitForStarted(WaitMs));

    const QString copy = home.filePath(QStringLiteral("data/Tessark/VUZadeREV/examples/demo"));
    const QString store = home.filePath(QStringLiteral("config/Tessark/VUZadeREV.conf"));
    // The settings file serves as the sign that the register has got as far as recording its copy.
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(store), WaitMs);
    // Gives a register that crashes soon after recording the copy time to do so. qWait runs the
    // event loop, which lets QProcess notice the exit.
    QTest::qWait(500);
    // Has to be read before kill(), after which the process would count as not running in either
    // case.
    const QProcess::ProcessState state = registerProcess.state();
    registerProcess.kill();
    registerProcess.waitForFinished(WaitMs);

    QCOMPARE(state, QProcess::Running);
    // Compared after the process has ended, so nothing changes the copy during the reading.
    QCOMPARE(filesIn(copy),
             filesIn(installed(QStringLiteral(POS_INSTALL_DATADIR "/lumora-pos/examples/demo"))));
    // The list must hold the copy and nothing else; an entry for the installed example would fail
    // here.
    QCOMPARE(
        QSettings(store, QSettings::IniFormat).value(QStringLiteral("FilePaths")).toStringList(),
        QStringList {copy});
}

// The example in the build tree is where ./run.sh opens the register: an
// edit or a saved request there survives the next build, while files nobody
// edited follow the example.
void TestInstall::rebuildKeepsEditsToTheExample()
{
    // example stands for the source tree and build for the build tree; each seedExample call below
    // plays one build.
    QTemporaryDir example;
    QTemporaryDir build;
    QVERIFY(example.isValid() && build.isValid());
    QVERIFY(writeFile(example.filePath(QStringLiteral("settings.json")), "{\"port\": 1}"));
    QVERIFY(writeFile(example.filePath(QStringLiteral("查询.json")), "{}"));
    QByteArray output;
    QVERIFY2(seedExample(example.path(), build.path(), &output), output.constData());
    QCOMPARE(contentOf(build.filePath(QStringLiteral("settings.json"))), "{\"port\": 1}");

    // One seeded file is edited and one file unknown to the example is added. The next seeding
    // runs with the example unchanged.
    QVERIFY(writeFile(build.filePath(QStringLiteral("settings.json")), "{\"port\": 7}"));
    QVERIFY(writeFile(build.filePath(QStringLiteral("ReqData_mine.json")), "{\"mine\": 1}"));
    QVERIFY2(seedExample(example.path(), build.path(), &output), output.constData());
    QCOMPARE(contentOf(build.filePath(QStringLiteral("settings.json"))), "{\"port\": 7}");

    // The example changes, as after a git pull.
    QVERIFY(writeFile(example.filePath(QStringLiteral("settings.json")), "{\"port\": 2}"));
    QVERIFY(writeFile(example.filePath(QStringLiteral("查询.json")), "{\"new\": 1}"));
    QVERIFY(writeFile(example.filePath(QStringLiteral("新.json")), "{}"));
    QVERIFY2(seedExample(example.path(), build.path(), &output), output.constData());
    // settings.json has now changed on both sides: it was seeded as 1, edited to 7 and became 2 in
    // the example. The edit has to win, and the output has to name the file.
    QCOMPARE(contentOf(build.filePath(QStringLiteral("settings.json"))), "{\"port\": 7}");
    QVERIFY2(output.contains("settings.json"), output.constData());
    // Not edited in the build tree, so it follows the example; the file below is new there and has
    // to be copied.
    QCOMPARE(contentOf(build.filePath(QStringLiteral("查询.json"))), "{\"new\": 1}");
    QCOMPARE(contentOf(build.filePath(QStringLiteral("新.json"))), "{}");
    QCOMPARE(contentOf(build.filePath(QStringLiteral("ReqData_mine.json"))), "{\"mine\": 1}");
}

// The Q_OBJECT class is defined in a .cpp file, so the code moc generates for it has to be
// included at the end of the same file.
POS_TEST_MAIN(TestInstall)
#include "tst_install.moc"

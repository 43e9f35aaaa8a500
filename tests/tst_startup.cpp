/*
 * Checks how the register starts: the answers and exit codes for its arguments, the configuration
 * directory it remembers, its translations, its icon and the plugins it loads. Some tests run the
 * program at POS_REGISTER as a child through start(); others call StartOptions, StatusFields,
 * SystemTranslation or WindowIcon in this process. The children share one temporary home, so what
 * one start stores is there for the next, and tests that need a clean store delete the file first.
 * configAtStartIsReadAlone() instead runs this test program again, one process for each row.
 */
#include "qtcompat.h"
#include "refusedport.h"
#include "startoptions.h"
#include "statusfields.h"
#include "systemtranslation.h"
#include "tempconfig.h"
#include "testmain.h"
#include "windowicon.h"

#include <QDialogButtonBox>
#include <QHostAddress>
#include <QJsonDocument>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QSettings>

namespace {

// The box is made anew on each call, so its button takes its text from the translators installed
// at that moment.
QString cancelText()
{
    QDialogButtonBox box(QDialogButtonBox::Cancel);
    return box.button(QDialogButtonBox::Cancel)->text();
}

} // namespace

class TestStartup : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void plainArguments_data();
    void plainArguments();
    void answersWithoutDisplay_data();
    void answersWithoutDisplay();
    void configIsUsedAndRemembered_data();
    void configIsUsedAndRemembered();
    void configAtStartIsReadAlone_data();
    void configAtStartIsReadAlone();
    void cLocaleKeepsQtTexts();
    void chineseLocaleTranslatesQtTexts();
    void windowIconHasEachSize();
    void firstFrameNeedsNoImagePlugin();

private:
    // Starts the register in a home of its own; the caller waits for it or stops it.
    void start(QProcess &process, const QStringList &arguments,
               const QString &workingDir = QString(), bool withDisplay = true);
    // Opens the child's file by its path, because a default QSettings() would look at this
    // process's own store. A missing file gives an empty list, and a new reader on each call lets
    // a polling caller see what the child has written since.
    QStringList rememberedDirs() const;

    // Holds the config, data and runtime directories of every child started through start(), and
    // is deleted together with the test object.
    QTemporaryDir home;
};

void TestStartup::initTestCase()
{
    QVERIFY(home.isValid());
    // A runtime directory of its own keeps Qt's warning about a missing one off stderr.
    QVERIFY(QDir(home.path()).mkdir(QStringLiteral("runtime")));
    // Qt also warns about a runtime directory that others can enter, so access is left to the
    // owner alone. Several rows expect nothing on stderr, and one such warning would fail them.
    QVERIFY(QFile::setPermissions(home.filePath(QStringLiteral("runtime")),
                                  QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                      | QFileDevice::ExeOwner));
}

void TestStartup::start(QProcess &process, const QStringList &arguments, const QString &workingDir,
                        bool withDisplay)
{
    // The system environment is the base, so the child keeps things like its library paths; the
    // entries below then replace what would tie it to the user's own home and desktop.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), home.path());
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.filePath(QStringLiteral("runtime")));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // The offscreen platform set just above is removed again along with both display variables,
    // which leaves Qt neither a platform named nor a display to connect to.
    if (!withDisplay) {
        for (const char *name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
            environment.remove(QString::fromLatin1(name));
    }
    environment.remove(QStringLiteral("QT_QPA_PLATFORMTHEME"));
    // LC_ALL overrides the other locale variables, so the child's messages stay in English, as the
    // patterns expect.
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
    process.setProcessEnvironment(environment);
    if (!workingDir.isEmpty())
        process.setWorkingDirectory(workingDir);
    // Only launches the child. A failure to start shows up in the caller's wait, not here.
    process.start(QStringLiteral(POS_REGISTER), arguments);
}

QStringList TestStartup::rememberedDirs() const
{
    QSettings store(home.filePath(QStringLiteral("config/Tessark/VUZadeREV.conf")),
                    QSettings::IniFormat);
    return store.value(QStringLiteral("FilePaths")).toStringList();
}

void TestStartup::plainArguments_data()
{
    // out and err are regular expressions searched for anywhere in the stream unless anchored, and
    // ^$ demands a stream without text. Exit code 0 goes with an answered question, 2 with
    // arguments that are refused.
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("out");
    QTest::addColumn<QString>("err");
    QTest::newRow("version") << QStringList {"--version"} << 0
                             << QStringLiteral(R"(^lumora-pos \d+\.\d+)") << "^$";
    QTest::newRow("help") << QStringList {"--help"} << 0 << "--config <DIR>"
                          << "^$";
    // The dot does not match a line break, so the pattern spells one out: the first line has to
    // name the option, and the line after it has to mention --help.
    QTest::newRow("unknown option") << QStringList {"--bogus"} << 2 << "^$"
                                    << "^lumora-pos: .*'bogus'.*\\n.*--help";
    QTest::newRow("missing directory")
        << QStringList {"--config", "/nonexistent/lumora"} << 2 << "^$"
        << "^lumora-pos: .*'/nonexistent/lumora' does not exist";
    // The pair -style fusion is meant for Qt and must be passed over: the complaint has to be
    // about the directory, not about a stray 'fusion'.
    QTest::newRow("missing directory after a Qt option")
        << QStringList {"-style", "fusion", "--config", "/nonexistent/lumora"} << 2 << "^$"
        << "^lumora-pos: .*'/nonexistent/lumora' does not exist";
    QTest::newRow("no directory") << QStringList {"--config"} << 2 << "^$"
                                  << "^lumora-pos: .*config";
    QTest::newRow("stray argument") << QStringList {"extra"} << 2 << "^$"
                                    << "^lumora-pos: .*'extra'";
}

void TestStartup::plainArguments()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, out);
    QFETCH(QString, err);
    QProcess process;
    start(process, arguments);
    // A child that went on to open its window would keep running, so this wait also catches an
    // option that is not answered by ending the program.
    QVERIFY(process.waitForFinished(20000));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), exitCode);
    const QString stdoutText = QString::fromLocal8Bit(process.readAllStandardOutput());
    const QString stderrText = QString::fromLocal8Bit(process.readAllStandardError());
    QVERIFY2(QRegularExpression(out).match(stdoutText).hasMatch(), qPrintable(stdoutText));
    QVERIFY2(QRegularExpression(err).match(stderrText).hasMatch(), qPrintable(stderrText));
    // None of these starts may leave a directory in the store. The home is shared, so this also
    // needs the tests that do store one to run later, as their order in the class ensures.
    QVERIFY(rememberedDirs().isEmpty());
}

// Over ssh, say: no display and no platform named, where a window would abort.
void TestStartup::answersWithoutDisplay_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("out");
    QTest::newRow("version") << QStringList {"--version"} << 0
                             << QStringLiteral(R"(^lumora-pos \d+\.\d+)");
    QTest::newRow("help") << QStringList {"--help"} << 0 << "--config <DIR>";
    // Help wins over a bad directory: the same kind of path that gives exit code 2 above must give
    // 0 here.
    QTest::newRow("help after config")
        << QStringList {"--config", "/nonexistent", "-h"} << 0 << "--config <DIR>";
    QTest::newRow("after a Qt option") << QStringList {"-style", "fusion", "--version"} << 0
                                       << QStringLiteral(R"(^lumora-pos \d+\.\d+)");
}

void TestStartup::answersWithoutDisplay()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, out);
    QProcess process;
    start(process, arguments, QString(), false);
    QVERIFY(process.waitForFinished(20000));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), exitCode);
    const QString stdoutText = QString::fromLocal8Bit(process.readAllStandardOutput());
    QVERIFY2(QRegularExpression(out).match(stdoutText).hasMatch(), qPrintable(stdoutText));
}

void TestStartup::configIsUsedAndRemembered_data()
{
    QTest::addColumn<bool>("relative");
    QTest::newRow("absolute") << false;
    QTest::newRow("relative") << true;
}

void TestStartup::configIsUsedAndRemembered()
{
    QFETCH(bool, relative);
    QTemporaryDir parent;
    QVERIFY(QDir(parent.path()).mkdir(QStringLiteral("shop")));
    const QString dir = QDir(parent.path()).absoluteFilePath(QStringLiteral("shop"));
    // Without this the second row would find the directory of the first still listed, and the
    // comparison with a list of one entry would fail.
    QFile::remove(home.filePath(QStringLiteral("config/Tessark/VUZadeREV.conf")));

    QProcess process;
    // The relative row passes just "shop", which resolves against the working directory given
    // here. Both rows expect the absolute path in the store, so that a later start from elsewhere
    // finds the same directory.
    start(process, {QStringLiteral("--config"), relative ? QStringLiteral("shop") : dir},
          parent.path());
    QVERIFY(process.waitForStarted());
    // A started process has not necessarily read its arguments yet, so the store is polled until
    // the path appears or ten seconds have passed.
    QTRY_COMPARE_WITH_TIMEOUT(rememberedDirs(), QStringList {dir}, 10000);
    // It runs the window rather than stopping after the option.
    QCOMPARE(process.state(), QProcess::Running);
    // The register does not end by itself, so it is killed; waiting afterwards keeps the QProcess
    // from being destroyed while its child still runs.
    process.kill();
    process.waitForFinished();
}

void TestStartup::configAtStartIsReadAlone_data()
{
    QTest::addColumn<QByteArray>("content"); // null: no settings.json
    QTest::addColumn<bool>("asDirectory");
    QTest::addColumn<QString>("cause");
    // The cause is the text expected right after the directory in label_config.
    QTest::newRow("missing") << QByteArray() << false << "（settings.json 无法读取）";
    QTest::newRow("unreadable") << QByteArray() << true << "（settings.json 无法读取）";
    QTest::newRow("empty") << QByteArray("") << false
                           << "（settings.json 在偏移 0 处无法解析：illegal value）";
    // The text has 14 characters, so the offset points to its end, where the object is still open
    // after the comma.
    QTest::newRow("not JSON") << QByteArray("{\"port\": 9000,") << false
                              << "（settings.json 在偏移 14 处无法解析：unterminated object）";
}

// The store reads its settings once per process, so each row starts in a
// process of its own, running this very row; there the start is main()'s:
// --config applied, then the window made. The directory remembered from an
// earlier start has settings that must not leak in.
void TestStartup::configAtStartIsReadAlone()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, asDirectory);
    QFETCH(QString, cause);
    // Function name, colon and row tag is the form in which QTest takes a single row on its
    // command line. The same string serves as the mark that tells the two runs apart: the child
    // finds it among its arguments and skips this block.
    const QString self = QStringLiteral("configAtStartIsReadAlone:%1").arg(QTest::currentDataTag());
    if (!QCoreApplication::arguments().contains(self)) {
        QProcess child;
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(QCoreApplication::applicationFilePath(), {self});
        QVERIFY(child.waitForFinished(60000));
        const QByteArray output = child.readAll();
        QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0,
                 output.constData());
        // An exit code of 0 alone would not do, since a skipped row ends with it too. The PASS
        // line shows that the child ran this very row.
        const QByteArray passed = QByteArray("PASS   : TestStartup::configAtStartIsReadAlone(")
            + QTest::currentDataTag() + ')';
        QVERIFY2(output.contains(passed), output.constData());
        // The parent is done here; everything below runs only in the child.
        return;
    }

    TempConfig remembered;
    QVERIFY(remembered.writeSettings(
        {{QStringLiteral("ip"), QStringLiteral("10.0.0.7")}, {QStringLiteral("port"), 9000}}));
    Setting::setFilePaths({remembered.path()});
    TempConfig given;
    if (asDirectory)
        QVERIFY(QDir(given.path()).mkdir(QStringLiteral("settings.json")));
    else if (!content.isNull())
        QVERIFY(given.writeFile(QStringLiteral("settings.json"), content));

    // The order matters: parse() takes the arguments with the program name first,
    // resolveConfigDir() checks the directory, and apply() has to come before StatusFields is
    // made, so that the fields show the given directory.
    StartOptions options;
    QVERIFY(
        options.parse({QStringLiteral("lumora-pos"), QStringLiteral("--config"), given.path()}));
    QVERIFY(options.resolveConfigDir());
    options.apply();
    StatusFields fields;
    fields.resize(1600, 20);
    fields.show();
    QVERIFY(QTest::qWaitForWindowExposed(&fields));

    QCOMPARE(Setting::settings(), QJsonObject());
    QCOMPARE(Setting::settingDir(), given.path());
    QCOMPARE(Setting::filePaths(), QStringList({remembered.path(), given.path()}));
    QCOMPARE(fields.findChild<QLabel *>(QStringLiteral("label_config"))->text(),
             QDir::toNativeSeparators(given.path()) + cause);
    QCOMPARE(fields.findChild<QLabel *>(QStringLiteral("label_service"))->text(),
             QStringLiteral("服务：未设置"));
    const QString tip = fields.findChild<QLabel *>(QStringLiteral("label_config"))->toolTip();
    QVERIFY2(tip.contains(Setting::loadError()) && tip.contains(QStringLiteral("在用的设置：无")),
             qPrintable(tip));
}

void TestStartup::cLocaleKeepsQtTexts()
{
    // No translation is installed for the C locale, which the false result reports. This test is
    // declared before the Chinese one, which does not take its translator out again.
    QVERIFY(!SystemTranslation::install(QLocale::c()));
    QCOMPARE(cancelText(), QStringLiteral("Cancel"));
}

void TestStartup::chineseLocaleTranslatesQtTexts()
{
    const QString qm = QtCompat::translationsPath() + QStringLiteral("/qtbase_zh_CN.qm");
    // The file comes with a separate package on some systems, so its absence skips the test
    // instead of failing it.
    if (!QFile::exists(qm))
        QSKIP("Qt's Chinese translation is not installed (qttranslations5-l10n or "
              "qt6-translations-l10n on Debian)");
    QVERIFY(SystemTranslation::install(QLocale(QLocale::Chinese, QLocale::China)));
    QCOMPARE(cancelText(), QStringLiteral("取消"));

    // The engine's messages carry these texts and stay English.
    const RefusedPort refused;
    // These checks come after install(), with the translator in place; before it the texts would
    // be English anyway and prove nothing.
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, refused.port());
    QVERIFY(!socket.waitForConnected(5000));
    QCOMPARE(socket.errorString(), QStringLiteral("Connection refused"));
    QJsonParseError error;
    QJsonDocument::fromJson("{", &error);
    QCOMPARE(error.errorString(), QStringLiteral("unterminated object"));
}

void TestStartup::windowIconHasEachSize()
{
    const QIcon icon = WindowIcon::make();
    QList<QSize> expected;
    for (int size : WindowIcon::sizes())
        expected << QSize(size, size);
    // The comparison includes the order, so sizes() has to list them from small to large, and the
    // icon has to report them in the same order.
    QCOMPARE(expected, QList<QSize>({{16, 16}, {32, 32}, {64, 64}, {128, 128}}));
    QCOMPARE(icon.availableSizes(), expected);
    for (const QSize &size : expected) {
        const QImage image = icon.pixmap(size).toImage();
        // QIcon may hand back a smaller pixmap than the one asked for, so the size is checked
        // before the pixels are looked at.
        QCOMPARE(image.size(), size);
        // The pictures are drawn, not blank: the corner is clear and the middle is not.
        QCOMPARE(qAlpha(image.pixel(0, 0)), 0);
        QVERIFY(qAlpha(image.pixel(size.width() / 2, size.height() / 2)) > 0);
    }
}

// Which plugins a process has loaded, from its memory map: Linux only.
void TestStartup::firstFrameNeedsNoImagePlugin()
{
#ifndef Q_OS_LINUX
    QSKIP("reads the register's memory map from /proc");
#else
    QFile::remove(home.filePath(QStringLiteral("config/Tessark/VUZadeREV.conf")));
    const QString historyFile
        = home.filePath(QStringLiteral("data/Tessark/VUZadeREV/history.sqlite"));
    // With the old file gone, its reappearance can only come from this start, which makes it a
    // usable sign that the first frame is over.
    QFile::remove(historyFile);
    QProcess process;
    start(process, {});
    QVERIFY(process.waitForStarted());
    // The history opens after the first frame, by itself.
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(historyFile), 20000);
    // The map has to be read while the child lives, as its /proc entry goes with it; the state is
    // checked after reading for the same reason.
    QFile maps(QStringLiteral("/proc/%1/maps").arg(process.processId()));
    QVERIFY(maps.open(QIODevice::ReadOnly));
    const QByteArray mapped = maps.readAll();
    QCOMPARE(process.state(), QProcess::Running);
    process.kill();
    process.waitForFinished();
    // A control for the check below: the platform plugin must show up in the map, so an empty list
    // of image plugins means that none is loaded, not that the map could not be read.
    QVERIFY(mapped.contains("/platforms/"));
    QStringList plugins;
    // A line of the map ends with the path of the mapped file, so the text after the last blank is
    // taken. A library is usually mapped in several pieces, one line each, hence the removal of
    // duplicates afterwards.
    for (const QByteArray &line : mapped.split('\n')) {
        if (line.contains("/imageformats/") || line.contains("/iconengines/"))
            plugins << QString::fromLocal8Bit(line.mid(line.lastIndexOf(' ') + 1));
    }
    plugins.removeDuplicates();
    QCOMPARE(plugins, QStringList());
#endif
}

POS_TEST_MAIN(TestStartup)
#include "tst_startup.moc"

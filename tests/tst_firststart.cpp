/*
 * Tests how FirstStart::settingDir picks the configuration directory for a given executable
 * directory, and whether it tells the caller to remember that choice. A test builds a throwaway
 * prefix with makeInstall, passes its bin directory to settingDir and then compares directory
 * trees through FileTree::snapshot. The per-user copy is found through XDG_DATA_HOME, which the
 * tests share: init saves the variable, a test may point it elsewhere, and cleanup puts it back
 * before deleting the copy. The disk-full test needs Linux and a tmpfs it can mount, and is
 * skipped otherwise.
 */
#include "filetree.h"
#include "firststart.h"
#include "setting.h"
#include "testmain.h"
#include "tmpfsmount.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace {

const QString Example = QStringLiteral(POS_EXAMPLE_DIR);

} // namespace

class TestFirstStart : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void executableDirectoryWhenNothingIsInstalled_data();
    void executableDirectoryWhenNothingIsInstalled();
    void installedStartCopiesAndRecordsExample();
    void existingCopyIsKept();
    void unwritableDataLocationUsesInstalledExample();
    void fullDiskLeavesNoPartialCopy();

private:
    // A prefix with bin/ and, when asked, the example where an install puts it.
    QString makeInstall(bool withExample);

    QTemporaryDir m_root;
    QByteArray m_dataHome;
};

void TestFirstStart::init()
{
    // The list of recorded paths is shared by the whole process. Emptying it keeps the copy
    // recorded by one test from reaching the next, where filePaths() is expected to be empty.
    Setting::setFilePaths({});
    m_dataHome = qgetenv("XDG_DATA_HOME");
}

void TestFirstStart::cleanup()
{
    // Restored before the removal below, because userCopy() follows this variable: the other way
    // round, a test that moved the data home would leave the copy under the original one behind.
    qputenv("XDG_DATA_HOME", m_dataHome);
    QDir(FirstStart::userCopy()).removeRecursively();
}

QString TestFirstStart::makeInstall(bool withExample)
{
    // m_root lives as long as the test object, so the counter gives each call a prefix of its own:
    // prefix1/bin, prefix2/bin and so on. An empty result means that a step failed.
    static int count = 0;
    const QString bin = m_root.filePath(QStringLiteral("prefix%1/bin").arg(++count));
    if (!QDir().mkpath(bin))
        return QString();
    if (withExample && !FileTree::copy(Example, FirstStart::installedExample(bin)))
        return QString();
    return bin;
}

void TestFirstStart::executableDirectoryWhenNothingIsInstalled_data()
{
    QTest::addColumn<bool>("ownSettings");
    QTest::addColumn<bool>("installed");
    QTest::newRow("build tree") << true << false;
    // The directory's own settings.json wins even though an installed example is there as well.
    QTest::newRow("build tree inside an install") << true << true;
    QTest::newRow("bare directory") << false << false;
}

void TestFirstStart::executableDirectoryWhenNothingIsInstalled()
{
    QFETCH(bool, ownSettings);
    QFETCH(bool, installed);
    const QString bin = makeInstall(installed);
    QVERIFY(!bin.isEmpty());
    if (ownSettings)
        QVERIFY(FileTree::writeFile(bin + QStringLiteral("/settings.json"), "{\"port\": 1}"));

    // Starts as the opposite of the expected answer, so the check below also fails if settingDir
    // leaves it untouched.
    bool remember = true;
    QCOMPARE(FirstStart::settingDir(bin, &remember), bin);
    QVERIFY(!remember);
    QVERIFY(!QFileInfo::exists(FirstStart::userCopy()));
    QCOMPARE(Setting::filePaths(), QStringList());
}

void TestFirstStart::installedStartCopiesAndRecordsExample()
{
    const QString bin = makeInstall(true);
    QVERIFY(!bin.isEmpty());
    const QString copy = FirstStart::userCopy();
    QVERIFY(copy.startsWith(QFile::decodeName(qgetenv("XDG_DATA_HOME"))));

    bool remember = false;
    QCOMPARE(FirstStart::settingDir(bin, &remember), copy);
    QCOMPARE(FileTree::snapshot(copy), FileTree::snapshot(Example));
    QVERIFY(remember);
    // Only the copy appeared beside it: no staging directory is left behind.
    QCOMPARE(QDir(copy + QStringLiteral("/.."))
                 .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList {QStringLiteral("demo")});

    // The store resolves the recorded copy like any chosen directory.
    Setting::setFilePaths({copy});
    Setting::loadSettings();
    QCOMPARE(Setting::settingDir(), copy);
    QCOMPARE(Setting::settings().value(QStringLiteral("port")).toInt(), 18765);
}

void TestFirstStart::existingCopyIsKept()
{
    const QString bin = makeInstall(true);
    QVERIFY(!bin.isEmpty());
    const QString copy = FirstStart::userCopy();
    QVERIFY(FileTree::writeFile(copy + QStringLiteral("/settings.json"), "{\"port\": 4242}"));

    bool remember = false;
    QCOMPARE(FirstStart::settingDir(bin, &remember), copy);
    // A single key shows that nothing of the example was merged into the copy that was already
    // there.
    QCOMPARE(FileTree::snapshot(copy).keys(), QStringList {QStringLiteral("settings.json")});
    QCOMPARE(FileTree::contentOf(copy + QStringLiteral("/settings.json")),
             QByteArray("{\"port\": 4242}"));
    QVERIFY(remember);
}

void TestFirstStart::unwritableDataLocationUsesInstalledExample()
{
    const QString bin = makeInstall(true);
    QVERIFY(!bin.isEmpty());
    // A file where the data directory should be stops even root.
    const QString blocked = m_root.filePath(QStringLiteral("blocked"));
    QVERIFY(FileTree::writeFile(blocked, "not a directory"));
    qputenv("XDG_DATA_HOME", QFile::encodeName(blocked));

    bool remember = true;
    QCOMPARE(FirstStart::settingDir(bin, &remember), FirstStart::installedExample(bin));
    QVERIFY(!remember);

    // Nothing recorded, so the next start tries again and succeeds.
    qputenv("XDG_DATA_HOME", QFile::encodeName(m_root.filePath(QStringLiteral("data-later"))));
    // The same bin directory now gives the other answer, and remember turns from false to true.
    QCOMPARE(FirstStart::settingDir(bin, &remember), FirstStart::userCopy());
    QVERIFY(remember);
    QCOMPARE(FileTree::snapshot(FirstStart::userCopy()), FileTree::snapshot(Example));
}

void TestFirstStart::fullDiskLeavesNoPartialCopy()
{
#ifndef Q_OS_LINUX
    QSKIP("needs a small tmpfs");
#else
    const QString bin = makeInstall(true);
    QVERIFY(!bin.isEmpty());
    const QString small = m_root.filePath(QStringLiteral("small"));
    QVERIFY(QDir().mkpath(small));
    // Room for the directories and a few files of the example, not for all.
    const TmpfsMount disk(small, QStringLiteral("20k"));
    if (!disk.isMounted())
        QSKIP("mounting a tmpfs needs root");
    qputenv("XDG_DATA_HOME", QFile::encodeName(small));

    bool remember = true;
    const QString dir = FirstStart::settingDir(bin, &remember);
    // Taken while the mount object is alive, so it lists what is on the small disk itself.
    const QMap<QString, QByteArray> left = FileTree::snapshot(small);

    QCOMPARE(dir, FirstStart::installedExample(bin));
    QVERIFY(!remember);
    // The application's directories may stay; no file of a copy does.
    for (auto it = left.cbegin(); it != left.cend(); ++it)
        QVERIFY2(it.value() == "<dir>" && !it.key().contains(QStringLiteral("demo")),
                 qPrintable(it.key()));
#endif
}

POS_TEST_MAIN(TestFirstStart)
#include "tst_firststart.moc"

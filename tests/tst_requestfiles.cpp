/*
 * Checks how Setting lists, loads, reads, saves and deletes JSON request files, including what
 * happens when the file system or the name gets in the way. init gives each test a new settings
 * folder and an empty session, but the last error lives on in Setting, so tests that expect it
 * unchanged first set one. Failures are reported in two ways that the tests keep apart: lastError
 * with a hasError signal, or just a newLog record of level 1. Names that lead out of the folder
 * are refused throughout, while those that only Windows cannot hold are refused where a file would
 * be made.
 */
#include "dialogguard.h"
#include "filetree.h"
#include "modalscript.h"
#include "setting.h"
#include "tempconfig.h"
#include "testmain.h"
#include "tmpfsmount.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QSaveFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <csignal>
#include <cstring>
#include <sys/resource.h>
#endif

namespace {

// The kind is the front part of the file name: "x" of this kind is stored as ReqData_x.json.
const QString Kind = QStringLiteral("ReqData");

// Opens the path here to get the platform's own wording, so that expected messages need not be
// spelled out. It means something only for a path that cannot be opened.
QString openError(const QString &path)
{
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return file.errorString();
}

// Unpacks the first argument of each newLog signal, in the order they were sent.
QList<YBLog> recordsIn(const QSignalSpy &spy)
{
    QList<YBLog> records;
    for (const QList<QVariant> &arguments : spy)
        records << arguments.at(0).value<YBLog>();
    return records;
}

#ifdef Q_OS_UNIX
// Lowers the largest file this process may write, so that a save fails
// half-way, the way a full disk makes it fail.
class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        // By default SIGXFSZ ends the process when a write crosses the limit. With the signal
        // ignored, the write fails with EFBIG instead, which is the error a test can check.
        m_saved = std::signal(SIGXFSZ, SIG_IGN);
        // Stays true only if the limit was both read and lowered, so the destructor does not
        // restore a limit that was never changed.
        m_active = getrlimit(RLIMIT_FSIZE, &m_previous) == 0;
        rlimit lowered = m_previous;
        // Only the soft limit is lowered. The hard limit stays, and so the process may raise the
        // soft one again without special rights.
        lowered.rlim_cur = bytes;
        m_active = m_active && setrlimit(RLIMIT_FSIZE, &lowered) == 0;
    }
    ~FileSizeLimit()
    {
        // The limit is lifted before the old signal handling returns, so no write in between can
        // end the process.
        if (m_active)
            setrlimit(RLIMIT_FSIZE, &m_previous);
        std::signal(SIGXFSZ, m_saved);
    }
    bool isActive() const { return m_active; }

private:
    rlimit m_previous {};
    void (*m_saved)(int) = nullptr;
    bool m_active = false;
};
#endif

} // namespace

class TestRequestFiles : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void listing_data();
    void listing();
    void listingOfMissingDirectory();
    void everyTileNamesItsOwnFile();

    void loadRequestExpandsTemplate();
    void loadRequestReadsWhatReqPosListingShows();
    void loadRequestOfArrayGivesEmptyObject();
    void loadRequestOpenFailure_data();
    void loadRequestOpenFailure();
    void loadRequestParseFailureShowsExpandedText();

    void readReqDataReturnsStoredText();
    void readReqDataOpenFailure_data();
    void readReqDataOpenFailure();

    void saveReqDataReplacesContent();
    void saveReqDataOpenFailure_data();
    void saveReqDataOpenFailure();
    void failedSaveKeepsPreviousContent();
    void fullDiskKeepsPreviousContent();

    void deleteReqDataRemovesFile();
    void deleteReqDataOfMissingFile();

    void safeNames_data();
    void safeNames();
    void refusedNames_data();
    void refusedNames();
    void deviceNames_data();
    void deviceNames();
    void linksOutOfTheDirectory();

private:
    DialogGuard noDialog;
    TempConfig base;
    // Replaced by init for each test, which destroys the folder object of the test before.
    QScopedPointer<TempConfig> config;
};

void TestRequestFiles::initTestCase()
{
    QVERIFY(
        base.writeSettings({{QStringLiteral("Log"), QJsonObject {{QStringLiteral("Level"), 3}}}}));
    base.use();
    // Read while base is in use; the folders that init makes later start without a settings.json.
    QCOMPARE(Setting::logLevel(), 3);
}

void TestRequestFiles::init()
{
    noDialog.arm();
    config.reset(new TempConfig);
    config->use();
    Setting::session()->clear();
}

void TestRequestFiles::cleanup()
{
    // The guard is disarmed before the check, since a failing QVERIFY2 returns at once.
    const QString dialogs = noDialog.disarm();
    QVERIFY2(dialogs.isEmpty(), qPrintable(dialogs));
}

void TestRequestFiles::listing_data()
{
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QStringList>("directories");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("prefix and extension removed")
        << QStringList {"ReqData_x.json"} << QStringList() << Kind << QStringList {"x"};
    // Sorting by character code would put "C" before "b".
    QTest::newRow("case-blind order")
        << QStringList {"ReqData_C.json", "ReqData_b.json", "ReqData_A.json"} << QStringList()
        << Kind << QStringList {"A", "b", "C"};
    // Only the leading prefix and the last extension go: ReqData_x.json.json is listed as
    // "x.json", not "x".
    QTest::newRow("prefix and extension removed once")
        << QStringList {"ReqData_a_ReqData_b.json", "ReqData_ReqData_y.json", "ReqData_x.json.json"}
        << QStringList() << Kind << QStringList {"a_ReqData_b", "ReqData_y", "x.json"};
    // The file is found whatever its case, but prefix and extension are cut only in their exact
    // case, so the full file name is shown.
    QTest::newRow("case-blind filter, case-sensitive removal")
        << QStringList {"reqdata_x.JSON"} << QStringList() << Kind
        << QStringList {"reqdata_x.JSON"};
    QTest::newRow("subdirectory listed like a file")
        << QStringList {"ReqData_b.json"} << QStringList {"ReqData_a.json"} << Kind
        << QStringList {"a", "b"};
    // ReqDatax.json lacks the underscore and .ReqData_h.json does not begin with the prefix; the
    // others have another kind or extension.
    QTest::newRow("other files left out")
        << QStringList {"ReqPOS_p.json", "ReqData_n.txt",   "settings.json",
                        "ReqDatax.json", ".ReqData_h.json", "ReqData_k.json"}
        << QStringList() << Kind << QStringList {"k"};
    QTest::newRow("ReqPOS kind") << QStringList {"ReqPOS_sale.json", "ReqData_x.json"}
                                 << QStringList() << QStringLiteral("ReqPOS")
                                 << QStringList {"sale"};
    // Nothing is left between prefix and extension, and the entry is listed with an empty name
    // instead of being dropped.
    QTest::newRow("empty name") << QStringList {"ReqData_.json"} << QStringList() << Kind
                                << QStringList {""};
}

void TestRequestFiles::listing()
{
    QFETCH(QStringList, files);
    QFETCH(QStringList, directories);
    QFETCH(QString, kind);
    QFETCH(QStringList, expected);
    for (const QString &name : files)
        QVERIFY(config->writeFile(name, "{}"));
    for (const QString &name : directories)
        QVERIFY(QDir(config->path()).mkdir(name));
    QCOMPARE(Setting::listReqData(kind), expected);
}

void TestRequestFiles::listingOfMissingDirectory()
{
    // A folder that does not exist gives an empty list, the same as one without matching files.
    Setting::useSettingDir(config->filePath(QStringLiteral("missing")));
    QCOMPARE(Setting::listReqData(Kind), QStringList());
}

// Two names that once listed alike: deleting one of them must leave the other.
void TestRequestFiles::everyTileNamesItsOwnFile()
{
    QVERIFY(Setting::saveReqData(QStringLiteral("x"), QStringLiteral("first"), Kind));
    // Stored as ReqData_x.json.json. Cutting each ".json" would list it as "x", like the file
    // saved just before it.
    QVERIFY(Setting::saveReqData(QStringLiteral("x.json"), QStringLiteral("second"), Kind));
    QVERIFY(Setting::saveReqData(QStringLiteral("ReqData_y"), QStringLiteral("third"), Kind));
    const QStringList names = Setting::listReqData(Kind);
    QCOMPARE(names, QStringList({"ReqData_y", "x", "x.json"}));
    for (const QString &name : names)
        QVERIFY(!Setting::readReqData(name, Kind).isEmpty());

    QVERIFY(Setting::deleteReqData(QStringLiteral("x.json"), Kind));
    QCOMPARE(Setting::readReqData(QStringLiteral("x"), Kind), QStringLiteral("first"));
    QCOMPARE(Setting::listReqData(Kind), QStringList({"ReqData_y", "x"}));
}

void TestRequestFiles::loadRequestExpandsTemplate()
{
    // Neither the comment nor the placeholder may reach the JSON parser as it stands, and the
    // Chinese text checks the UTF-8 decoding.
    QVERIFY(config->writeFile("pay.json",
                              "{ /* 支付 */ \"id\": \"%SESSION_trans_id%\", \"n\": \"中\" }"));
    Setting::session()->insert(QStringLiteral("trans_id"), QStringLiteral("T9"));
    QCOMPARE(Setting::loadRequest(QStringLiteral("pay")),
             QJsonObject({{"id", "T9"}, {"n", QStringLiteral("中")}}));
}

void TestRequestFiles::loadRequestReadsWhatReqPosListingShows()
{
    QVERIFY(config->writeFile("ReqPOS_y.json", "{\"kind\": \"pos\"}"));
    QCOMPARE(Setting::listReqData(QStringLiteral("ReqPOS")), QStringList {"y"});
    // loadRequest adds only ".json", so the prefix that the listing cut off has to be put back by
    // the caller.
    QCOMPARE(Setting::loadRequest(QStringLiteral("ReqPOS_y")), QJsonObject({{"kind", "pos"}}));
}

void TestRequestFiles::loadRequestOfArrayGivesEmptyObject()
{
    // An array is valid JSON but not an object, so the result is empty and no parse error is
    // logged.
    QVERIFY(config->writeFile("list.json", "[1, 2]"));
    QSignalSpy records(Setting::instance(), &Setting::newLog);
    QCOMPARE(Setting::loadRequest(QStringLiteral("list")), QJsonObject());
    QCOMPARE(records.count(), 0);
}

void TestRequestFiles::loadRequestOpenFailure_data()
{
    QTest::addColumn<bool>("directory");
    QTest::newRow("missing") << false;
    QTest::newRow("directory") << true;
}

void TestRequestFiles::loadRequestOpenFailure()
{
    QFETCH(bool, directory);
    // A folder of that name exists but cannot be opened as a file, which gives a different system
    // message than a missing file.
    if (directory)
        QVERIFY(QDir(config->path()).mkdir(QStringLiteral("pay.json")));
    QSignalSpy errors(Setting::instance(), &Setting::hasError);

    QCOMPARE(Setting::loadRequest(QStringLiteral("pay")), QJsonObject());
    // loadRequest names just the file in its message, while readReqData and saveReqData give the
    // whole path.
    QCOMPARE(Setting::lastError(),
             QStringLiteral("Open file: pay.json failed. %1")
                 .arg(openError(config->filePath("pay.json"))));
    QCOMPARE(errors.count(), 1);
}

void TestRequestFiles::loadRequestParseFailureShowsExpandedText()
{
    QVERIFY(config->writeFile("note.json", "{\"note\": \"%INPUT_note%\"}"));
    // Set before the spies exist, so it cannot be counted. It must still be there at the end,
    // because a parse failure goes to the log only.
    Setting::instance()->setError(QStringLiteral("earlier"));
    QSignalSpy errors(Setting::instance(), &Setting::hasError);
    QSignalSpy records(Setting::instance(), &Setting::newLog);
    ModalScript script;
    // The quote in the typed text closes the JSON string too early once it is filled in, leaving
    // {"note": "a"b"}.
    script.then(ModalScript::acceptInput(QStringLiteral("a\"b")));

    QCOMPARE(Setting::loadRequest(QStringLiteral("note")), QJsonObject());
    QVERIFY(script.allAnswered());

    const QString expanded = QStringLiteral("{\"note\": \"a\"b\"}");
    QJsonParseError error;
    // Parsing the same text here supplies Qt's own error wording for the expected record.
    QJsonDocument::fromJson(expanded.toUtf8(), &error);
    const QList<YBLog> logged = recordsIn(records);
    QCOMPARE(logged.size(), 1);
    QCOMPARE(logged.at(0).level, 1);
    QCOMPARE(logged.at(0).text,
             QStringLiteral("Parse json error: %1. \n Error Json: %2")
                 .arg(error.errorString(), expanded));
    QCOMPARE(errors.count(), 0);
    QCOMPARE(Setting::lastError(), QStringLiteral("earlier"));
}

void TestRequestFiles::readReqDataReturnsStoredText()
{
    // Has a comment, a placeholder and no closing brace. All three must come back unchanged, since
    // the text is meant for editing and is neither expanded nor parsed.
    const QByteArray stored("/* 注释 */ {\"id\": \"%SESSION_trans_id%\"");
    QVERIFY(config->writeFile("ReqData_raw.json", stored));
    Setting::session()->insert(QStringLiteral("trans_id"), QStringLiteral("T9"));
    QCOMPARE(Setting::readReqData(QStringLiteral("raw"), Kind), QString::fromUtf8(stored));
}

void TestRequestFiles::readReqDataOpenFailure_data()
{
    QTest::addColumn<QString>("situation");
    QTest::newRow("missing") << "missing";
    QTest::newRow("directory") << "directory";
    QTest::newRow("gone after listing") << "gone";
}

void TestRequestFiles::readReqDataOpenFailure()
{
    QFETCH(QString, situation);
    const QString path = config->filePath(QStringLiteral("ReqData_x.json"));
    if (situation == "directory")
        QVERIFY(QDir().mkdir(path));
    // The file is listed and then removed before it is read, as when another program deletes it in
    // between.
    if (situation == "gone") {
        QVERIFY(config->writeFile("ReqData_x.json", "{}"));
        QCOMPARE(Setting::listReqData(Kind), QStringList {"x"});
        QVERIFY(QFile::remove(path));
    }
    QSignalSpy errors(Setting::instance(), &Setting::hasError);

    QCOMPARE(Setting::readReqData(QStringLiteral("x"), Kind), QString());
    QCOMPARE(Setting::lastError(), QStringLiteral("Open %1 filed. %2").arg(path, openError(path)));
    QCOMPARE(errors.count(), 1);
}

void TestRequestFiles::saveReqDataReplacesContent()
{
    QVERIFY(Setting::saveReqData(QStringLiteral("x"), QStringLiteral("第一 %SESSION_a%"), Kind));
    const QString path = config->filePath(QStringLiteral("ReqData_x.json"));
    // The placeholder is stored as written; it is filled in only when a request is loaded.
    QCOMPARE(FileTree::contentOf(path), QStringLiteral("第一 %SESSION_a%").toUtf8());

    // The new text is shorter than the old one, so any bytes left over from the first save would
    // show.
    QVERIFY(Setting::saveReqData(QStringLiteral("x"), QStringLiteral("second"), Kind));
    QCOMPARE(FileTree::contentOf(path), QByteArray("second"));
    QCOMPARE(Setting::listReqData(Kind), QStringList {"x"});
    // Hidden files are included, so a temporary file left behind by the save would be found.
    QCOMPARE(QDir(config->path()).entryList(QDir::Files | QDir::Hidden),
             QStringList {"ReqData_x.json"});
}

void TestRequestFiles::saveReqDataOpenFailure_data()
{
    QTest::addColumn<bool>("missingDirectory");
    QTest::newRow("directory in place of the file") << false;
    QTest::newRow("configuration directory missing") << true;
}

void TestRequestFiles::saveReqDataOpenFailure()
{
    QFETCH(bool, missingDirectory);
    if (missingDirectory)
        Setting::useSettingDir(config->filePath(QStringLiteral("missing")));
    else
        QVERIFY(QDir(config->path()).mkdir(QStringLiteral("ReqData_x.json")));
    const QString path = Setting::settingDir() + QStringLiteral("/ReqData_x.json");
    // Opened the same way on the same path to learn the expected message. It has to fail, or the
    // situation has not been set up properly.
    QSaveFile probe(path);
    QVERIFY(!probe.open(QIODevice::WriteOnly));
    QSignalSpy errors(Setting::instance(), &Setting::hasError);

    QVERIFY(!Setting::saveReqData(QStringLiteral("x"), QStringLiteral("content"), Kind));
    QCOMPARE(Setting::lastError(),
             QStringLiteral("Open %1 filed. %2").arg(path, probe.errorString()));
    QCOMPARE(errors.count(), 1);
}

void TestRequestFiles::failedSaveKeepsPreviousContent()
{
#ifdef Q_OS_UNIX
    QVERIFY(Setting::saveReqData(QStringLiteral("x"), QStringLiteral("previous"), Kind));
    const QString path = config->filePath(QStringLiteral("ReqData_x.json"));
    // Starts as true, so the check below passes only if the save really reported a failure.
    bool saved = true;
    {
        // The block ends the limit before anything else is checked. The text has 1 << 20 = 1048576
        // characters, sixteen times the 65536 bytes allowed, so the save breaks off partway.
        FileSizeLimit limit(64 * 1024);
        if (!limit.isActive())
            QSKIP("the file size limit cannot be lowered here");
        saved = Setting::saveReqData(QStringLiteral("x"), QString(1 << 20, QLatin1Char('n')), Kind);
    }
    QVERIFY(!saved);
    QCOMPARE(Setting::lastError(),
             QStringLiteral("Write %1 filed. %2")
                 .arg(path, QString::fromLocal8Bit(std::strerror(EFBIG))));
    // The old content is intact because the new one takes its place only after it has been written
    // completely.
    QCOMPARE(FileTree::contentOf(path), QByteArray("previous"));
    QCOMPARE(QDir(config->path()).entryList(QDir::Files | QDir::Hidden),
             QStringList {"ReqData_x.json"});
#else
    QSKIP("needs a file size limit");
#endif
}

// Qt's save file reports success when its buffered bytes could not reach a
// full disk; the save must fail instead, with the file system's message.
void TestRequestFiles::fullDiskKeepsPreviousContent()
{
#ifdef Q_OS_LINUX
    QTemporaryDir dir;
    // Declared after dir and so destroyed first, while the folder it is mounted on still exists.
    TmpfsMount disk(dir.path(), QStringLiteral("64k"));
    if (!disk.isMounted())
        QSKIP(qPrintable(QStringLiteral("cannot mount a small tmpfs here (%1); the file size "
                                        "limit test stands in for it")
                             .arg(disk.error())));
    // The order matters: the folder is put in use once the disk is mounted, the first save needs
    // free room, and only then is the disk filled.
    Setting::useSettingDir(dir.path());
    const QByteArray previous(1000, 'p');
    QVERIFY(Setting::saveReqData(QStringLiteral("x"), QString::fromLatin1(previous), Kind));
    QVERIFY(disk.fill());

    // 500 bytes are few enough to wait in the write buffer, so the full disk is noticed only when
    // the buffer is written out.
    QVERIFY(!Setting::saveReqData(QStringLiteral("x"), QString(500, QLatin1Char('n')), Kind));
    const QString path = dir.path() + QStringLiteral("/ReqData_x.json");
    QCOMPARE(Setting::lastError(),
             QStringLiteral("Write %1 filed. %2")
                 .arg(path, QString::fromLocal8Bit(std::strerror(ENOSPC))));
    QCOMPARE(FileTree::contentOf(path), previous);
    // Only the file that filled the disk and the old request are left, with no temporary file
    // beside them.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
             QStringList({"filler", "ReqData_x.json"}));
#else
    QSKIP("mounts a tmpfs");
#endif
}

void TestRequestFiles::deleteReqDataRemovesFile()
{
    QVERIFY(config->writeFile("ReqData_x.json", "{}"));
    QVERIFY(Setting::deleteReqData(QStringLiteral("x"), Kind));
    QVERIFY(!QFile::exists(config->filePath(QStringLiteral("ReqData_x.json"))));
    QCOMPARE(Setting::listReqData(Kind), QStringList());
}

void TestRequestFiles::deleteReqDataOfMissingFile()
{
    Setting::instance()->setError(QStringLiteral("earlier"));
    QSignalSpy errors(Setting::instance(), &Setting::hasError);
    QSignalSpy records(Setting::instance(), &Setting::newLog);
    // Removing the same missing file here gives the message that the log record must carry.
    QFile probe(config->filePath(QStringLiteral("ReqData_gone.json")));
    QVERIFY(!probe.remove());

    QVERIFY(!Setting::deleteReqData(QStringLiteral("gone"), Kind));
    const QList<YBLog> logged = recordsIn(records);
    QCOMPARE(logged.size(), 1);
    QCOMPARE(logged.at(0).level, 1);
    QCOMPARE(logged.at(0).text, probe.errorString());
    // A failed delete is only logged: no hasError signal, and the earlier error stays.
    QCOMPARE(errors.count(), 0);
    QCOMPARE(Setting::lastError(), QStringLiteral("earlier"));
}

// safe is the stricter of the two: in these rows a safe name is also reachable, but a name can be
// reachable without being safe.
void TestRequestFiles::safeNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("safe"); // may be made
    QTest::addColumn<bool>("reachable"); // may be read
    QTest::newRow("plain") << "pay" << true << true;
    QTest::newRow("Chinese") << "会员查询" << true << true;
    QTest::newRow("blanks kept") << " a b " << true << true;
    QTest::newRow("three dots") << "..." << true << true;
    QTest::newRow("hidden-looking") << ".x" << true << true;
    QTest::newRow("dot dot inside") << "a..b" << true << true;
    // Allowed because the prefix still makes a proper file name, ReqData_.json.
    QTest::newRow("empty") << "" << true << true;
    QTest::newRow("slash") << "a/b" << false << false;
    QTest::newRow("backslash") << "a\\b" << false << false;
    // A NUL would end the path early in system calls that take C strings.
    QTest::newRow("NUL") << QStringLiteral("a") + QChar(0) + QStringLiteral("b") << false << false;
    QTest::newRow("dot") << "." << false << false;
    QTest::newRow("dot dot") << ".." << false << false;
    // With its prefix the file is called ReqData_CON.json, which is no device. Names used without
    // a prefix are tested in deviceNames.
    QTest::newRow("device name with a prefix") << "CON" << true << true;
    // Characters that Windows does not allow in file names, so such files may be read but not
    // made. The row name shows the code in hex because tab and 0x1f cannot be printed; "<" gives
    // "holds 3c".
    for (const char *c : {"<", ">", ":", "\"", "|", "?", "*", "\t", "\x1f"})
        QTest::newRow(qPrintable(QByteArray("holds " + QByteArray(c).toHex()).constData()))
            << QStringLiteral("a%1b").arg(QLatin1String(c)) << false << true;
}

void TestRequestFiles::safeNames()
{
    QFETCH(QString, name);
    QFETCH(bool, safe);
    QFETCH(bool, reachable);
    QCOMPARE(Setting::isSafeRequestName(name), safe);
    QCOMPARE(Setting::isReachableRequestName(name), reachable);
}

void TestRequestFiles::refusedNames_data()
{
    QTest::addColumn<QString>("name");
    // Also selects the expected result for each operation in refusedNames.
    QTest::addColumn<bool>("leaves"); // the name leads out of the directory
    QTest::newRow("parent") << "../outside" << true;
    QTest::newRow("subdirectory") << "sub/inner" << true;
    QTest::newRow("backslash") << "sub\\inner" << true;
    QTest::newRow("NUL") << QStringLiteral("x") + QChar(0) + QStringLiteral("y") << true;
    QTest::newRow("dot") << "." << true;
    QTest::newRow("dot dot") << ".." << true;
#ifndef Q_OS_WIN
    // Files that this platform holds and Windows would not.
    QTest::newRow("colon") << "a:b" << false;
    QTest::newRow("question mark") << "what?" << false;
    QTest::newRow("line break") << "a\nb" << false;
#endif
}

// Files wait where each operation would reach without the check. A name that
// leads out of the directory is refused everywhere: nothing may be read,
// replaced, removed or created. One that only Windows could not hold is
// refused where a file would be made, and its existing files are used.
void TestRequestFiles::refusedNames()
{
    QFETCH(QString, name);
    QFETCH(bool, leaves);
    // The settings folder is one level down, so a name like ../outside still lands inside outer,
    // where the snapshot can see it.
    QTemporaryDir outer;
    const QString dir = outer.filePath(QStringLiteral("config"));
    QVERIFY(QDir().mkdir(dir));
    Setting::useSettingDir(dir);
    // No file can have a NUL in its name, so nothing is put in place for that row.
    if (!name.contains(QChar(0))) {
        QVERIFY(FileTree::writeFile(QStringLiteral("%1/%2.json").arg(dir, name), "{\"leak\": 1}"));
        QVERIFY(FileTree::writeFile(QStringLiteral("%1/ReqData_%2.json").arg(dir, name), "leak"));
    }
    const QMap<QString, QByteArray> before = FileTree::snapshot(outer.path());
    QSignalSpy errors(Setting::instance(), &Setting::hasError);
    QSignalSpy records(Setting::instance(), &Setting::newLog);

    Setting::instance()->setError(QString());
    // Cleared after setError, so that a signal from the setup is not counted as one from the call
    // under test.
    errors.clear();
    const QJsonObject loaded {{"leak", 1}};
    // A name that stays inside, such as a:b, loads the waiting file; one that leads out gives an
    // empty object.
    QCOMPARE(Setting::loadRequest(name), leaves ? QJsonObject() : loaded);
    QCOMPARE(Setting::lastError().contains(name), leaves);
    QCOMPARE(errors.count(), leaves ? 1 : 0);

    Setting::instance()->setError(QString());
    errors.clear();
    QCOMPARE(Setting::readReqData(name, Kind), leaves ? QString() : QStringLiteral("leak"));
    QCOMPARE(Setting::lastError().contains(name), leaves);
    QCOMPARE(errors.count(), leaves ? 1 : 0);

    Setting::instance()->setError(QString());
    errors.clear();
    // Refused in each row, even where the file exists already, because saving can make a file.
    QVERIFY(!Setting::saveReqData(name, QStringLiteral("replaced"), Kind));
    QVERIFY(Setting::lastError().contains(name));
    QCOMPARE(errors.count(), 1);
    QCOMPARE(FileTree::snapshot(outer.path()), before);

    Setting::instance()->setError(QStringLiteral("earlier"));
    errors.clear();
    records.clear();
    // Deleting makes no file, so a name like what? is accepted and its file goes away.
    QCOMPARE(Setting::deleteReqData(name, Kind), !leaves);
    if (leaves) {
        // A refused delete goes to the log and leaves lastError alone, unlike the three operations
        // above.
        QCOMPARE(records.count(), 1);
        const YBLog refusal = records.at(0).at(0).value<YBLog>();
        QCOMPARE(refusal.level, 1);
        QVERIFY(refusal.text.contains(name));
        QCOMPARE(FileTree::snapshot(outer.path()), before);
    } else {
        QVERIFY(!QFile::exists(QStringLiteral("%1/ReqData_%2.json").arg(dir, name)));
    }
    QCOMPARE(errors.count(), 0);
    QCOMPARE(Setting::lastError(), QStringLiteral("earlier"));
}

void TestRequestFiles::deviceNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("refused");
#ifdef Q_OS_WIN
    const bool device = true;
#else
    // Elsewhere they are files like any other, which a user may already have.
    const bool device = false;
#endif
    // The mixed case shows that device names are recognised whatever their case.
    for (const char *name : {"CON", "prn", "Aux", "NUL", "COM1", "com9", "LPT1", "lpt9"})
        QTest::newRow(name) << name << device;
    // These only resemble devices: a number outside 1 to 9, a longer word, a prefix or a leading
    // blank.
    for (const char *name : {"COM0", "LPT10", "CONSOLE", "ReqPOS_CON", " CON"})
        QTest::newRow(name) << name << false;
}

// Template files carry no prefix, so on Windows their names must not be devices.
void TestRequestFiles::deviceNames()
{
    QFETCH(QString, name);
    QFETCH(bool, refused);
    QVERIFY(config->writeFile(name + QStringLiteral(".json"), "{\"a\": 1}"));
    Setting::instance()->setError(QString());

    // The file holds {"a": 1}, so an empty result can only mean that it was not loaded.
    QCOMPARE(Setting::loadRequest(name).isEmpty(), refused);
    QCOMPARE(
        Setting::lastError().startsWith(QStringLiteral("Request name \"%1\" refused: ").arg(name)),
        refused);
}

void TestRequestFiles::linksOutOfTheDirectory()
{
#ifdef Q_OS_UNIX
    QTemporaryDir elsewhere;
    const QString victim = elsewhere.filePath(QStringLiteral("victim.json"));
    QVERIFY(FileTree::writeFile(victim, "untouched"));
    QVERIFY(QFile::link(victim, config->filePath(QStringLiteral("ReqData_out.json"))));
    // The target does not exist. Writing through this link would create a file outside the
    // settings folder.
    QVERIFY(QFile::link(elsewhere.filePath(QStringLiteral("new.json")),
                        config->filePath(QStringLiteral("ReqData_dangling.json"))));
    QVERIFY(config->writeFile("ReqData_in.json", "inside"));
    QVERIFY(QFile::link(config->filePath(QStringLiteral("ReqData_in.json")),
                        config->filePath(QStringLiteral("ReqData_alias.json"))));
    QSignalSpy records(Setting::instance(), &Setting::newLog);

    for (const QString &name : {QStringLiteral("out"), QStringLiteral("dangling")}) {
        QVERIFY(!Setting::saveReqData(name, QStringLiteral("replaced"), Kind));
        QVERIFY(Setting::lastError().startsWith(
            QStringLiteral("Request name \"%1\" refused: ").arg(name)));
        // Drops whatever the save has logged, so the single record counted next comes from the
        // delete.
        records.clear();
        QVERIFY(!Setting::deleteReqData(name, Kind));
        QCOMPARE(recordsIn(records).size(), 1);
        QVERIFY(recordsIn(records).at(0).text.startsWith(
            QStringLiteral("Request name \"%1\" refused: ").arg(name)));
    }
    QCOMPARE(FileTree::contentOf(victim), QByteArray("untouched"));
    QVERIFY(!QFileInfo::exists(elsewhere.filePath(QStringLiteral("new.json"))));
    // The refused delete must leave the link itself in place too, not just its target.
    QVERIFY(QFileInfo(config->filePath(QStringLiteral("ReqData_out.json"))).isSymLink());

    // A link whose target stays in the folder is allowed and followed, so the new text ends up in
    // ReqData_in.json.
    QVERIFY(Setting::saveReqData(QStringLiteral("alias"), QStringLiteral("through"), Kind));
    QCOMPARE(FileTree::contentOf(config->filePath(QStringLiteral("ReqData_in.json"))),
             QByteArray("through"));
#else
    QSKIP("makes symbolic links");
#endif
}

POS_TEST_MAIN(TestRequestFiles)
#include "tst_requestfiles.moc"

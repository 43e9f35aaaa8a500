/*
 * Puts one spoiled copy of the YAML files per row of a table into a temporary directory, then runs
 * the checker once over the original directory and the copies. Qt Test calls initTestCase() first,
 * and it does the copying and the run and keeps the output. Each test row then starts no process:
 * it picks the output lines that begin with its own directory and compares them with the problem
 * it expects. A mistake's name ties this together, being both the row's tag and the directory of
 * its copy.
 */
#include "testmain.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

// The Kubernetes manifests, checked without a cluster by check_manifests.py:
// the real ones pass, and a copy with one mistake is caught and named. One run
// of the checker takes them all, since each python3 start costs a third of a
// second.
class TestManifests : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void manifests_data();
    void manifests();

private:
    QString problemsOf(const QString &dir) const;

    QTemporaryDir m_copies;
    // absolutePath() also resolves the "..", and the same string goes to the checker and serves as
    // the prefix looked for in its output.
    QString m_manifests
        = QDir(QStringLiteral(POS_EXAMPLE_DIR "/../../docs/kubernetes")).absolutePath();
    QStringList m_output;
    // Set from the checker's output; while false, the rows with needsModels are skipped.
    bool m_models = false;
};

struct Mistake
{
    // Must be unique and fit for a directory name: with a duplicate, the later copy would
    // overwrite the earlier one.
    const char *name;
    const char *file;
    // Must match the file to the space and newline; every occurrence is replaced.
    const char *from;
    const char *to;
    // A part of the expected output. It must not be empty, since manifests() takes empty to mean
    // that no problem may be reported.
    const char *problem;
    bool needsModels;
};

static const Mistake mistakes[] = {
    {"unknown field", "load-job.yaml", "  completionMode: Indexed\n",
     "  completionMode: Indexed\n  paralelism: 4\n", ".paralelism: unknown field", true},
    {"required field missing", "merge-job.yaml", "        - name: merge\n", "        -\n",
     "Invalid value for `name`, must not be `None`", true},
    {"ConfigMap key with a Chinese name", "configmap.yaml", "  row-member-query.json: |",
     "  ReqPOS_按行查会员.json: |", "data key 'ReqPOS_按行查会员.json'", false},
    {"item path out of the volume", "load-job.yaml", "path: ReqPOS_按行查会员.json",
     "path: ../ReqPOS_按行查会员.json", "must be relative and without '..'", false},
    {"option load does not take", "load-job.yaml", "--run-id \"${RUN}x$i\"",
     "--runid \"${RUN}x$i\"", "--runid: not an option of lumora-pos-cli load", false},
    {"option the demo service does not take", "demo-service.yaml", "\"--members\"", "\"--member\"",
     "--member: not an option of lumora-demo-service", false},
    {"completions apart from parallelism", "load-job.yaml", "  completions: 4", "  completions: 3",
     "parallelism, completions and SHARDS differ", false},
    {"merge expecting other shards", "merge-job.yaml", "- name: SHARDS\n              value: \"4\"",
     "- name: SHARDS\n              value: \"5\"", "SHARDS is '5', the load Job's '4'", false},
    {"scenario sending a file not mounted", "configmap.yaml", "\"send\": \"ReqPOS_按行查会员\"",
     "\"send\": \"ReqPOS_手机号查会员\"", "sends ReqPOS_手机号查会员", false},
    {"claim not defined", "merge-job.yaml", "claimName: lumora-load-reports",
     "claimName: lumora-reports", "no PersistentVolumeClaim 'lumora-reports'", false},
    {"copy of the example gone stale", "configmap.yaml", "\"WaitReadTime\": 5",
     "\"WaitReadTime\": 6", "settings.json differs from the example's", false},
    {"run ConfigMap without RUN", "run.yaml",
     "  RUN: ", "  RUNS: ", "no ConfigMap 'lumora-load-run' with the key 'RUN'", false},
};

void TestManifests::initTestCase()
{
    const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"));
    if (python.isEmpty())
        QSKIP("no python3 on PATH to run check_manifests.py");
    QVERIFY(m_copies.isValid());
    QStringList dirs {m_manifests};
    const QStringList files = QDir(m_manifests).entryList({QStringLiteral("*.yaml")});
    // A wrong path gives an empty list, which would leave nothing to copy.
    QVERIFY(files.contains(QStringLiteral("load-job.yaml")));
    for (const Mistake &mistake : mistakes) {
        const QString dir = m_copies.filePath(QString::fromUtf8(mistake.name));
        QVERIFY(QDir().mkpath(dir));
        // All files are copied, not just the altered one, as some mistakes show only between
        // files: SHARDS "5" in merge-job.yaml is wrong against the "4" in load-job.yaml.
        for (const QString &file : files) {
            QFile in(m_manifests + QLatin1Char('/') + file);
            QVERIFY(in.open(QIODevice::ReadOnly));
            QString text = QString::fromUtf8(in.readAll());
            if (file == QLatin1String(mistake.file)) {
                const QString from = QString::fromUtf8(mistake.from);
                // The mistake must really be made, or its row would pass on the real manifests.
                QVERIFY2(text.contains(from), mistake.name);
                text.replace(from, QString::fromUtf8(mistake.to));
            }
            // Leaving the loop body closes the file, so its text is on disk before the checker
            // starts.
            QFile out(dir + QLatin1Char('/') + file);
            QVERIFY(out.open(QIODevice::WriteOnly));
            out.write(text.toUtf8());
        }
        dirs << dir;
    }
    QProcess checker;
    checker.start(python,
                  QStringList {QStringLiteral(POS_EXAMPLE_DIR "/../../tests/check_manifests.py"),
                               QStringLiteral("--cli"), QStringLiteral(POS_CLI),
                               QStringLiteral("--demo"), QStringLiteral(POS_DEMO_SERVICE),
                               QStringLiteral("--examples"), QStringLiteral(POS_EXAMPLE_DIR)}
                      + dirs);
    // False as well when the process could not be started, not only after 60 seconds.
    QVERIFY(checker.waitForFinished(60000));
    const QString out = QString::fromUtf8(checker.readAllStandardOutput());
    // Exit code 77 is taken as a skip, with the output as its reason; skipping here skips all
    // rows.
    if (checker.exitCode() == 77)
        QSKIP(qPrintable(out));
    // 1 is the good result here: the copies hold mistakes, so 0 would mean that none was noticed.
    QVERIFY2(checker.exitCode() == 1, qPrintable(out + checker.readAllStandardError()));
    // Without SkipEmptyParts a closing newline would make last() below an empty string.
    m_output = out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    m_models = out.contains(QStringLiteral("checked against the Kubernetes API models"));
    qInfo("%s", qPrintable(m_output.last()));
}

QString TestManifests::problemsOf(const QString &dir) const
{
    QStringList lines;
    // The slash keeps a directory from also matching one whose name merely starts the same.
    for (const QString &line : m_output)
        if (line.startsWith(dir + QLatin1Char('/')))
            lines << line;
    return lines.join(QLatin1Char('\n'));
}

void TestManifests::manifests_data()
{
    QTest::addColumn<QString>("dir");
    QTest::addColumn<QString>("problem");
    QTest::addColumn<bool>("needsModels");
    // The empty problem marks the row that must have no output lines at all.
    QTest::newRow("the manifests as they are") << m_manifests << QString() << false;
    for (const Mistake &mistake : mistakes)
        QTest::newRow(mistake.name) << m_copies.filePath(QString::fromUtf8(mistake.name))
                                    << QString::fromUtf8(mistake.problem) << mistake.needsModels;
}

void TestManifests::manifests()
{
    QFETCH(QString, dir);
    QFETCH(QString, problem);
    QFETCH(bool, needsModels);
    if (needsModels && !m_models)
        QSKIP("the Kubernetes API models are not installed (scripts/install-deps.sh --image)");
    // Further problems in the same copy do not fail its row, as long as the expected one is among
    // them.
    const QString problems = problemsOf(dir);
    if (problem.isEmpty())
        QVERIFY2(problems.isEmpty(), qPrintable(problems));
    else
        QVERIFY2(problems.contains(problem), qPrintable(problems));
}

POS_TEST_MAIN(TestManifests)
#include "tst_manifests.moc"

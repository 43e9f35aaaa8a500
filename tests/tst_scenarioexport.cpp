/*
 * Checks that recorded exchanges are exported as a scenario: a JSON array of steps that send a
 * template or raw text, set session values, expect a status code and capture ids for later steps.
 * The table-driven tests build history rows by hand, export them and compare the steps or the
 * refusal message. The last test goes the whole way: it sends requests to a demo service, reads
 * the rows back from a history database, exports them and runs the result from the command line
 * against a second service process. The tables take directories and templates from the members, so
 * initTestCase must copy the example first, and the last test has to fill the session map shared
 * through Setting before each send that depends on it.
 */
#include "clirun.h"
#include "demoserviceprocess.h"
#include "exchangeevents.h"
#include "exchangeorigin.h"
#include "filetree.h"
#include "history.h"
#include "jsonparser.h"
#include "jsonreader.h"
#include "jsonutil.h"
#include "replystatus.h"
#include "scenario.h"
#include "scenarioexport.h"
#include "setting.h"
#include "tempconfig.h"
#include "testmain.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSqlQuery>

namespace {

// An upper limit, not a delay: qWaitFor returns as soon as its condition holds.
constexpr int WaitMs = 20000;

// Serves both as template name and as source, since a query is recorded under its template's own
// name, while payments and refunds have a source such as "pay:会员余额" beside the template
// "pay_balance".
const QString Query = QStringLiteral("ReqPOS_手机号查会员");

// A row as the history gives it back, its reply judged as the engine judges one.
HistoryEntry row(const QString &dir, const QString &source, const QString &templateName,
                 const QByteArray &sent, const QByteArray &reply,
                 const QJsonObject &session = QJsonObject(),
                 const QJsonObject &inputs = QJsonObject())
{
    // Starts from a default record, so whatever is not assigned below, such as the error text,
    // keeps its default. The id and start time are left to numbered() or to the caller.
    HistoryEntry entry;
    entry.configDir = dir;
    ExchangeRecord &record = entry.record;
    record.source = source;
    record.templateName = templateName;
    record.sent = sent;
    record.received = reply;
    record.session = session;
    record.inputs = inputs;
    const QJsonDocument document = JsonParser::parse(reply);
    // The object test comes first because object() on anything else gives an empty object, which
    // would make an unreadable reply look like one that merely lacks a status.
    record.verdict = !document.isObject()           ? ExchangeRecord::Verdict::Unreadable
        : ReplyStatus::isSuccess(document.object()) ? ExchangeRecord::Verdict::Accepted
                                                    : ExchangeRecord::Verdict::Refused;
    record.statusCode = ReplyStatus::statusCode(document.object());
    // Derived from the finished record, so it must come after the verdict and status code are set.
    entry.outcome = HistoryOutcomes::of(record);
    return entry;
}

// A row whose exchange ended without a reply.
HistoryEntry failed(HistoryEntry entry, ExchangeRecord::Outcome outcome, const QString &error)
{
    // The entry was passed by value, so the caller's row is untouched. Everything row() derived
    // from the reply has to be cleared along with it, or the record would claim both a failure and
    // a judged answer.
    entry.record.outcome = outcome;
    entry.record.error = error;
    entry.record.received.clear();
    entry.record.verdict = ExchangeRecord::Verdict::None;
    entry.record.statusCode.reset();
    // Worked out again because row() computed it from the reply that has just been removed.
    entry.outcome = HistoryOutcomes::of(entry.record);
    return entry;
}

// Ids and times in the order given.
QVector<HistoryEntry> numbered(QVector<HistoryEntry> entries)
{
    // Rows end up one second apart: the third gets id 3 and start 1700000002000. Order by time and
    // order by id therefore agree, and cases that need them to differ set the fields themselves.
    for (int i = 0; i < entries.size(); ++i) {
        entries[i].id = i + 1;
        entries[i].record.startMs = 1700000000000 + 1000 * i;
    }
    return entries;
}

// For failure messages. Objects are written out as JSON; any other value goes through toString(),
// which gives an empty string for numbers and arrays.
QString text(const QJsonValue &value)
{
    return value.isObject() ? jsonToString(value, true) : value.toString();
}

} // namespace

// Recorded exchanges become a scenario that replays them.
class TestScenarioExport : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    // Qt Test calls the _data twin first and then runs the test slot once for each row it added.
    // initTestCase has run by then, so the directories used in the rows exist.
    void rowsBecomeSteps_data();
    void rowsBecomeSteps();
    void refusesWhatCannotBeOneScenario_data();
    void refusesWhatCannotBeOneScenario();
    void replaysAgainstAnotherService();

private:
    // The export of entries, checked to be a scenario the runner reads.
    QJsonArray exported(const QVector<HistoryEntry> &entries);
    // Sends the template as the register does, with prompt's answers.
    QJsonObject send(const QString &name, const QString &source);

    TempConfig m_config; // the example, as the rows were made in it
    // Scratch space for the service logs, the history database and the exported scenario; its path
    // also stands in as a second configuration directory in the refusal cases.
    TempConfig m_files;
    DemoServiceProcess m_recording;
    // Separate from m_recording so that the replay meets a process holding none of the recorded
    // members, payments or ids.
    DemoServiceProcess m_replaying;
};

void TestScenarioExport::initTestCase()
{
    // The templates must really be there: the cases below tell a template that still exists from
    // one that is gone by what this directory holds.
    QVERIFY(FileTree::copy(QStringLiteral(POS_EXAMPLE_DIR), m_config.path()));
    m_recording.setLogFile(m_files.filePath(QStringLiteral("recording.log")));
    m_replaying.setLogFile(m_files.filePath(QStringLiteral("replaying.log")));
}

void TestScenarioExport::cleanupTestCase()
{
    m_recording.stop();
    m_replaying.stop();
}

// Hands back an empty array on any failure, with the reason in a warning. Each row of
// rowsBecomeSteps expects at least one step, so the size comparison there then fails.
QJsonArray TestScenarioExport::exported(const QVector<HistoryEntry> &entries)
{
    QByteArray json;
    QString error;
    if (!ScenarioExport::write(entries, &json, &error)) {
        qWarning() << error;
        return QJsonArray();
    }
    // Reading the text back with the runner's own parser catches steps that are valid JSON but not
    // a valid scenario.
    Scenario scenario;
    if (!scenario.parse(json, &error)) {
        qWarning() << error << json;
        return QJsonArray();
    }
    // Looks only at the start: the first step is indented by four spaces and its first key by
    // eight.
    if (!json.startsWith("[\n    {\n        \"")) {
        qWarning() << "not indented by four:" << json;
        return QJsonArray();
    }
    return QJsonDocument::fromJson(json).array();
}

void TestScenarioExport::rowsBecomeSteps_data()
{
    QTest::addColumn<QVector<HistoryEntry>>("entries");
    // The steps as they must come out, except that a comment need only hold
    // the text given here.
    QTest::addColumn<QJsonArray>("steps");

    const QString dir = m_config.path();
    const QByteArray ok = R"({"statusCode": 100})";
    const QJsonObject expectOk {{"statusCode", 100}};
    const QByteArray request = R"({"action": "pay"})";
    // Every template row with a session carries these two values, yet no expected "set" lists
    // them: the exporter must leave them out.
    const QJsonObject opened {{"trans_id", "100110012026"}, {"business_date", "20261225"}};

    QJsonObject session = opened;
    session.insert("order_amount", 150);
    session.insert("products", "[]");
    QTest::newRow("template with its answers and session")
        << numbered({row(dir, Query, Query, request, ok, session, {{"手机号", "13800000001"}})})
        << QJsonArray {
               QJsonObject {{"send", Query},
                            {"input", QJsonObject {{"手机号", "13800000001"}}},
                            {"set", QJsonObject {{"order_amount", 150}, {"products", "[]"}}},
                            {"expect", expectOk}}};
    // The expected code is whatever the service answered, under the key it used. A refusal with
    // 422 thus becomes a step that passes only if it is refused again.
    QTest::newRow("status_code")
        << numbered({row(dir, "pay:会员余额", "pay_balance", request, R"({"status_code": 422})")})
        << QJsonArray {QJsonObject {{"send", "pay_balance"},
                                    {"expect", QJsonObject {{"status_code", 422}}}}};
    QTest::newRow("statusCode when both")
        << numbered({row(dir, "pay:会员余额", "pay_balance", request,
                         R"({"status_code": 100, "statusCode": 300})")})
        << QJsonArray {QJsonObject {{"send", "pay_balance"},
                                    {"expect", QJsonObject {{"statusCode", 300}}}}};
    // Without a code there is nothing to compare, so the step has no "expect" and a comment says
    // why.
    QTest::newRow("no status code")
        << numbered({row(dir, "pay:会员余额", "pay_balance", request, R"({"msg": "?"})")})
        << QJsonArray {QJsonObject {{"send", "pay_balance"}, {"comment", "no status code"}}};

    // From here on this local hides the helper text() in this function. The leading space, the
    // comment, the placeholder and the final newline are there to show that a raw step keeps the
    // text exactly, with nothing trimmed or replaced.
    const QByteArray text = " {\"a\": \"%SESSION_x%\" /* kept */}\n";
    // None of these rows has a template name, so each becomes a raw step whatever its source says.
    // The session they carry must not turn into a "set", as raw text does not draw on it.
    for (const QString source : {"raw", "resend:raw", "resend:pay:会员余额", "scenario:s.json#2"})
        QTest::newRow(qPrintable("as sent, from " + source))
            << numbered({row(dir, source, QString(), text, ok, session)})
            << QJsonArray {QJsonObject {{"raw", QString::fromUtf8(text)}, {"expect", expectOk}}};
    // The length has to be given, because a constructor that looks for the end would stop at the
    // first byte and yield nothing. 14 covers the 13 characters written plus the literal's closing
    // NUL, so there is a NUL at the start, in the middle and at the end.
    const QByteArray nul("\0{\"a\": \"x\0y\"}", 14);
    QTest::newRow("NUL bytes as sent")
        << numbered({row(dir, "raw", QString(), nul, ok)})
        << QJsonArray {QJsonObject {{"raw", QString::fromUtf8(nul.constData(), nul.size())},
                                    {"expect", expectOk}}};
    // The byte 0xFF can never occur in UTF-8, so decoding puts U+FFFD in its place. The original
    // cannot be restored from the scenario, which is why the step must carry a comment.
    QTest::newRow("not UTF-8") << numbered({row(dir, "raw", QString(), "{\"a\": \"\xff\"}", ok)})
                               << QJsonArray {
                                      QJsonObject {{"raw", QStringLiteral("{\"a\": \"\uFFFD\"}")},
                                                   {"comment", "was not UTF-8 text"},
                                                   {"expect", expectOk}}};
    // No such template is in the copied example, so the step falls back to the text that was sent
    // and names the missing template in its comment.
    QTest::newRow("template gone")
        << numbered({row(dir, "ReqPOS_旧", "ReqPOS_旧", text, ok, session)})
        << QJsonArray {QJsonObject {{"raw", QString::fromUtf8(text)},
                                    {"comment", "The template ReqPOS_旧 is gone"},
                                    {"expect", expectOk}}};
    // The template exists here, but one of its session values could not survive a "set": a
    // comment, outer spaces, a session placeholder or a pair of percent signs. One such value is
    // enough to make the whole step raw.
    for (const char *value : {"a /* note */", " padded", "%SESSION_x%", "100%a%"}) {
        QJsonObject changing = session;
        changing.insert("note", value);
        QTest::addRow("session value the runner would change: %s", value)
            << numbered({row(dir, Query, Query, text, ok, changing)})
            << QJsonArray {QJsonObject {{"raw", QString::fromUtf8(text)},
                                        {"comment", "would not come out as it was"},
                                        {"expect", expectOk}}};
    }
    // The counterpart of "100%a%" above: a single percent sign cannot enclose a name, so the
    // template step stays and the value is set as it is.
    QJsonObject percent = session;
    percent.insert("note", "50% off");
    QTest::newRow("session value with a lone percent sign")
        << numbered({row(dir, Query, Query, request, ok, percent)})
        << QJsonArray {QJsonObject {
               {"send", Query},
               {"set",
                QJsonObject {{"order_amount", 150}, {"products", "[]"}, {"note", "50% off"}}},
               {"expect", expectOk}}};
    // The source hints at a template but the record names none. The exporter must not guess one
    // from the source; it sends the text raw and says so, unlike for the source "raw", which needs
    // no comment.
    for (const QString &source : {Query, QStringLiteral("pay:会员余额")})
        QTest::newRow(qPrintable("before templates were kept, from " + source))
            << numbered({row(dir, source, QString(), text, ok)})
            << QJsonArray {QJsonObject {{"raw", QString::fromUtf8(text)},
                                        {"comment", "Recorded before the history kept templates"},
                                        {"expect", expectOk}}};

    // A failed exchange still shows what was sent, so the step is kept, but with no reply there is
    // no "expect". The recorded error goes into the comment.
    QTest::newRow("connect failed")
        << numbered({failed(row(dir, "pay:会员余额", "pay_balance", request, ok),
                            ExchangeRecord::Outcome::ConnectFailed, "Connect failed.")})
        << QJsonArray {QJsonObject {{"send", "pay_balance"},
                                    {"comment", "No reply was judged (Connect failed.)"}}};
    // No error text is given here, so the wording has to come from the outcome itself.
    QTest::newRow("cancelled raw")
        << numbered({failed(row(dir, "raw", QString(), text, ok),
                            ExchangeRecord::Outcome::Cancelled, QString())})
        << QJsonArray {QJsonObject {{"raw", QString::fromUtf8(text)},
                                    {"comment", "(the exchange was cancelled)"}}};
    QTest::newRow("unreadable reply")
        << numbered({row(dir, "raw", QString(), text, "<html>")})
        << QJsonArray {QJsonObject {{"raw", QString::fromUtf8(text)},
                                    {"comment", "(the reply was not one JSON object)"}}};
    // An empty request cannot be replayed, so its row is dropped without leaving a step; only the
    // second row remains.
    QTest::newRow("nothing sent") << numbered(
        {row(dir, "raw", QString(), QByteArray(), ok), row(dir, "raw", QString(), text, ok)})
                                  << QJsonArray {QJsonObject {{"raw", QString::fromUtf8(text)},
                                                              {"expect", expectOk}}};

    // The list order, the ids and the times all disagree. The row at 3000 comes last although its
    // id is 1, and the two at 1000 are ordered by id as numbers: 9 before 10, where a comparison
    // as text would put "10" first.
    QVector<HistoryEntry> shuffled {row(dir, "raw", QString(), "3", ok),
                                    row(dir, "raw", QString(), "1", ok),
                                    row(dir, "raw", QString(), "2", ok)};
    shuffled[0].id = 1;
    shuffled[0].record.startMs = 3000;
    shuffled[1].id = 9;
    shuffled[1].record.startMs = 1000;
    shuffled[2].id = 10;
    shuffled[2].record.startMs = 1000;
    QTest::newRow("oldest first, then by id")
        << shuffled
        << QJsonArray {QJsonObject {{"raw", "1"}, {"expect", expectOk}},
                       QJsonObject {{"raw", "2"}, {"expect", expectOk}},
                       QJsonObject {{"raw", "3"}, {"expect", expectOk}}};

    // Both member ids are in the first reply, one at the top and one nested. The second step
    // therefore sets only order_amount, as the replayed reply will supply the ids. The third row
    // has YB2 where the session would still hold YB1, so that one value must be set.
    QJsonObject member = opened;
    member.insert("yb_id", "YB1");
    member.insert("yb_open_id", "O1");
    member.insert("order_amount", 150);
    QJsonObject otherMember = member;
    otherMember.insert("yb_id", "YB2");
    QTest::newRow("member ids the reply leaves")
        << numbered({row(dir, Query, Query, request,
                         R"({"statusCode": 100, "yb_open_id": "O1", "member": {"yb_id": "YB1"}})"),
                     row(dir, "pay:会员余额", "pay_balance", request, ok, member),
                     row(dir, "pay:会员余额", "pay_balance", request, ok, otherMember)})
        << QJsonArray {QJsonObject {{"send", Query}, {"expect", expectOk}},
                       QJsonObject {{"send", "pay_balance"},
                                    {"set", QJsonObject {{"order_amount", 150}}},
                                    {"expect", expectOk}},
                       QJsonObject {{"send", "pay_balance"},
                                    {"set", QJsonObject {{"yb_id", "YB2"}}},
                                    {"expect", expectOk}}};
    // Only differences from the session left by the step before are set. 150.0 is the same JSON
    // number as 150 and is omitted, products changes from "[]" to "[1]", and paid_amount is new,
    // so its 0 counts as a value and must appear.
    QJsonObject later = opened;
    later.insert("order_amount", 150.0);
    later.insert("products", "[1]");
    later.insert("paid_amount", 0);
    QTest::newRow("values an earlier step set")
        << numbered({row(dir, "pay:会员余额", "pay_balance", request, ok, session),
                     row(dir, "pay:会员余额", "pay_balance", request, ok, later)})
        << QJsonArray {
               QJsonObject {{"send", "pay_balance"},
                            {"set", QJsonObject {{"order_amount", 150}, {"products", "[]"}}},
                            {"expect", expectOk}},
               QJsonObject {{"send", "pay_balance"},
                            {"set", QJsonObject {{"paid_amount", 0}, {"products", "[1]"}}},
                            {"expect", expectOk}}};

    // Holds the payment id one level down, so the captured path has to be "payment.yb_transId".
    const QByteArray paid
        = R"({"statusCode": 100, "yb_id": "YB1", "payment": {"yb_transId": "YBT9", "paid_total_amount": 150}})";
    // The id sits inside a string that is itself JSON, so the exporter has to replace part of a
    // session value and leave the rest, such as "pay_id":"2", alone.
    QJsonObject refund = opened;
    refund.insert("pay_ids", R"([{"pay_id":"2","pay_transId":"YBT9"}])");
    refund.insert("refund_amount", 150);
    // The number in pay_transId_2 is the step's position: the raw step in front makes the payment
    // the second step. A new service hands out its own ids, so the refund must take the id from
    // the replayed reply instead of repeating YBT9.
    QTest::newRow("payment id captured for the refund")
        << numbered({row(dir, "raw", QString(), text, ok),
                     row(dir, "pay:会员余额", "pay_balance", request, paid, session),
                     row(dir, "refund:会员余额", "refund_balance", request, ok, refund)})
        << QJsonArray {
               QJsonObject {{"raw", QString::fromUtf8(text)}, {"expect", expectOk}},
               QJsonObject {{"send", "pay_balance"},
                            {"set", QJsonObject {{"order_amount", 150}, {"products", "[]"}}},
                            {"expect", expectOk},
                            {"capture", QJsonObject {{"pay_transId_2", "payment.yb_transId"}}}},
               QJsonObject {
                   {"send", "refund_balance"},
                   {"set",
                    QJsonObject {
                        {"pay_ids", R"([{"pay_id":"2","pay_transId":"%SESSION_pay_transId_2%"}])"},
                        {"refund_amount", 150}}},
                   {"expect", expectOk}}};
    // Here the whole session value is the id, and the reply has it at the top, so the path has no
    // prefix. The reply of a raw step can be captured from as well.
    QJsonObject plain = opened;
    plain.insert("pay_transId", "YBT9");
    QTest::newRow("payment id at the top, in a raw step's reply")
        << numbered(
               {row(dir, "raw", QString(), text, R"({"statusCode": 100, "yb_transId": "YBT9"})"),
                row(dir, "refund:会员余额", "refund_balance", request, ok, plain)})
        << QJsonArray {
               QJsonObject {{"raw", QString::fromUtf8(text)},
                            {"expect", expectOk},
                            {"capture", QJsonObject {{"pay_transId_1", "yb_transId"}}}},
               QJsonObject {{"send", "refund_balance"},
                            {"set", QJsonObject {{"pay_transId", "%SESSION_pay_transId_1%"}}},
                            {"expect", expectOk}}};
    // T1 is the beginning of T12. Matching by substring would turn the refund's T12 into a
    // placeholder followed by a stray 2. As nothing uses T1 itself, the payment step gets no
    // "capture" either.
    const QByteArray paidShort = R"({"statusCode": 100, "payment": {"yb_transId": "T1"}})";
    QJsonObject longer = opened;
    longer.insert("pay_ids", R"([{"pay_transId":"T12"}])");
    QTest::newRow("an id that holds the payment's stays")
        << numbered({row(dir, "pay:会员余额", "pay_balance", request, paidShort),
                     row(dir, "refund:会员余额", "refund_balance", request, ok, longer)})
        << QJsonArray {
               QJsonObject {{"send", "pay_balance"}, {"expect", expectOk}},
               QJsonObject {{"send", "refund_balance"},
                            {"set", QJsonObject {{"pay_ids", R"([{"pay_transId":"T12"}])"}}},
                            {"expect", expectOk}}};
    // Both ids in one value: T12 must stay while the T1 after it is replaced, so the search may
    // not stop at the first partial match.
    QJsonObject both = opened;
    both.insert("pay_ids", R"([{"pay_transId":"T12"},{"pay_transId":"T1"}])");
    QTest::newRow("the payment's id beside one that holds it")
        << numbered({row(dir, "pay:会员余额", "pay_balance", request, paidShort),
                     row(dir, "refund:会员余额", "refund_balance", request, ok, both)})
        << QJsonArray {
               QJsonObject {{"send", "pay_balance"},
                            {"expect", expectOk},
                            {"capture", QJsonObject {{"pay_transId_1", "payment.yb_transId"}}}},
               QJsonObject {
                   {"send", "refund_balance"},
                   {"set",
                    QJsonObject {
                        {"pay_ids",
                         R"([{"pay_transId":"T12"},{"pay_transId":"%SESSION_pay_transId_1%"}])"}}},
                   {"expect", expectOk}}};
    // When two replies give the same id, the nearest one before the refund is used: step 2
    // captures, and step 1 is left without a capture nobody reads.
    QJsonObject again = opened;
    again.insert("pay_transId", "T1");
    QTest::newRow("two payments with one id, the later captured")
        << numbered({row(dir, "pay:会员余额", "pay_balance", request, paidShort),
                     row(dir, "pay:会员余额", "pay_balance", request, paidShort),
                     row(dir, "refund:会员余额", "refund_balance", request, ok, again)})
        << QJsonArray {
               QJsonObject {{"send", "pay_balance"}, {"expect", expectOk}},
               QJsonObject {{"send", "pay_balance"},
                            {"expect", expectOk},
                            {"capture", QJsonObject {{"pay_transId_2", "payment.yb_transId"}}}},
               QJsonObject {{"send", "refund_balance"},
                            {"set", QJsonObject {{"pay_transId", "%SESSION_pay_transId_2%"}}},
                            {"expect", expectOk}}};
    // YBT8 came from no reply in the export, so there is nothing to capture and the literal id is
    // kept.
    QJsonObject other = opened;
    other.insert("pay_ids", R"([{"pay_transId":"YBT8"}])");
    QTest::newRow("another payment's id stays")
        << numbered({row(dir, "pay:会员余额", "pay_balance", request, paid),
                     row(dir, "refund:会员余额", "refund_balance", request, ok, other)})
        << QJsonArray {
               QJsonObject {{"send", "pay_balance"}, {"expect", expectOk}},
               QJsonObject {{"send", "refund_balance"},
                            {"set", QJsonObject {{"pay_ids", R"([{"pay_transId":"YBT8"}])"}}},
                            {"expect", expectOk}}};
}

void TestScenarioExport::rowsBecomeSteps()
{
    QFETCH(QVector<HistoryEntry>, entries);
    QFETCH(QJsonArray, steps);

    const QJsonArray actual = exported(entries);
    // Ends the test on a mismatch, so the loop below never indexes past the actual steps.
    QCOMPARE(actual.size(), steps.size());
    for (int i = 0; i < steps.size(); ++i) {
        QJsonObject got = actual.at(i).toObject();
        QJsonObject want = steps.at(i).toObject();
        // Taken out of both objects so that they can be compared exactly without it. Comparing
        // QJsonObjects ignores the order of keys.
        const QString comment = got.take(QStringLiteral("comment")).toString();
        const QString wanted = want.take(QStringLiteral("comment")).toString();
        // A row that expects no comment demands that there is none; otherwise the given text need
        // only occur somewhere in it.
        QVERIFY2(wanted.isEmpty() ? comment.isEmpty() : comment.contains(wanted),
                 qPrintable(comment));
        QVERIFY2(got == want, qPrintable(text(got) + QStringLiteral(" instead of ") + text(want)));
    }
}

void TestScenarioExport::refusesWhatCannotBeOneScenario_data()
{
    QTest::addColumn<QVector<HistoryEntry>>("entries");
    QTest::addColumn<QString>("error");

    const QByteArray ok = R"({"statusCode": 100})";
    const QString a = m_config.path();
    const QString b = m_files.path();
    // Just a path for a third directory; the exporter refuses before anything in it would matter.
    const QString c = QDir(m_files.path()).filePath(QStringLiteral("c"));
    // Three directories are involved, but the message names only the first two distinct ones, a
    // and b.
    QTest::newRow("two directories")
        << numbered({row(a, "raw", QString(), "1", ok), row(a, "raw", QString(), "2", ok),
                     row(b, "raw", QString(), "3", ok), row(c, "raw", QString(), "4", ok)})
        << QStringLiteral("the rows come from two configuration directories: %1 and %2")
               .arg(QDir::toNativeSeparators(a), QDir::toNativeSeparators(b));
    QVector<HistoryEntry> late
        = numbered({row(a, "raw", QString(), "1", ok), row(b, "raw", QString(), "2", ok)});
    // Moves the first row to 5000 ms after the base time, while the second stays at 1000. The
    // directory of the older row, b, must now come first, so the message follows time and not list
    // order.
    late[0].record.startMs += 5000;
    QTest::newRow("two directories, the older named first")
        << late
        << QStringLiteral("the rows come from two configuration directories: %1 and %2")
               .arg(QDir::toNativeSeparators(b), QDir::toNativeSeparators(a));
    QTest::newRow("no rows") << QVector<HistoryEntry>()
                             << QStringLiteral("there are no rows to export");
    // A list whose rows are all dropped gets its own message, different from that of an empty
    // list.
    QTest::newRow("nothing sent") << numbered({row(a, "raw", QString(), QByteArray(), ok)})
                                  << QStringLiteral("none of the rows sent a request");
}

void TestScenarioExport::refusesWhatCannotBeOneScenario()
{
    QFETCH(QVector<HistoryEntry>, entries);
    QFETCH(QString, error);

    // A marker to show that a refused export leaves the caller's output as it was.
    QByteArray json = "untouched";
    QString message;
    QVERIFY(!ScenarioExport::write(entries, &json, &message));
    QCOMPARE(message, error);
    QCOMPARE(json, QByteArray("untouched"));
}

QJsonObject TestScenarioExport::send(const QString &name, const QString &source)
{
    ExchangeOrigin origin;
    origin.source = source;
    origin.templateName = name;
    // Loading the request also fills the trace inside origin, so this must come before sendJson,
    // which is given the whole origin.
    const QJsonObject request = Setting::loadRequest(name, &origin.trace);
    QJsonObject response;
    Setting::sendJson(request, response, origin);
    return response;
}

// A member query, a payment by balance, a refund the service refuses and
// one it takes, made as the register makes them and kept by the history,
// replay as a scenario against a service that has never seen them.
void TestScenarioExport::replaysAgainstAnotherService()
{
    TempConfig recording;
    QVERIFY(m_recording.start());
    // The service must be running first, as its port goes into the copied configuration.
    QVERIFY(recording.copyExample(m_recording.port()));
    recording.use();
    // Answers the phone number and leaves any other prompt empty; returning true lets the request
    // go on as if the cashier had confirmed.
    Setting::setInputPrompt([](const QString &key, QString *value) {
        *value = key == QStringLiteral("手机号") ? QStringLiteral("13800000001") : QString();
        return true;
    });
    // A reference to the shared map, not a copy: each insert below is what the next send() works
    // with. It is cleared first so that nothing left from before gets into the recorded rows.
    QMap<QString, QVariant> &session = *Setting::session();
    session.clear();
    session.insert("trans_id", "100110012026122501");
    session.insert("business_date", QDate::currentDate().toString("yyyyMMdd"));
    session.insert("order_amount", 150);
    session.insert("paid_amount", 0);
    session.insert("undis_amount", 0);
    session.insert("pay_ids", "[]");
    session.insert(
        "products",
        jsonToString(QJsonArray {QJsonObject {{"pid", "1008"}, {"price", 150}, {"consume_num", 1}}},
                     true));
    // A payment before the history opens gives the recorded one an id that
    // a fresh service does not give.
    session.insert("yb_id", "YB10002");
    QCOMPARE(JsonReader::toWholeNumber(send("pay_balance", "pay:会员余额").value("statusCode")),
             100);
    // The member query must be recorded without a member id, so that the id in the later payment
    // is one its reply supplied.
    session.remove("yb_id");

    History history;
    history.open(m_files.filePath(QStringLiteral("history.sqlite")));
    // The history becomes ready some time after open() returns, and qWaitFor keeps processing
    // events meanwhile. A time-out ends the test here.
    QVERIFY(QTest::qWaitFor([&history] { return history.isReady(); }, WaitMs));

    const QJsonObject found = send(Query, Query);
    // The session is updated from each reply as the register would do it. The exporter relies on
    // this: it omits or captures values only when they match what an earlier reply contained.
    session.insert("yb_open_id", JsonReader::toString(found.value("yb_open_id")));
    session.insert("yb_id", JsonReader::toString(Setting::findJsonValue(found, "yb_id")));
    const QJsonObject paid = send("pay_balance", "pay:会员余额");
    QVERIFY(ReplyStatus::isSuccess(paid));
    const QString transId = JsonReader::toString(Setting::findJsonValue(paid, "yb_transId"));
    session.insert("paid_amount", 150);
    session.insert("pay_ids",
                   jsonToString(QJsonArray {QJsonObject {{"pay_id", "2"},
                                                         {"pay_str", "会员余额"},
                                                         {"pay_amount", 150},
                                                         {"pay_transId", transId}}},
                                true));
    // A negative amount makes the service refuse. The refusal is recorded too and must later be
    // replayed as an expected result.
    session.insert("refund_amount", -1);
    QVERIFY(!ReplyStatus::isSuccess(send("refund_balance", "refund:会员余额")));
    session.insert("refund_amount", 150);
    QVERIFY(ReplyStatus::isSuccess(send("refund_balance", "refund:会员余额")));
    // Waits out pending writes, so that the select below finds all the rows.
    history.flush();

    QSqlQuery query = history.reader().select(HistoryFilter());
    QList<qint64> ids;
    while (query.next())
        ids << query.value(HistoryReader::Id).toLongLong();
    const QVector<HistoryEntry> entries = history.reader().entries(ids);
    // The query, the payment and two refunds. The payment made before the history was opened is
    // not among them.
    QCOMPARE(entries.size(), 4);
    QByteArray json;
    QString error;
    QVERIFY2(ScenarioExport::write(entries, &json, &error), qPrintable(error));
    const QJsonArray steps = QJsonDocument::fromJson(json).array();
    QCOMPARE(steps.size(), 4);
    // The payment is the second step, hence the 2 in the name.
    QCOMPARE(steps.at(1).toObject().value("capture").toObject(),
             (QJsonObject {{"pay_transId_2", "payment.yb_transId"}}));
    // The refused refund comes first and already has to use the captured id, not the recorded one.
    QVERIFY2(text(steps.at(2)).contains("%SESSION_pay_transId_2%"), json.constData());
    QCOMPARE(steps.at(2).toObject().value("expect").toObject().value("statusCode").toInt(), 422);

    // A fresh configuration with the second service's port, so nothing in the replay can reach the
    // recording service.
    TempConfig replaying;
    QVERIFY(m_replaying.start());
    QVERIFY(replaying.copyExample(m_replaying.port()));
    QVERIFY(m_files.writeFile(QStringLiteral("exported.json"), json));
    const CliRun run = CliRun::of({QStringLiteral("scenario"), QStringLiteral("--config"),
                                   replaying.path(), m_files.filePath("exported.json")});
    // Both streams are joined so that a failure message shows everything, followed by the scenario
    // that caused it.
    const QString output = run.out + run.err;
    QVERIFY2(run.exitCode == 0, qPrintable(output + QString::fromUtf8(json)));
    // One for each step. The refused refund counts as passed, since its step expects 422.
    QCOMPARE(output.count(QStringLiteral(" passed ")), 4);
}

// The class with Q_OBJECT is declared in a .cpp file, so the code moc generates for it has to be
// included at the end, after the declaration.
POS_TEST_MAIN(TestScenarioExport)
#include "tst_scenarioexport.moc"

/*
 * Drives a real history window over an on-disk history and checks what its widgets show, copy,
 * compare and export. Before a test, a temporary directory is made and a guard against unexpected
 * dialogs is armed; the test then fills a new history with invented records, opens the window on
 * it, selects rows and reads the widgets, which it finds by object name. Expected bytes and text
 * are mostly built by the small helpers at the top, so they do not depend on the code that paints
 * them. The window, the history and the directory are shared through members of the test class and
 * torn down in that order after the test, when the guard also reports any dialog it caught.
 */
#include "bytesview.h"
#include "dialogguard.h"
#include "history.h"
#include "historymodel.h"
#include "historywindow.h"
#include "jsonparser.h"
#include "jsonutil.h"
#include "linediff.h"
#include "modalscript.h"
#include "replycomparison.h"
#include "scenarioexport.h"
#include "tempconfig.h"
#include "testmain.h"

#include <QClipboard>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTabWidget>
#include <QTableView>
#include <QTextBlock>
#include <QtEndian>

namespace {

// Upper limit in milliseconds for a history to become ready. The wait ends as soon as the
// condition holds, so a large value costs time only when a test is failing.
constexpr int WaitMs = 10000;

// Builds a record in which only the payloads, the start time and the framing flag vary. The start
// time decides the row order, so tests give their records different ones. The sent bytes are
// stored without a header even when framed is true; onTheWire() adds it for the expected value.
ExchangeRecord madeUp(const QByteArray &sent, const QByteArray &received, qint64 startMs,
                      bool framed = false)
{
    ExchangeRecord record;
    record.startMs = startMs;
    record.host = QStringLiteral("127.0.0.1");
    record.port = 9;
    record.framed = framed;
    record.source = QStringLiteral("raw");
    record.sent = sent;
    record.received = received;
    record.durationUs = 1500;
    record.connectUs = 200;
    record.firstByteUs = 900;
    record.verdict = ExchangeRecord::Verdict::Accepted;
    record.statusCode = 100;
    return record;
}

// Gives four bytes, lowest first, whatever the byte order of the host: 65 becomes 41 00 00 00.
QByteArray littleEndian(quint32 value)
{
    QByteArray word(4, '\0');
    qToLittleEndian(value, word.data());
    return word;
}

// Written out here rather than taken from the engine, so that a wrong header
// there shows as a wrong header here.
QByteArray onTheWire(const QByteArray &request, bool framed)
{
    // An unframed request goes out as it stands, even when its own bytes look like a header.
    if (!framed)
        return request;
    // The header is 12 bytes: four of magic, four of version and four of length, and the length
    // counts the request alone. The seven bytes of {"a":1} therefore follow 59 42 00 00 02 00 00
    // 00 07 00 00 00. The explicit 4 is needed because the literal holds zero bytes, at which a
    // plain C string would end.
    return QByteArray("YB\0\0", 4) + littleEndian(2) + littleEndian(quint32(request.size()))
        + request;
}

// Gives one character per byte, never per decoded character, so the result is as long as the
// input. Bytes outside 0x20 to 0x7e become dots, and a three-byte UTF-8 character becomes three of
// them.
QString asText(const QByteArray &bytes)
{
    QString text;
    for (char byte : bytes)
        text += uchar(byte) >= 0x20 && uchar(byte) < 0x7f ? QLatin1Char(byte) : QLatin1Char('.');
    return text;
}

// Without the document's closing line break.
QString asTheConsoleShows(const QByteArray &reply)
{
    // Only a JSON object is indented. Anything else, an array or plain text included, is expected
    // back unchanged as UTF-8. At most one line break is taken off the end.
    const QJsonDocument document = JsonParser::parse(reply);
    const QString text
        = document.isObject() ? jsonToString(document.object(), false) : QString::fromUtf8(reply);
    return text.endsWith(QLatin1Char('\n')) ? text.chopped(1) : text;
}

// Puts a space between the bytes but none after the last, which is how a marked field reads in the
// hex column.
QString hexOf(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes.toHex(' '));
}

// The runs of text of each background colour, in the document's order.
QMap<QRgb, QStringList> marked(const QTextDocument *document)
{
    // Keyed by colour, because the colour is the only thing in the document that tells one field
    // from another.
    QMap<QRgb, QStringList> runs;
    // Holds the background of the fragment just before, or an empty brush when a run cannot
    // continue. Qt starts a new fragment wherever the character format changes, so one marked
    // field may arrive in several pieces that have to be joined.
    QBrush previous;
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QBrush background = fragment.charFormat().background();
            // Unmarked text ends the run, so the same field in the hex column and in the text
            // column gives two entries rather than one.
            if (background.style() == Qt::NoBrush) {
                previous = QBrush();
                continue;
            }
            QStringList &seen = runs[background.color().rgb()];
            // An empty brush cannot equal a background that got past the check above, so a match
            // means an entry of this colour was just added and last() has something to return.
            if (previous == background)
                seen.last() += fragment.text();
            else
                seen << fragment.text();
            previous = background;
        }
        // A run does not carry over from one line to the next, even if both sides of the break
        // have the same colour.
        previous = QBrush();
    }
    return runs;
}

// The lines whose block has that background.
QStringList linesIn(const QPlainTextEdit *edit, const QColor &colour)
{
    QStringList lines;
    for (QTextBlock block = edit->document()->begin(); block.isValid(); block = block.next()) {
        // A block without a background still reports a colour, black, so the brush style has to be
        // checked as well as the colour.
        if (block.blockFormat().background().color() == colour
            && block.blockFormat().background().style() != Qt::NoBrush)
            lines << block.text();
    }
    return lines;
}

} // namespace

// Qt Test runs the private slots in order of declaration and calls a slot once for each row of its
// _data() partner. init() and cleanup() surround every such row, so no window or history passes
// from one row to the next.
class TestHistoryWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void headerFieldsAreMarked_data();
    void headerFieldsAreMarked();
    void hexAndTextAgree_data();
    void hexAndTextAgree();
    void copiesTheChosenBytesAsHex_data();
    void copiesTheChosenBytesAsHex();
    void largeReplyIsCut();

    void buttonsFollowTheSelection_data();
    void buttonsFollowTheSelection();
    void sortingKeepsButtonsWithTheSelection();
    void comparisonMarksDifferingLines_data();
    void comparisonMarksDifferingLines();
    void comparisonScrollsTogether();
    void comparisonOfHugeRepliesIsBounded();

    void exportWritesTheScenario();
    void exportRefusalIsShown();

private:
    // A window over a fresh history holding these records, oldest first.
    HistoryWindow *windowWith(const QList<ExchangeRecord> &records);
    void select(const QList<int> &rows);
    QPlainTextEdit *showBytes(bool reply);

    // These three are raw pointers owned by the test. They stay null until a step creates them, so
    // cleanup() can delete them even after a test that stopped early.
    QTemporaryDir *dir = nullptr;
    History *history = nullptr;
    HistoryWindow *window = nullptr;
    DialogGuard noDialog;
    // Lives as long as the test object, unlike the temporary directory above, so files written
    // into it outlast a single test unless they are removed.
    TempConfig config;
};

void TestHistoryWindow::initTestCase()
{
    // The settings are written once for the whole run; init() only puts this configuration back
    // into use.
    QVERIFY(config.writeSettings({{QStringLiteral("ip"), QStringLiteral("127.0.0.1")}}));
}

void TestHistoryWindow::init()
{
    noDialog.arm();
    dir = new QTemporaryDir;
    QVERIFY(dir->isValid());
    // Done before every test because exportRefusalIsShown() switches to another configuration and
    // might stop before it switches back.
    config.use();
}

void TestHistoryWindow::cleanup()
{
    // The configuration directory is shared by the tests. A scenario left by
    // exportWritesTheScenario() would make exportRefusalIsShown() fail, since that one checks that
    // no such file exists.
    QFile::remove(config.filePath(QStringLiteral("scenario.json")));
    // The order matters: the window was built on the history, and the history has its database in
    // the directory, which QTemporaryDir removes from disk when deleted.
    delete window;
    window = nullptr;
    delete history;
    history = nullptr;
    delete dir;
    dir = nullptr;
    // Comes last so that a dialog raised while the window is closing is counted too, and so that a
    // failed check, which returns at once, cannot skip the deletions.
    const QString dialogs = noDialog.disarm();
    QVERIFY2(dialogs.isEmpty(), qPrintable(dialogs));
}

// Returns null if the history does not become ready, the window does not appear or the row count
// is wrong, so callers wrap it in QVERIFY. Whatever was created by then is already in the members,
// and cleanup() frees it.
HistoryWindow *TestHistoryWindow::windowWith(const QList<ExchangeRecord> &records)
{
    history = new History;
    history->open(dir->filePath(QStringLiteral("history.sqlite")));
    if (!QTest::qWaitFor([this] { return history->isReady(); }, WaitMs))
        return nullptr;
    for (const ExchangeRecord &record : records)
        history->record(record);
    // The records must be stored before the window is built, because the row count is compared
    // once, without waiting for later additions.
    history->flush();
    window = new HistoryWindow(history);
    window->show();
    if (!QTest::qWaitForWindowExposed(window) || window->model()->rowCount() != records.size())
        return nullptr;
    return window;
}

// Replaces the selection with these rows. Each step adds a row and makes it current, so {0, 2}
// leaves both selected and row 2 current. An empty list clears the selection but does not reset
// the current index. Row 0 is the newest record until a test sorts the table.
void TestHistoryWindow::select(const QList<int> &rows)
{
    auto *table = window->findChild<QTableView *>(QStringLiteral("tableView_history"));
    table->clearSelection();
    for (int row : rows)
        table->selectionModel()->setCurrentIndex(window->model()->index(row, HistoryReader::Time),
                                                 QItemSelectionModel::Select
                                                     | QItemSelectionModel::Rows);
}

// Brings the bytes tab to the front and picks the side to show. Both sides share one editor, so a
// pointer from an earlier call refers to the same widget and shows whatever was chosen last; read
// one side before asking for the other.
QPlainTextEdit *TestHistoryWindow::showBytes(bool reply)
{
    auto *tabs = window->findChild<QTabWidget *>(QStringLiteral("tabWidget_detail"));
    tabs->setCurrentWidget(window->findChild<QWidget *>(QStringLiteral("tab_bytes")));
    window
        ->findChild<QRadioButton *>(reply ? QStringLiteral("radio_reply")
                                          : QStringLiteral("radio_request"))
        ->setChecked(true);
    return window->findChild<QPlainTextEdit *>(QStringLiteral("plainTextEdit_bytes"));
}

void TestHistoryWindow::headerFieldsAreMarked_data()
{
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<bool>("framed");
    QTest::newRow("framed") << QByteArray(R"({"a":1})") << true;
    // A length of 65 reads as "A" in the text column.
    QTest::newRow("framed, printable length") << QByteArray(65, 'r') << true;
    // With nothing to send, the header is still there and its length field is zero.
    QTest::newRow("framed, empty") << QByteArray() << true;
    QTest::newRow("unframed") << QByteArray(R"({"a":1})") << false;
    // The payload itself begins with a complete header, yet nothing may be marked: the record's
    // flag decides, not the look of the bytes.
    QTest::newRow("unframed, starts like a header") << onTheWire("{}", true) << false;
}

void TestHistoryWindow::headerFieldsAreMarked()
{
    QFETCH(QByteArray, request);
    QFETCH(bool, framed);
    QVERIFY(windowWith({madeUp(request, "{}", 1000, framed)}));
    select({0});
    const QPlainTextEdit *bytes = showBytes(false);

    const QMap<QRgb, QStringList> runs = marked(bytes->document());
    auto *legend = window->findChild<QLabel *>(QStringLiteral("label_magic"));
    // isVisible() is true only if the parents are visible as well, so this depends on showBytes()
    // having brought the tab forward first.
    QCOMPARE(legend->isVisible(), framed);
    if (!framed) {
        QCOMPARE(runs, (QMap<QRgb, QStringList>()));
        return;
    }
    // The length marked in the header leaves out the header's own 12 bytes.
    const QByteArray length = littleEndian(quint32(request.size()));
    QMap<QRgb, QStringList> expected;
    // A field is expected twice, first as it reads in the hex column and then as it reads in the
    // text column.
    expected[BytesView::fieldColour(BytesView::Field::Magic).rgb()]
        = QStringList {QStringLiteral("59 42 00 00"), QStringLiteral("YB..")};
    expected[BytesView::fieldColour(BytesView::Field::Version).rgb()]
        = QStringList {QStringLiteral("02 00 00 00"), QStringLiteral("....")};
    expected[BytesView::fieldColour(BytesView::Field::Length).rgb()]
        = QStringList {hexOf(length), asText(length)};
    QCOMPARE(runs, expected);
    QVERIFY(!window->findChild<QLabel *>(QStringLiteral("label_version"))->isHidden());
    QVERIFY(!window->findChild<QLabel *>(QStringLiteral("label_length"))->isHidden());

    // The reply has no header to mark.
    QCOMPARE(marked(showBytes(true)->document()), (QMap<QRgb, QStringList>()));
    QVERIFY(legend->isHidden());
}

void TestHistoryWindow::hexAndTextAgree_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("framed");
    QTest::addColumn<bool>("reply");
    QByteArray everyByte;
    for (int i = 0; i < 256; ++i)
        everyByte += char(i);
    QTest::newRow("unframed") << QByteArray(R"({"action":"query"})") << false << false;
    QTest::newRow("framed") << QByteArray(R"({"action":"query"})") << true << false;
    QTest::newRow("empty") << QByteArray() << false << false;
    // Even without a payload, the 12 bytes of the header give one short line.
    QTest::newRow("empty, framed") << QByteArray() << true << false;
    QTest::newRow("UTF-8") << QStringLiteral(R"({"付款":"现金"})").toUtf8() << false << false;
    // 16 bytes fill exactly one line and must not bring an empty second one; the 17 of the next
    // row must start a second line holding a single byte.
    QTest::newRow("16 bytes") << QByteArray("0123456789abcdef") << false << false;
    QTest::newRow("17 bytes") << QByteArray("0123456789abcdefg") << false << false;
    // 12 bytes of header and 4 of payload make exactly one full line.
    QTest::newRow("framed to 16") << QByteArray("{}{}") << true << false;
    QTest::newRow("every byte") << everyByte << false << false;
    QTest::newRow("reply") << QStringLiteral(R"({"name":"张三"})").toUtf8() << false << true;
    // Framing concerns the request alone, so this reply is expected without a header although the
    // record is framed.
    QTest::newRow("reply of a framed request") << QByteArray("no header") << true << true;
}

void TestHistoryWindow::hexAndTextAgree()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, framed);
    QFETCH(bool, reply);
    QVERIFY(windowWith(
        {reply ? madeUp("{}", bytes, 1000, framed) : madeUp(bytes, "{}", 1000, framed)}));
    select({0});
    const QByteArray expected = reply ? bytes : onTheWire(bytes, framed);
    const QStringList lines = showBytes(reply)->toPlainText().split(QLatin1Char('\n'));

    // Matches an eight-digit offset, two spaces, the byte pairs, padding and the text between
    // bars. A line of more than eight bytes has one extra space after the eighth. The last group
    // runs to the final bar, so a bar among the bytes themselves does not cut it short.
    static const QRegularExpression form(QStringLiteral(
        R"(^([0-9a-f]{8})  ((?:[0-9a-f]{2} ){8} (?:[0-9a-f]{2} ){0,8}|(?:[0-9a-f]{2} ){0,8}) *\|(.*)\|$)"));
    QByteArray seen;
    for (int i = 0; i < lines.size(); ++i) {
        // No bytes means one empty line, which has no offset or bars and would not match the
        // pattern.
        if (expected.isEmpty()) {
            QCOMPARE(lines, QStringList {QString()});
            break;
        }
        const QRegularExpressionMatch match = form.match(lines.at(i));
        QVERIFY2(match.hasMatch(), qPrintable(lines.at(i)));
        // The offset counts bytes in hexadecimal: the second line reads 00000010, which is 16.
        QCOMPARE(match.captured(1).toInt(nullptr, 16), i * 16);
        const QByteArray line = QByteArray::fromHex(match.captured(2).toLatin1());
        QCOMPARE(line, expected.mid(i * 16, 16));
        QCOMPARE(match.captured(3), asText(line));
        // The text column starts at the same place on every line.
        QCOMPARE(lines.at(i).indexOf(QLatin1Char('|')), 60);
        seen += line;
    }
    QCOMPARE(seen, expected);
    // Rounds up to whole lines, with at least one: 16 bytes give 31 / 16 = 1, 17 give 32 / 16 = 2,
    // and 0 would give 0 but still shows one empty line.
    QCOMPARE(lines.size(), qMax(1, int(expected.size() + 15) / 16));
    QVERIFY(window->findChild<QLabel *>(QStringLiteral("label_omitted"))->isHidden());
    // The size shown includes the header: the 18 bytes of {"action":"query"} count as 30 when
    // framed.
    QVERIFY(window->findChild<QLabel *>(QStringLiteral("label_size"))
                ->text()
                .contains(QString::number(expected.size())));
}

void TestHistoryWindow::copiesTheChosenBytesAsHex_data()
{
    QTest::addColumn<bool>("framed");
    QTest::addColumn<bool>("reply");
    QTest::addColumn<QString>("button");
    QTest::newRow("framed request") << true << false << QStringLiteral("复制请求为十六进制");
    QTest::newRow("unframed request") << false << false << QStringLiteral("复制请求为十六进制");
    QTest::newRow("reply") << true << true << QStringLiteral("复制回复为十六进制");
}

void TestHistoryWindow::copiesTheChosenBytesAsHex()
{
    QFETCH(bool, framed);
    QFETCH(bool, reply);
    QFETCH(QString, button);
    const QByteArray request = QStringLiteral(R"({"付款":"现金","n":1})").toUtf8();
    // The explicit length is needed because the data begins with a zero byte, where a plain C
    // string would end. The bytes after it are not all valid UTF-8, so a copy made by way of text
    // would not match.
    const QByteArray answer("\x00\xff{\"statusCode\":100}\r\n", 23);
    QVERIFY(windowWith({madeUp(request, answer, 1000, framed)}));
    select({0});
    showBytes(reply);
    auto *copy = window->findChild<QPushButton *>(QStringLiteral("btn_copy_hex"));
    QCOMPARE(copy->text(), button);
    // Emptied first, so that a text left by an earlier row cannot pass for the result of this
    // click.
    QApplication::clipboard()->clear();
    copy->click();
    const QByteArray expected = reply ? answer : onTheWire(request, framed);
    const QString copied = QApplication::clipboard()->text();
    QCOMPARE(QByteArray::fromHex(copied.toLatin1()), expected);
    // Two digits per byte and one separator between neighbours, so 4 bytes take 11 characters.
    // fromHex() skips stray characters; this check is what rules out extra spaces or line breaks.
    QCOMPARE(copied.size(), expected.size() * 3 - 1);
}

void TestHistoryWindow::largeReplyIsCut()
{
    QByteArray big;
    // Counting numbers make the content differ from place to place, so a cut at the wrong offset
    // shows. The loop stops at the first size that reaches the limit, which is why later checks
    // use big.size() instead of a constant.
    for (int i = 0; big.size() < 3 * 1024 * 1024 + 5; ++i)
        big += QByteArray::number(i) + ',';
    QVERIFY(windowWith({madeUp("{}", big, 1000)}));
    select({0});
    const QPlainTextEdit *bytes = showBytes(true);

    // Holds only while ShownBytes is a multiple of 16 and no empty line follows the last full one.
    QCOMPARE(bytes->document()->blockCount(), BytesView::ShownBytes / 16);
    const QString last = bytes->document()->lastBlock().text();
    QVERIFY2(
        last.startsWith(QString::number(BytesView::ShownBytes - 16, 16).rightJustified(8, '0')),
        qPrintable(last));
    QVERIFY(last.endsWith(QLatin1Char('|') + asText(big.mid(BytesView::ShownBytes - 16, 16))
                          + QLatin1Char('|')));
    auto *omitted = window->findChild<QLabel *>(QStringLiteral("label_omitted"));
    QVERIFY(omitted->isVisible());
    QVERIFY2(omitted->text().contains(
                 QStringLiteral("另有 %1 字节未显示").arg(big.size() - BytesView::ShownBytes)),
             qPrintable(omitted->text()));

    // The copy holds every byte, not only those shown.
    window->findChild<QPushButton *>(QStringLiteral("btn_copy_hex"))->click();
    QCOMPARE(QByteArray::fromHex(QApplication::clipboard()->text().toLatin1()), big);

    // The request is small: nothing is left out of it.
    showBytes(false);
    QVERIFY(omitted->isHidden());

    // The text pane shows the beginning too, and says how much is left out.
    const QString text
        = window->findChild<QPlainTextEdit *>(QStringLiteral("plainTextEdit_reply"))->toPlainText();
    QVERIFY(text.startsWith(QString::fromLatin1(big.left(HistoryWindow::DetailChars))));
    QVERIFY2(
        text.endsWith(
            QStringLiteral("\n…… 另有 %1 字节未显示").arg(big.size() - HistoryWindow::DetailChars)),
        qPrintable(text.right(80)));
    // The data has no line break of its own and is plain ASCII, so the only break sits right after
    // DetailChars characters, before the notice.
    QCOMPARE(text.lastIndexOf(QLatin1Char('\n')), HistoryWindow::DetailChars);
}

void TestHistoryWindow::buttonsFollowTheSelection_data()
{
    QTest::addColumn<QList<int>>("rows");
    QTest::addColumn<bool>("compare");
    QTest::addColumn<bool>("exportScenario");
    // Comparing needs exactly two rows, exporting at least one.
    QTest::newRow("none") << QList<int>() << false << false;
    QTest::newRow("one") << QList<int> {1} << false << true;
    QTest::newRow("two") << QList<int> {0, 2} << true << true;
    QTest::newRow("three") << QList<int> {0, 1, 2} << false << true;
}

void TestHistoryWindow::buttonsFollowTheSelection()
{
    QFETCH(QList<int>, rows);
    QFETCH(bool, compare);
    QFETCH(bool, exportScenario);
    QVERIFY(
        windowWith({madeUp("1", "{}", 1000), madeUp("2", "{}", 2000), madeUp("3", "{}", 3000)}));
    auto *compareButton = window->findChild<QPushButton *>(QStringLiteral("btn_compare"));
    auto *exportButton = window->findChild<QPushButton *>(QStringLiteral("btn_export_scenario"));
    // Starts from a selection that enables the button, so the cases expecting it disabled must see
    // it change and cannot pass on its initial state.
    select({0, 1});
    QVERIFY(compareButton->isEnabled());
    select(rows);
    QCOMPARE(compareButton->isEnabled(), compare);
    QCOMPARE(exportButton->isEnabled(), exportScenario);
}

// A new order of the rows is a new query, which takes the selection with it:
// the buttons and the panes follow what is still chosen.
void TestHistoryWindow::sortingKeepsButtonsWithTheSelection()
{
    QVERIFY(windowWith(
        {madeUp("first", "{}", 1000), madeUp("second", "{}", 2000), madeUp("third", "{}", 3000)}));
    auto *table = window->findChild<QTableView *>(QStringLiteral("tableView_history"));
    select({0, 1});
    QVERIFY(window->findChild<QPushButton *>(QStringLiteral("btn_compare"))->isEnabled());
    table->sortByColumn(HistoryReader::Time, Qt::AscendingOrder);
    QCOMPARE(history->reader().entry(window->model()->idAt(0)).record.sent, QByteArray("first"));

    // How many rows stay selected after sorting is left open. What is checked is that the buttons
    // and the panes agree with whatever remains.
    const int selected = table->selectionModel()->selectedRows().size();
    QCOMPARE(window->findChild<QPushButton *>(QStringLiteral("btn_compare"))->isEnabled(),
             selected == 2);
    QCOMPARE(window->findChild<QPushButton *>(QStringLiteral("btn_export_scenario"))->isEnabled(),
             selected > 0);
    // These buttons and the request pane go by a single row, so a current row is required in
    // addition to a selection.
    const bool chosen = selected > 0 && table->currentIndex().isValid();
    for (const char *name : {"btn_resend", "btn_load_raw", "btn_copy", "btn_export"})
        QVERIFY2(window->findChild<QPushButton *>(QLatin1String(name))->isEnabled() == chosen,
                 name);
    const QString request
        = window->findChild<QPlainTextEdit *>(QStringLiteral("plainTextEdit_request"))
              ->toPlainText();
    QCOMPARE(
        request,
        chosen ? QString::fromUtf8(
            history->reader().entry(window->model()->idAt(table->currentIndex().row())).record.sent)
               : QString());
}

void TestHistoryWindow::comparisonMarksDifferingLines_data()
{
    QTest::addColumn<QByteArray>("older");
    QTest::addColumn<QByteArray>("newer");
    QTest::addColumn<QStringList>("left");
    QTest::addColumn<QStringList>("right");
    QTest::addColumn<int>("leftGaps");
    QTest::addColumn<int>("rightGaps");
    // The replies list their members in a different order, but a QJsonObject keeps its keys
    // sorted, so only the balance line differs.
    QTest::newRow("one member differs")
        << QByteArray(R"({"statusCode":100,"balance":50,"name":"张三"})")
        << QByteArray(R"({"name":"张三","balance":70,"statusCode":100})")
        << QStringList {QStringLiteral("    \"balance\": 50,")}
        << QStringList {QStringLiteral("    \"balance\": 70,")} << 0 << 0;
    // A line the two share between the differing ones stays unmarked.
    QTest::newRow("two members differ")
        << QByteArray(R"({"a":1,"b":2,"c":3})") << QByteArray(R"({"a":9,"b":2,"c":8})")
        << QStringList {QStringLiteral("    \"a\": 1,"), QStringLiteral("    \"c\": 3")}
        << QStringList {QStringLiteral("    \"a\": 9,"), QStringLiteral("    \"c\": 8")} << 0 << 0;
    // Different spacing, member order and a closing line break vanish once both replies are
    // indented alike.
    QTest::newRow("equal") << QByteArray(R"({"statusCode":100,"list":[1,2]})")
                           << QByteArray("{\"list\" : [1, 2], \"statusCode\":100}\n")
                           << QStringList() << QStringList() << 0 << 0;
    // The first member gains a comma when another follows it, so its line differs as well. That
    // makes two differing lines on the right against one on the left, which needs one gap.
    QTest::newRow("member added") << QByteArray(R"({"a":1})") << QByteArray(R"({"a":1,"b":2})")
                                  << QStringList {QStringLiteral("    \"a\": 1")}
                                  << QStringList {QStringLiteral("    \"a\": 1,"),
                                                  QStringLiteral("    \"b\": 2")}
                                  << 1 << 0;
    // Three lines of indented JSON face a single line of text, so the right side is filled up with
    // two gaps.
    QTest::newRow("one not JSON") << QByteArray(R"({"a":1})") << QByteArray("Internal error <b>")
                                  << QStringList {QStringLiteral("{"),
                                                  QStringLiteral("    \"a\": 1"),
                                                  QStringLiteral("}")}
                                  << QStringList {QStringLiteral("Internal error <b>")} << 0 << 2;
}

void TestHistoryWindow::comparisonMarksDifferingLines()
{
    QFETCH(QByteArray, older);
    QFETCH(QByteArray, newer);
    QFETCH(QStringList, left);
    QFETCH(QStringList, right);
    QFETCH(int, leftGaps);
    QFETCH(int, rightGaps);
    // The newer row is on top; the older reply goes on the left all the same.
    QVERIFY(windowWith({madeUp("1", older, 1000), madeUp("2", newer, 2000)}));
    select({0, 1});
    // Makes sure that the comparison found below was opened by this click.
    QVERIFY(!window->findChild<ReplyComparison *>());
    window->findChild<QPushButton *>(QStringLiteral("btn_compare"))->click();
    auto *comparison = window->findChild<ReplyComparison *>();
    QVERIFY(comparison);
    QVERIFY(comparison->isVisible());

    auto *leftEdit = comparison->findChild<QPlainTextEdit *>(QStringLiteral("plainTextEdit_left"));
    auto *rightEdit
        = comparison->findChild<QPlainTextEdit *>(QStringLiteral("plainTextEdit_right"));
    QCOMPARE(linesIn(leftEdit, ReplyComparison::differingColour()), left);
    QCOMPARE(linesIn(rightEdit, ReplyComparison::differingColour()), right);
    QCOMPARE(linesIn(leftEdit, ReplyComparison::gapColour()).size(), leftGaps);
    QCOMPARE(linesIn(rightEdit, ReplyComparison::gapColour()).size(), rightGaps);
    // Gaps count as lines here, so facing rows stay at the same height on both sides.
    QCOMPARE(leftEdit->document()->blockCount(), rightEdit->document()->blockCount());
    // Gaps aside, each side is its reply as the console indents it.
    const auto shown = [](const QPlainTextEdit *edit) {
        QStringList lines;
        for (QTextBlock block = edit->document()->begin(); block.isValid(); block = block.next())
            if (block.blockFormat().background().color() != ReplyComparison::gapColour())
                lines << block.text();
        return lines.join(QLatin1Char('\n'));
    };
    QCOMPARE(shown(leftEdit), asTheConsoleShows(older));
    QCOMPARE(shown(rightEdit), asTheConsoleShows(newer));
    const QString note = comparison->findChild<QLabel *>(QStringLiteral("label_note"))->text();
    // The note counts rows, so a gap counts along with the line it faces. For the added member,
    // that is 1 + 1 on the left and 2 + 0 on the right: two rows.
    QVERIFY2(note.contains(left.isEmpty()
                               ? QStringLiteral("两个回复相同")
                               : QStringLiteral("%1 行不同")
                                     .arg(qMax(left.size() + leftGaps, right.size() + rightGaps))),
             qPrintable(note));
}

void TestHistoryWindow::comparisonScrollsTogether()
{
    QJsonObject one;
    QJsonObject other;
    for (int i = 0; i < 300; ++i) {
        // Zero padding keeps the sorted keys in numeric order; without it k10 would come before
        // k2. Only the line for 150 differs, so both sides have equally many lines.
        one.insert(QStringLiteral("k%1").arg(i, 3, 10, QLatin1Char('0')), i);
        other.insert(QStringLiteral("k%1").arg(i, 3, 10, QLatin1Char('0')), i == 150 ? -1 : i);
    }
    QVERIFY(windowWith({madeUp("1", QJsonDocument(one).toJson(), 1000),
                        madeUp("2", QJsonDocument(other).toJson(), 2000)}));
    select({0, 1});
    window->findChild<QPushButton *>(QStringLiteral("btn_compare"))->click();
    auto *comparison = window->findChild<ReplyComparison *>();
    QVERIFY(comparison && QTest::qWaitForWindowExposed(comparison));
    QScrollBar *left = comparison->findChild<QPlainTextEdit *>(QStringLiteral("plainTextEdit_left"))
                           ->verticalScrollBar();
    QScrollBar *right
        = comparison->findChild<QPlainTextEdit *>(QStringLiteral("plainTextEdit_right"))
              ->verticalScrollBar();
    QVERIFY(left->maximum() > 100);
    QCOMPARE(right->maximum(), left->maximum());
    // Moved from the left and then from the right, to show that either side leads the other.
    left->setValue(140);
    QCOMPARE(right->value(), 140);
    right->setValue(20);
    QCOMPARE(left->value(), 20);
}

void TestHistoryWindow::comparisonOfHugeRepliesIsBounded()
{
    // Distinct lines on both sides beyond the table's bound: nothing is
    // matched between them, every row differs, and the answer says so.
    QStringList one;
    QStringList other;
    for (int i = 0; i < 2100; ++i) {
        one << QStringLiteral("left %1").arg(i);
        other << QStringLiteral("right %1").arg(i);
    }
    // A shared first line shows that equal lines at the start are still matched when the rest is
    // too large to compare.
    one.prepend(QStringLiteral("same"));
    other.prepend(QStringLiteral("same"));
    bool bounded = false;
    const QVector<LineDiff::Row> rows = LineDiff::align(one, other, &bounded);
    QVERIFY(bounded);
    // Differing lines are put side by side, so 2101 lines against 2101 give 2101 rows and not one
    // row for each line of either side.
    QCOMPARE(rows.size(), one.size());
    QVERIFY(!rows.first().differs);
    QVERIFY(std::all_of(rows.begin() + 1, rows.end(), [](const LineDiff::Row &row) {
        return row.differs && row.left == row.right;
    }));
    // The flag is still true from the call above, so a comparison within the bound has to set it
    // back to false itself.
    QVERIFY(!LineDiff::align(one.mid(0, 1000), other.mid(0, 1000), &bounded).isEmpty());
    QVERIFY(!bounded);

    // A reply of more lines than shown is cut, and the window says so.
    QByteArray lines;
    for (int i = 0; i < ReplyComparison::ShownLines + 7; ++i)
        lines += QByteArray::number(i) + '\n';
    // The closing line break on the left does not count as a line, so 7 are left out there. The
    // unterminated "end" adds one more on the right and makes it 8.
    QVERIFY(windowWith({madeUp("1", lines, 1000), madeUp("2", lines + "end", 2000)}));
    select({0, 1});
    window->findChild<QPushButton *>(QStringLiteral("btn_compare"))->click();
    auto *comparison = window->findChild<ReplyComparison *>();
    QVERIFY(comparison);
    QCOMPARE(comparison->findChild<QPlainTextEdit *>(QStringLiteral("plainTextEdit_left"))
                 ->document()
                 ->blockCount(),
             ReplyComparison::ShownLines);
    const QString note = comparison->findChild<QLabel *>(QStringLiteral("label_note"))->text();
    QVERIFY2(note.contains(QStringLiteral("左侧另有 7 行、右侧另有 8 行未显示")), qPrintable(note));
}

void TestHistoryWindow::exportWritesTheScenario()
{
    QVERIFY(windowWith({madeUp(R"({"action":"query"})", R"({"statusCode":100})", 1000),
                        madeUp(R"({"action":"pay"})", R"({"statusCode":100})", 2000),
                        madeUp(R"({"action":"refund"})", R"({"statusCode":100})", 3000)}));
    select({0, 2});
    const QString target = config.filePath(QStringLiteral("scenario.json"));
    QString offered;
    ModalScript script;
    // The answer is queued before the click, because the click does not return until the modal
    // dialog has closed. A QVERIFY in here leaves only this function, not the test.
    script.then([&offered](QWidget *dialog) {
        auto *files = qobject_cast<QFileDialog *>(dialog);
        QVERIFY(files);
        offered = files->selectedFiles().value(0);
        // Called by name through the meta-object because accept() is protected in QFileDialog.
        QMetaObject::invokeMethod(files, "accept");
    });
    window->findChild<QPushButton *>(QStringLiteral("btn_export_scenario"))->click();
    // Catches the case where no dialog appeared and the answer above never ran.
    QVERIFY(script.allAnswered());
    QCOMPARE(QFileInfo(offered).absoluteFilePath(), QFileInfo(target).absoluteFilePath());

    QFile file(target);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray written = file.readAll();
    QJsonParseError error;
    QVERIFY(JsonParser::parse(written, &error).isArray());
    // What the export makes of the two rows, the older first.
    QVector<HistoryEntry> chosen;
    // Row 0 is the newest, so reading row 2 first puts the entries in order of time.
    for (int row : {2, 0})
        chosen << history->reader().entry(window->model()->idAt(row));
    QCOMPARE(chosen.first().record.startMs, qint64(1000));
    QByteArray expected;
    QString refusal;
    // The expected bytes come from the same exporter the test links, so what is checked here is
    // that the window hands over the right rows in the right order, not the format itself.
    QVERIFY2(ScenarioExport::write(chosen, &expected, &refusal), qPrintable(refusal));
    QCOMPARE(written, expected);
}

void TestHistoryWindow::exportRefusalIsShown()
{
    // A second configuration in a directory of its own; records made under different ones cannot
    // be exported together.
    TempConfig elsewhere;
    QVERIFY(elsewhere.writeSettings({{QStringLiteral("ip"), QStringLiteral("127.0.0.1")}}));
    // windowWith() does not fit here, because the configuration has to change between the two
    // records.
    history = new History;
    history->open(dir->filePath(QStringLiteral("history.sqlite")));
    QVERIFY(QTest::qWaitFor([this] { return history->isReady(); }, WaitMs));
    history->record(madeUp(R"({"action":"query"})", "{}", 1000));
    // Flushed before the switch, so that the first record is finished while its own configuration
    // is still in use.
    history->flush();
    elsewhere.use();
    history->record(madeUp(R"({"action":"pay"})", "{}", 2000));
    history->flush();
    config.use();
    window = new HistoryWindow(history);
    window->show();
    QCOMPARE(window->model()->rowCount(), 2);
    select({0, 1});
    QVector<HistoryEntry> chosen;
    for (int row : {1, 0})
        chosen << history->reader().entry(window->model()->idAt(row));
    // Confirms the setup: the newer record really carries the other directory, so the refusal
    // below has its intended cause.
    QCOMPARE(chosen.last().configDir, elsewhere.path());
    QByteArray json;
    QString refusal;
    // Asks the exporter directly for its reason, so the dialog can be compared with that text and
    // not with a copy of the wording.
    QVERIFY(!ScenarioExport::write(chosen, &json, &refusal));
    QVERIFY(!refusal.isEmpty());

    QStringList seen;
    ModalScript script;
    script.then(ModalScript::inspect(&seen, ModalScript::pressButton(QMessageBox::Ok)));
    window->findChild<QPushButton *>(QStringLiteral("btn_export_scenario"))->click();
    QVERIFY(script.allAnswered());
    // One dialog leaves two entries, its title and then its message.
    QCOMPARE(seen.size(), 2);
    QCOMPARE(seen.at(0), QStringLiteral("导出为场景"));
    QVERIFY2(seen.at(1).contains(QStringLiteral("无法导出为场景")), qPrintable(seen.at(1)));
    QVERIFY2(seen.at(1).contains(refusal), qPrintable(seen.at(1)));
    QVERIFY(!QFile::exists(config.filePath(QStringLiteral("scenario.json"))));
    QVERIFY(!QFile::exists(elsewhere.filePath(QStringLiteral("scenario.json"))));
}

// The class is declared in a source file with Q_OBJECT, so the output of moc has to be included
// here, after the class it refers to.
POS_TEST_MAIN(TestHistoryWindow)
#include "tst_historywindow.moc"

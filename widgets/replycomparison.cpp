/*
 * Lays two recorded replies out row by row so that matching lines face each other. compare() turns
 * each reply into a bounded list of lines, has LineDiff::align() pair them into rows, and fills
 * both panes from that one row list, each through its own index member. Sharing the rows gives
 * both panes the same number of lines, which the linked scroll bars and the colouring rely on.
 */
#include "replycomparison.h"

#include "jsonparser.h"
#include "jsonutil.h"
#include "linediff.h"
#include "ui_replycomparison.h"

#include <QDateTime>
#include <QFontDatabase>
#include <QJsonArray>
#include <QJsonObject>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <algorithm>

namespace {

struct Side
{
    QStringList lines;
    int left = 0; // lines not shown
};

// Text ending in a newline loses that one newline, which would otherwise add an empty last line. A
// long reply keeps its head: of 20500 lines, 20000 stay here and left becomes 500.
Side linesOf(const QByteArray &reply)
{
    Side side;
    QString text = ReplyComparison::indented(reply);
    if (text.endsWith(QLatin1Char('\n')))
        text.chop(1);
    // Splitting an empty string would give one empty line instead of none.
    if (text.isEmpty())
        return side;
    side.lines = text.split(QLatin1Char('\n'));
    if (side.lines.size() > ReplyComparison::ShownLines) {
        side.left = side.lines.size() - ReplyComparison::ShownLines;
        side.lines.erase(side.lines.begin() + ReplyComparison::ShownLines, side.lines.end());
    }
    return side;
}

// The byte count is that of the reply as received, before indenting.
QString titleOf(const HistoryEntry &entry)
{
    return ReplyComparison::tr("%1  %2（%3 字节）")
        .arg(QDateTime::fromMSecsSinceEpoch(entry.record.startMs)
                 .toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz")),
             entry.record.source)
        .arg(entry.record.received.size());
}

// side picks the index, Row::left or Row::right, that this pane reads. A negative index means this
// side has no line in the row; an empty line goes there so that later rows stay level with the
// other pane.
void fill(QPlainTextEdit *edit, const QStringList &lines, const QVector<LineDiff::Row> &rows,
          int LineDiff::Row::*side)
{
    QStringList shown;
    shown.reserve(rows.size());
    for (const LineDiff::Row &row : rows)
        shown << (row.*side < 0 ? QString() : lines.at(row.*side));
    edit->setPlainText(shown.join(QLatin1Char('\n')));
    QTextDocument *document = edit->document();
    QTextBlockFormat differing;
    differing.setBackground(ReplyComparison::differingColour());
    QTextBlockFormat gap;
    gap.setBackground(ReplyComparison::gapColour());
    QTextCursor cursor(document);
    QTextBlock block = document->begin();
    // Blocks and rows are walked in step, so next() has to run for unmarked rows too. A gap keeps
    // its own colour even when its row also counts as differing.
    for (const LineDiff::Row &row : rows) {
        if (row.*side < 0 || row.differs) {
            cursor.setPosition(block.position());
            cursor.setBlockFormat(row.*side < 0 ? gap : differing);
        }
        block = block.next();
    }
}

// The two connections do not echo endlessly: a scroll bar emits valueChanged() only when its value
// really changes, so the returning setValue() ends the round.
void scrollTogether(QScrollBar *one, QScrollBar *other)
{
    QObject::connect(one, &QScrollBar::valueChanged, other, &QScrollBar::setValue);
    QObject::connect(other, &QScrollBar::valueChanged, one, &QScrollBar::setValue);
}

} // namespace

QColor ReplyComparison::differingColour()
{
    return QColor(255, 215, 200);
}

QColor ReplyComparison::gapColour()
{
    return QColor(225, 225, 225);
}

// Parsed replies are written out afresh, so two that differ only in JSON white space compare as
// equal. Text that does not parse keeps its own line breaks.
QString ReplyComparison::indented(const QByteArray &reply)
{
    QJsonParseError error;
    const QJsonDocument document = JsonParser::parse(reply, &error);
    if (error.error == QJsonParseError::NoError && document.isObject())
        return jsonToString(document.object(), false);
    if (error.error == QJsonParseError::NoError && document.isArray())
        return jsonToString(document.array(), false);
    return QString::fromUtf8(reply);
}

ReplyComparison::ReplyComparison(QWidget *parent)
    : QWidget(parent, Qt::Window)
    , ui(new Ui::ReplyComparison)
{
    ui->setupUi(this);
    const QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    ui->plainTextEdit_left->setFont(fixed);
    ui->plainTextEdit_right->setFont(fixed);
    scrollTogether(ui->plainTextEdit_left->verticalScrollBar(),
                   ui->plainTextEdit_right->verticalScrollBar());
    scrollTogether(ui->plainTextEdit_left->horizontalScrollBar(),
                   ui->plainTextEdit_right->horizontalScrollBar());
}

ReplyComparison::~ReplyComparison()
{
    delete ui;
}

// The row indices point into the cut lists, so each fill() must get the list that belongs to its
// member: before with Row::left, after with Row::right.
void ReplyComparison::compare(const HistoryEntry &left, const HistoryEntry &right)
{
    const Side before = linesOf(left.record.received);
    const Side after = linesOf(right.record.received);
    bool bounded = false;
    const QVector<LineDiff::Row> rows = LineDiff::align(before.lines, after.lines, &bounded);
    ui->label_left->setText(titleOf(left));
    ui->label_right->setText(titleOf(right));
    fill(ui->plainTextEdit_left, before.lines, rows, &LineDiff::Row::left);
    fill(ui->plainTextEdit_right, after.lines, rows, &LineDiff::Row::right);

    // Rows are counted, not the lines of either side, so a row counts once for both panes.
    const int differing = int(std::count_if(rows.cbegin(), rows.cend(),
                                            [](const LineDiff::Row &row) { return row.differs; }));
    QStringList notes;
    notes << (differing == 0 ? tr("两个回复相同") : tr("%1 行不同").arg(differing));
    if (bounded)
        notes << tr("不同之处太多，中间部分未逐行比较");
    if (before.left > 0 || after.left > 0)
        notes << tr("每侧只比较前 %1 行，左侧另有 %2 行、右侧另有 %3 行未显示")
                     .arg(ShownLines)
                     .arg(before.left)
                     .arg(after.left);
    ui->label_note->setText(notes.join(tr("；")));
}

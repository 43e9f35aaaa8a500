/*
 * Keeps the request and reply of one record and shows whichever the radio button selects. Each
 * change ends in refresh(), which updates the labels and the copy button at once but builds the
 * dump only while the widget is visible; otherwise showEvent() builds it later. The dump is cut at
 * ShownBytes, while the size and the copied text cover all the bytes.
 */
#include "bytesview.h"

#include "exchange.h"
#include "hexdump.h"
#include "ui_bytesview.h"

#include <QApplication>
#include <QClipboard>
#include <QFontDatabase>
#include <QTextBlock>
#include <QTextCursor>

namespace {

struct HeaderField
{
    BytesView::Field field;
    int offset;
};

// The offsets below are multiples of this size, and the assertion ties the three fields to the
// header's length, so a changed header stops the build instead of shifting the marks.
constexpr int FieldSize = 4;
constexpr HeaderField HeaderFields[]
    = {{BytesView::Field::Magic, 0}, {BytesView::Field::Version, 4}, {BytesView::Field::Length, 8}};
static_assert(FieldSize * 3 == Exchange::HeaderSize, "the header is three words");

} // namespace

// The legend and the dump both take their colours from here, so they cannot drift apart.
QColor BytesView::fieldColour(Field field)
{
    switch (field) {
    case Field::Magic:
        return QColor(255, 214, 153);
    case Field::Version:
        return QColor(190, 230, 190);
    case Field::Length:
        return QColor(180, 210, 250);
    }
    return QColor();
}

BytesView::BytesView(QWidget *parent)
    : QWidget(parent)
    , ui(new Ui::BytesView)
{
    ui->setupUi(this);
    // The dump lines up in columns only when all characters have the same width.
    ui->plainTextEdit_bytes->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    const std::pair<QLabel *, Field> legend[] = {{ui->label_magic, Field::Magic},
                                                 {ui->label_version, Field::Version},
                                                 {ui->label_length, Field::Length}};
    for (const auto &[label, field] : legend)
        label->setStyleSheet(
            QStringLiteral("background-color: %1; color: black;").arg(fieldColour(field).name()));
    // toggled comes both when the request is chosen and when it is left, so one button is enough
    // to follow the choice.
    connect(ui->radio_request, &QRadioButton::toggled, this, &BytesView::refresh);
    refresh();
}

BytesView::~BytesView()
{
    delete ui;
}

void BytesView::setRecord(const ExchangeRecord &record)
{
    m_framed = record.framed;
    // The header is put in front here, so the size, the dump and the copied text all include it.
    m_request = record.framed ? Exchange::withHeader(record.sent) : record.sent;
    m_reply = record.received;
    // Tells a record with no bytes from no record: an empty reply is shown as 0 bytes and can be
    // copied, whereas after clear() the size is blank and the button disabled.
    m_any = true;
    refresh();
}

void BytesView::clear()
{
    m_request.clear();
    m_reply.clear();
    m_framed = false;
    m_any = false;
    refresh();
}

bool BytesView::requestChosen() const
{
    return ui->radio_request->isChecked();
}

QByteArray BytesView::chosenBytes() const
{
    return requestChosen() ? m_request : m_reply;
}

void BytesView::refresh()
{
    const bool request = requestChosen();
    // Only a framed request has header marks and a legend; a reply is shown without them.
    const bool header = request && m_framed;
    ui->btn_copy_hex->setText(request ? tr("复制请求为十六进制") : tr("复制回复为十六进制"));
    ui->btn_copy_hex->setEnabled(m_any);
    for (QLabel *label : {ui->label_magic, ui->label_version, ui->label_length})
        label->setVisible(header);
    const int size = chosenBytes().size();
    if (!m_any)
        ui->label_size->clear();
    else if (header)
        ui->label_size->setText(
            tr("共 %1 字节，含 %2 字节报文头：").arg(size).arg(Exchange::HeaderSize));
    else
        ui->label_size->setText(request ? tr("共 %1 字节，无报文头").arg(size)
                                        : tr("共 %1 字节").arg(size));
    // A reply of 70000 bytes shows 65536 and reports 4464 as omitted.
    const int omitted = size - qMin(size, ShownBytes);
    ui->label_omitted->setText(
        tr("…… 另有 %1 字节未显示，复制为十六进制可得全部字节").arg(omitted));
    ui->label_omitted->setVisible(omitted > 0);
    // Building the dump is the costly part, so several records set while hidden cost one dump at
    // the next show.
    if (isVisible())
        render();
    else
        m_stale = true;
}

void BytesView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_stale)
        render();
}

void BytesView::render()
{
    m_stale = false;
    ui->plainTextEdit_bytes->setPlainText(HexDump::lines(chosenBytes(), ShownBytes));
    // The marks follow the text because they are placed by position in it.
    if (requestChosen() && m_framed) {
        for (const HeaderField &field : HeaderFields)
            mark(field.offset, field.offset + FieldSize, fieldColour(field.field));
    }
}

// Marks bytes from to to (exclusive) in both columns, line by line.
void BytesView::mark(int from, int to, const QColor &colour)
{
    QTextCharFormat format;
    format.setBackground(colour);
    format.setForeground(Qt::black);
    QTextDocument *document = ui->plainTextEdit_bytes->document();
    for (int start = from; start < to;) {
        const int line = start / HexDump::BytesPerLine;
        const int first = start % HexDump::BytesPerLine;
        const int last = qMin(to - line * HexDump::BytesPerLine, HexDump::BytesPerLine) - 1;
        const int at = document->findBlockByNumber(line).position();
        QTextCursor cursor(document);
        // The end of a selection is exclusive, so the last byte adds two hex digits here and one
        // character in the text column. This relies on the dump having one text block per line.
        cursor.setPosition(at + HexDump::hexColumn(first));
        cursor.setPosition(at + HexDump::hexColumn(last) + 2, QTextCursor::KeepAnchor);
        cursor.mergeCharFormat(format);
        cursor.setPosition(at + HexDump::textColumn(first));
        cursor.setPosition(at + HexDump::textColumn(last) + 1, QTextCursor::KeepAnchor);
        cursor.mergeCharFormat(format);
        start = (line + 1) * HexDump::BytesPerLine;
    }
}

void BytesView::on_btn_copy_hex_clicked()
{
    QApplication::clipboard()->setText(HexDump::hex(chosenBytes()));
}

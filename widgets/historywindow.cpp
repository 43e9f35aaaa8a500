/*
 * Shows recorded exchanges in a filterable table with the details of the current one, and copies,
 * exports, resends or compares them. A change of filter goes through applyFilter and a change of
 * the store through refresh; both run the model's query, then afterQuery to restore the columns,
 * showCurrent for the details and a zero timer for the counts. The order matters, because a query
 * resets the model and with it the header and the selection. Handlers ask currentEntry or
 * selectedIds anew instead of keeping rows, and id 0 stands for nothing chosen.
 */
#include "historywindow.h"

#include "fieldmark.h"
#include "filesaver.h"
#include "history.h"
#include "historyexport.h"
#include "historymodel.h"
#include "replycomparison.h"
#include "scenarioexport.h"
#include "setting.h"
#include "ui_historywindow.h"

#include <QApplication>
#include <QClipboard>
#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QHeaderView>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <algorithm>

namespace {

constexpr int TypingPauseMs = 250;
constexpr int SampledRows = 20;
constexpr int LongLine = 4096;

qint64 startOfDay(const QDate &date)
{
    return QDateTime(date, QTime(0, 0)).toMSecsSinceEpoch();
}

// Phases on a near service take well under a millisecond, which whole
// milliseconds would all show as 0.
QString phaseText(qint64 us)
{
    if (us < 0)
        return HistoryWindow::tr("未到");
    // 340 µs reads 0.3 ms, 12600 µs rounds to 13 ms and 2300000 µs reads 2.3 s.
    if (us < 10000)
        return HistoryWindow::tr("%1 ms").arg(us / 1e3, 0, 'f', 1);
    if (us < 1000000)
        return HistoryWindow::tr("%1 ms").arg((us + 500) / 1000);
    return HistoryWindow::tr("%1 s").arg(us / 1e6, 0, 'f', 1);
}

// A wrapped line takes time to lay out that grows with the square of its
// length, and a reply can be one line of megabytes: a pane shows the text's
// beginning, and past LongLine characters a line scrolls sideways instead.
void showText(QPlainTextEdit *pane, const QString &text)
{
    int shown = qMin(int(text.size()), HistoryWindow::DetailChars);
    // Cutting between the halves of a surrogate pair would leave a broken character at the end, so
    // the first half goes to the hidden rest.
    if (shown < text.size() && text.at(shown - 1).isHighSurrogate())
        --shown;
    const QStringView kept = QStringView(text).left(shown);
    int longest = 0;
    for (int from = 0; from < kept.size();) {
        // A last line without a line feed ends where the text ends. For lines of 2 and 4
        // characters, from goes 0, 3, 8 and longest ends at 4.
        const int end = kept.indexOf(QLatin1Char('\n'), from);
        const int to = end < 0 ? kept.size() : end;
        longest = qMax(longest, to - from);
        from = to + 1;
    }
    // Set ahead of the text, so that a very long line is not laid out wrapped first.
    pane->setLineWrapMode(longest > LongLine ? QPlainTextEdit::NoWrap
                                             : QPlainTextEdit::WidgetWidth);
    if (shown == text.size()) {
        pane->setPlainText(text);
        return;
    }
    // The rest is counted in UTF-8 bytes, not characters: ten Chinese characters left out count as
    // 30.
    pane->setPlainText(kept.toString() + QLatin1Char('\n')
                       + HistoryWindow::tr("…… 另有 %1 字节未显示")
                             .arg(QStringView(text).mid(shown).toUtf8().size()));
}

} // namespace

HistoryWindow::HistoryWindow(History *history, QWidget *parent)
    : QWidget(parent, Qt::Window)
    , ui(new Ui::HistoryWindow)
    , m_history(history)
    , m_model(new HistoryModel(history, this))
{
    ui->setupUi(this);
    // The combo box and the dates are filled before their signals are connected, so filling them
    // runs no query.
    fillOutcomes();
    ui->dateEdit_from->setDate(QDate::currentDate());
    ui->dateEdit_until->setDate(QDate::currentDate());
    ui->tableView_history->setModel(m_model);
    // Widths come from the first rows, not from all the rows fetched.
    ui->tableView_history->horizontalHeader()->setResizeContentsPrecision(SampledRows);
    connect(ui->tableView_history->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &HistoryWindow::showCurrent);
    // A new query, a new sort order's too, drops the selection without telling.
    connect(m_model, &QAbstractItemModel::modelReset, this, &HistoryWindow::showCurrent);
    // Sorting is switched on once the indicator shows the model's own order,
    // so that it does not run the query a time of its own.
    ui->tableView_history->horizontalHeader()->setSortIndicator(HistoryReader::Time,
                                                                Qt::DescendingOrder);
    ui->tableView_history->setSortingEnabled(true);
    ui->splitter->setStretchFactor(0, 3);
    ui->splitter->setStretchFactor(1, 2);
    ui->label_dates->hide();

    // Each keystroke starts the timer over, so the query runs once, 250 ms after the last.
    m_typing.setSingleShot(true);
    m_typing.setInterval(TypingPauseMs);
    connect(&m_typing, &QTimer::timeout, this, &HistoryWindow::applyFilter);
    connect(ui->lineEdit_filter, &QLineEdit::textChanged, &m_typing,
            static_cast<void (QTimer::*)()>(&QTimer::start));
    connect(ui->comboBox_outcome,
            static_cast<void (QComboBox::*)(int)>(&QComboBox::currentIndexChanged), this,
            &HistoryWindow::applyFilter);
    connect(ui->checkBox_dates, &QCheckBox::toggled, this, &HistoryWindow::applyFilter);
    connect(ui->dateEdit_from, &QDateEdit::dateChanged, this, &HistoryWindow::applyFilter);
    connect(ui->dateEdit_until, &QDateEdit::dateChanged, this, &HistoryWindow::applyFilter);
    connect(m_history, &History::changed, this, &HistoryWindow::onHistoryChanged);
    // Counting a full store takes a while; the rows are shown first.
    m_counting.setSingleShot(true);
    // An interval of 0 fires once the event loop has dealt with pending events; starts that come
    // before that merge into one count.
    m_counting.setInterval(0);
    connect(&m_counting, &QTimer::timeout, this, &HistoryWindow::showCount);
    applyFilter();
}

HistoryWindow::~HistoryWindow()
{
    delete ui;
}

// One call lasts for the window's life, because the panes keep their documents when later text is
// set or cleared.
void HistoryWindow::decorateDetail(const Decorator &decorate)
{
    decorate(ui->plainTextEdit_request->document());
    decorate(ui->plainTextEdit_reply->document());
}

void HistoryWindow::fillOutcomes()
{
    // This item has no data, so applyFilter reads an empty key from it and leaves the outcome out
    // of the filter.
    ui->comboBox_outcome->addItem(tr("全部结果"));
    for (HistoryOutcome outcome : HistoryOutcomes::all())
        ui->comboBox_outcome->addItem(HistoryModel::outcomeText(outcome),
                                      HistoryOutcomes::key(outcome));
}

void HistoryWindow::applyFilter()
{
    // A change of outcome or date right after typing takes the new text along, so the pending
    // timer would just repeat the query.
    m_typing.stop();
    HistoryFilter filter;
    filter.text = ui->lineEdit_filter->text();
    const QString outcome = ui->comboBox_outcome->currentData().toString();
    if (!outcome.isEmpty())
        filter.outcome = HistoryOutcomes::fromKey(outcome);
    if (ui->checkBox_dates->isChecked() && datesInOrder()) {
        filter.fromMs = startOfDay(ui->dateEdit_from->date());
        // The end is the midnight after the last day, so that day's exchanges fall in the range: 3
        // May to 3 May runs until 00:00 on 4 May. Adding a calendar day holds even where a clock
        // change makes a day 23 or 25 hours long.
        filter.untilMs = startOfDay(ui->dateEdit_until->date().addDays(1));
    }
    m_model->setFilter(filter);
    afterQuery();
    showCurrent();
    m_counting.start();
}

// A reversed range is refused rather than swapped: the date edits report
// every section as it is typed, so a swap would move a date while the
// operator is still typing it. The range is left out of the filter until the
// dates are in order, and the fields and a note say so.
bool HistoryWindow::datesInOrder()
{
    const bool inOrder = !ui->checkBox_dates->isChecked()
        || ui->dateEdit_from->date() <= ui->dateEdit_until->date();
    const QString reason = tr("起始日期晚于截止日期，日期筛选未生效");
    for (QWidget *field :
         {static_cast<QWidget *>(ui->dateEdit_from), static_cast<QWidget *>(ui->dateEdit_until)}) {
        if (inOrder)
            FieldMark::clear(field);
        else
            FieldMark::set(field, reason);
    }
    ui->label_dates->setText(inOrder ? QString() : reason);
    ui->label_dates->setVisible(!inOrder);
    return inOrder;
}

// A hidden window runs its query once it is shown again, not after every
// batch the register writes meanwhile.
void HistoryWindow::onHistoryChanged()
{
    if (isVisible())
        refresh();
    else
        m_stale = true;
}

void HistoryWindow::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_stale) {
        // However many changes came while hidden, one flag remains and one refresh runs.
        m_stale = false;
        refresh();
    }
}

// New rows come in at the top; the chosen exchanges stay chosen while they are fetched.
void HistoryWindow::refresh()
{
    // Taken as ids before the query, since new rows shift the row numbers and the reset drops the
    // selection.
    const qint64 current = currentEntry().id;
    const QList<qint64> chosen = selectedIds();
    m_model->refresh();
    afterQuery();
    QItemSelectionModel *selection = ui->tableView_history->selectionModel();
    for (qint64 id : chosen) {
        const int row = m_model->rowOf(id);
        // A chosen row that is not among those fetched so far loses its selection.
        if (row < 0)
            continue;
        const QModelIndex index = m_model->index(row, HistoryReader::Time);
        const auto flags = QItemSelectionModel::Select | QItemSelectionModel::Rows;
        // Neither call clears, so the rows add up; setCurrentIndex also makes its row current,
        // which the details and the single-row actions follow.
        if (id == current)
            selection->setCurrentIndex(index, flags);
        else
            selection->select(index, flags);
    }
    // Selection signals from the loop can arrive before every row is back and the current one is
    // set; this shows the settled state.
    showCurrent();
    m_counting.start();
}

// A new query resets the header, and with it the hidden id column. Columns
// only widen, so a width the operator chose stays while the text fits.
void HistoryWindow::afterQuery()
{
    QTableView *table = ui->tableView_history;
    // QTableView makes sizeHintForColumn protected while its base class has it public, so it is
    // called through the base.
    const QAbstractItemView *view = table;
    table->setColumnHidden(HistoryReader::Id, true);
    table->setColumnHidden(HistoryReader::Verdict, true);
    // Relies on Verdict standing behind the shown columns in the reader's order.
    for (int column = HistoryReader::Time; column < HistoryReader::Verdict; ++column) {
        const int fits = qMax(view->sizeHintForColumn(column),
                              table->horizontalHeader()->sectionSizeHint(column));
        // A column 120 wide stays so when its text needs 90 and grows to 150 when it needs that.
        table->setColumnWidth(column, qMax(table->columnWidth(column), fits));
    }
}

void HistoryWindow::showCurrent()
{
    const HistoryEntry entry = currentEntry();
    const bool chosen = entry.id != 0;
    const int selected = ui->tableView_history->selectionModel()->selectedRows().size();
    ui->btn_resend->setEnabled(chosen);
    ui->btn_load_raw->setEnabled(chosen);
    ui->btn_copy->setEnabled(chosen);
    ui->btn_export->setEnabled(chosen);
    // Comparing takes exactly two rows, a scenario one or more. The buttons above need a current
    // row, though copy and export then take all the selected ones.
    ui->btn_compare->setEnabled(selected == 2);
    ui->btn_export_scenario->setEnabled(selected > 0);
    if (!chosen) {
        ui->label_summary->clear();
        ui->plainTextEdit_request->clear();
        ui->plainTextEdit_reply->clear();
        ui->bytesView->clear();
        return;
    }
    const ExchangeRecord &record = entry.record;
    // Passing all the texts in one arg call fills the places at once, so a %1 within a host or
    // source is left as it is.
    QString summary = tr("%1  %2  %3:%4  %5  %6")
                          .arg(QDateTime::fromMSecsSinceEpoch(record.startMs)
                                   .toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz")),
                               record.source, record.host, QString::number(record.port),
                               record.framed ? tr("带报文头") : tr("无报文头"),
                               HistoryModel::outcomeText(entry));
    if (!record.error.isEmpty())
        summary += QStringLiteral("  ") + record.error;
    // A row without a verdict has no phase times, so it shows just the total and the reason.
    summary += QStringLiteral("\n")
        + (entry.judged ? tr("连接 %1，首字节 %2，总计 %3")
                              .arg(phaseText(record.connectUs), phaseText(record.firstByteUs),
                                   phaseText(record.durationUs))
                        : tr("总计 %1（%2）")
                              .arg(phaseText(record.durationUs), HistoryModel::unjudgedText()));
    if (!entry.configDir.isEmpty())
        summary
            += QStringLiteral("\n") + tr("配置: %1").arg(QDir::toNativeSeparators(entry.configDir));
    ui->label_summary->setText(summary);
    showText(ui->plainTextEdit_request, HistoryExport::readable(record.sent));
    showText(ui->plainTextEdit_reply, HistoryExport::readable(record.received));
    ui->bytesView->setRecord(record);
}

void HistoryWindow::showCount()
{
    const HistoryReader &reader = m_history->reader();
    const qint64 count = reader.count();
    const HistoryFilter &filter = m_model->filter();
    QString text = filter.isEmpty() ? tr("共 %1 条").arg(count)
                                    : tr("显示 %1 / 共 %2 条").arg(reader.count(filter)).arg(count);
    const bool readOnly = m_history->isReadOnly();
    if (readOnly)
        text += tr("（只读）");
    ui->label_count->setText(text);
    ui->btn_clear_history->setEnabled(!readOnly);
}

QList<qint64> HistoryWindow::selectedIds() const
{
    QModelIndexList rows = ui->tableView_history->selectionModel()->selectedRows();
    // selectedRows promises no order; indexes compare by row first, so the ids come out in table
    // order.
    std::sort(rows.begin(), rows.end());
    QList<qint64> ids;
    for (const QModelIndex &row : rows)
        ids << m_model->idAt(row.row());
    return ids;
}

HistoryEntry HistoryWindow::currentEntry() const
{
    const QModelIndex current = ui->tableView_history->currentIndex();
    const QModelIndexList rows = ui->tableView_history->selectionModel()->selectedRows();
    // The current index can stay valid after its row was deselected, so an empty selection counts
    // as nothing chosen.
    if (!current.isValid() || rows.isEmpty())
        return HistoryEntry();
    return m_history->reader().entry(m_model->idAt(current.row()));
}

QVector<HistoryEntry> HistoryWindow::selectedEntries() const
{
    QVector<HistoryEntry> entries = m_history->reader().entries(selectedIds());
    // Oldest first, whatever the table's order; the id settles equal times, so ids 7 and 8 of one
    // millisecond keep that order.
    std::sort(entries.begin(), entries.end(), [](const HistoryEntry &a, const HistoryEntry &b) {
        return std::make_pair(a.record.startMs, a.id) < std::make_pair(b.record.startMs, b.id);
    });
    return entries;
}

QByteArray HistoryWindow::selectionAsJsonLines() const
{
    return HistoryExport::jsonLines(m_history->reader().entries(selectedIds()));
}

void HistoryWindow::on_btn_resend_clicked()
{
    const HistoryEntry entry = currentEntry();
    // The signal carries the stored bytes as they are, with the source marked: "till" becomes
    // "resend:till".
    if (entry.id)
        emit resendRequested(entry.record.sent, QStringLiteral("resend:") + entry.record.source);
}

void HistoryWindow::on_btn_load_raw_clicked()
{
    const HistoryEntry entry = currentEntry();
    if (entry.id)
        emit loadRequested(QString::fromUtf8(entry.record.sent));
}

void HistoryWindow::on_btn_copy_clicked()
{
    QApplication::clipboard()->setText(QString::fromUtf8(selectionAsJsonLines()));
}

void HistoryWindow::on_btn_export_clicked()
{
    const QString path = QFileDialog::getSaveFileName(
        this, tr("导出历史"), QStringLiteral("history.jsonl"), tr("JSON Lines (*.jsonl)"));
    if (path.isEmpty())
        return;
    QString error;
    if (FileSaver::save(path, selectionAsJsonLines(), &error) != FileSaver::Failure::None)
        QMessageBox::warning(this, tr("导出历史"), tr("导出失败：%1").arg(error));
}

void HistoryWindow::on_btn_clear_history_clicked()
{
    if (QMessageBox::question(this, tr("清空历史"), tr("确认要清空全部历史记录吗？"),
                              QMessageBox::Yes | QMessageBox::No)
        == QMessageBox::Yes)
        m_history->clear();
}

void HistoryWindow::on_btn_compare_clicked()
{
    const QVector<HistoryEntry> entries = selectedEntries();
    // The entries are read again, so fewer than two may come back although the button was enabled.
    if (entries.size() != 2)
        return;
    // One comparison window is made at first use and then reused, with the older entry passed
    // first; raising it brings it forward when it is already open.
    if (!m_comparison)
        m_comparison = new ReplyComparison(this);
    m_comparison->compare(entries.at(0), entries.at(1));
    m_comparison->show();
    m_comparison->raise();
    m_comparison->activateWindow();
}

// The rows are checked before a file is asked for, so a refusal costs the
// operator no choice of file.
void HistoryWindow::on_btn_export_scenario_clicked()
{
    const QVector<HistoryEntry> entries = selectedEntries();
    if (entries.isEmpty())
        return;
    QByteArray json;
    QString error;
    if (!ScenarioExport::write(entries, &json, &error)) {
        QMessageBox::warning(this, tr("导出为场景"), tr("所选记录无法导出为场景：%1").arg(error));
        return;
    }
    // Suggests the configuration folder of the oldest entry, or the setting directory when that is
    // empty or gone.
    QString folder = entries.first().configDir;
    if (folder.isEmpty() || !QDir(folder).exists())
        folder = Setting::settingDir();
    const QString path = QFileDialog::getSaveFileName(
        this, tr("导出为场景"), QDir(folder).filePath(QStringLiteral("scenario.json")),
        tr("场景 (*.json)"));
    if (path.isEmpty())
        return;
    if (FileSaver::save(path, json, &error) != FileSaver::Failure::None)
        QMessageBox::warning(this, tr("导出为场景"), tr("保存场景失败：%1").arg(error));
}

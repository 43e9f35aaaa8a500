/*
 * Runs the two rows of request tiles and the raw editor. Both rows are built from the names
 * Setting lists for their kind. Selecting a tile of the first row sends its template at once;
 * selecting one of the second loads its text into the editor, from where it can be sent or saved
 * under a name. Saving a request, or deleting one successfully, rebuilds the second row from the
 * list.
 */
#include "consoleexcerpt.h"
#include "exchangeorigin.h"
#include "jsonreader.h"
#include "mainwindow.h"
#include "replymembers.h"
#include "reqdatabtn.h"
#include "ui_mainwindow.h"

#include <QDebug>
#include <QInputDialog>
#include <QMessageBox>

namespace {

// Besides choosing the list, this kind is the prefix of the template name: a tile named "query"
// sends "ReqPOS_query".
const QString ReqPosKind = QStringLiteral("ReqPOS");
const QString ReqDataKind = QStringLiteral("ReqData");

// The old tiles are deferred: a rebuild can run inside a slot that one of them is emitting.
void clearRow(QLayout *row)
{
    // takeAt() hands over the layout item but not its widget, so each is disposed of separately,
    // until the row is empty and it returns null.
    while (QLayoutItem *item = row->takeAt(0)) {
        if (QWidget *tile = item->widget()) {
            // Hidden right away, because a deferred deletion leaves the widget on its panel until
            // control is back in the event loop.
            tile->hide();
            tile->deleteLater();
        }
        delete item;
    }
}

// Names that would lead out of the configuration directory get the panel's
// own message; the request files refuse the other unsafe names with theirs.
bool namesAnotherDirectory(const QString &name)
{
    // Any slash or backslash counts, but dots only as the entire name: "a/b" and ".." are caught,
    // "a..b" is not.
    return name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\'))
        || name == QLatin1String(".") || name == QLatin1String("..");
}

void keepMemberId(const QString &key, const QString &value)
{
    // An empty value keeps the id already in the session, so a reply without one does not drop the
    // current member.
    if (!value.isEmpty()) {
        Setting::session()->insert(key, value);
        Setting::notifySessionChanged();
    }
}

} // namespace

void MainWindow::initReqPosBtns()
{
    clearRow(ui->reqPos_btns_widget);
    for (const QString &name : Setting::listReqData(ReqPosKind)) {
        auto *tile = new ReqDataBtn(name, ui->reqPos_btns_widget->parentWidget());
        connect(tile, &SelectedWidget::selected, this, &MainWindow::onBtnReqPosSelected);
        ui->reqPos_btns_widget->addWidget(tile);
    }
}

void MainWindow::initReqDataBtns()
{
    clearRow(ui->reqData_btns_widget);
    for (const QString &name : Setting::listReqData(ReqDataKind)) {
        auto *tile = new ReqDataBtn(name, ui->reqData_btns_widget->parentWidget());
        connect(tile, &SelectedWidget::selected, this, &MainWindow::onBtnReqDataSelected);
        connect(tile, &SelectedWidget::disSelected, this, &MainWindow::onBtnReqDataDisSelected);
        ui->reqData_btns_widget->addWidget(tile);
    }
}

void MainWindow::onBtnReqPosSelected()
{
    auto *tile = qobject_cast<ReqDataBtn *>(sender());
    if (!tile)
        return;
    QJsonObject response;
    sendRequest(QStringLiteral("%1_%2").arg(ReqPosKind, tile->name()), response);
    keepMemberId(QStringLiteral("yb_open_id"),
                 JsonReader::toString(response.value(ReplyMember::YbOpenId)));
    keepMemberId(QStringLiteral("yb_id"),
                 JsonReader::toString(Setting::findJsonValue(response, ReplyMember::YbId)));
}

void MainWindow::onBtnReqDataSelected()
{
    auto *tile = qobject_cast<ReqDataBtn *>(sender());
    if (!tile)
        return;
    // Plain text: a stored request that looks like markup must come back unchanged.
    ui->textEdit_raw->setPlainText(Setting::readReqData(tile->name(), ReqDataKind));
}

void MainWindow::onBtnReqDataDisSelected()
{
    auto *tile = qobject_cast<ReqDataBtn *>(sender());
    if (!tile)
        return;
    const QString name = tile->name();
    if (QMessageBox::question(this, tr("删除请求"), tr("确认要删除请求数据：%1吗").arg(name),
                              QMessageBox::Yes | QMessageBox::No)
        != QMessageBox::Yes)
        return;
    appendLog(tr("删除请求数据：%1").arg(name), 4);
    if (Setting::deleteReqData(name, ReqDataKind))
        initReqDataBtns();
}

void MainWindow::on_btn_send_raw_clicked()
{
    ExchangeOrigin origin;
    origin.source = QStringLiteral("raw");
    // The editor's text is expanded as a template but not parsed as JSON here, so malformed text
    // can be sent as well. The console shows the expanded bytes, not what was typed.
    const QByteArray request
        = Setting::parseTemplate(ui->textEdit_raw->toPlainText(), &origin.trace).toUtf8();
    appendLog(QStringLiteral("Send Data: \n") + QString::fromUtf8(request), 4);
    QByteArray reply;
    if (Setting::sendData(request, reply, origin))
        appendLog(ConsoleExcerpt::ofUtf8(QStringLiteral("Recv Data: \n"), reply), 4);
    else
        qDebug() << Setting::lastError();
}

void MainWindow::on_btn_save_req_clicked()
{
    bool ok = false;
    const QString name = QInputDialog::getText(this, tr("保存该请求"), tr("请求名"),
                                               QLineEdit::Normal, QString(), &ok);
    // A cancelled prompt ends silently, while an empty name that was confirmed is reported below;
    // only ok tells the two apart.
    if (!ok)
        return;
    // Trimming serves the test alone: text of nothing but white space is refused, and other text
    // is saved with its outer spaces and line breaks.
    if (name.isEmpty() || ui->textEdit_raw->toPlainText().trimmed().isEmpty()) {
        appendLog(tr("保存请求失败，请求名或内容不能为空."), 1);
        return;
    }
    if (namesAnotherDirectory(name)) {
        appendLog(tr("保存请求失败，请求名不能包含路径分隔符."), 1);
        return;
    }
    Setting::saveReqData(name, ui->textEdit_raw->toPlainText(), ReqDataKind);
    initReqDataBtns();
}

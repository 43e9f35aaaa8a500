/*
 * Moves seven settings between a JSON object and the form. load() fills the fields and marks those
 * whose value in the file has the wrong type or range, store() writes the fields back, and check()
 * finds what cannot be saved. Run check() before store(): store() reports nothing and writes 0 for
 * a port or a wait it cannot read.
 */
#include "basepage.h"

#include "fieldmark.h"
#include "jsonreader.h"
#include "ui_basepage.h"

#include <QIntValidator>
#include <QRegularExpressionValidator>
#include <limits>

namespace {

// load() and store() share these names, so a key is read and written under the same spelling.
const QString IpKey = QStringLiteral("ip");
const QString PortKey = QStringLiteral("port");
const QString HeaderKey = QStringLiteral("NeedSocketHeader");
const QString WaitKey = QStringLiteral("WaitReadTime");
const QString PosKey = QStringLiteral("pos_id");
const QString StoreKey = QStringLiteral("store_id");
const QString OperatorKey = QStringLiteral("operator_id");
constexpr int HighestPort = 65535;

// The port as typed, or 0 when it is none.
int typedPort(const QLineEdit *field)
{
    // The field's validator admits nine digits at most, which always fit an int, so "70000"
    // becomes 0 through the range test and not through an overflow.
    bool whole = false;
    const int port = field->text().toInt(&whole);
    return whole && port >= 1 && port <= HighestPort ? port : 0;
}

} // namespace

BasePage::BasePage(QWidget *parent)
    : QWidget(parent)
    , ui(new Ui::BasePage)
{
    ui->setupUi(this);
    // The validator guides typing only. Text set by load() does not pass through it, so a negative
    // number from the file can stand here until check() refuses it.
    ui->lineEdit_waitReadTime->setValidator(
        new QIntValidator(0, std::numeric_limits<int>::max(), ui->lineEdit_waitReadTime));
    // Digits only, but any number of them: a port past the range stays shown
    // as typed and is marked, where a spin box would drop the last digit.
    ui->lineEdit_port->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("[0-9]{0,9}")), ui->lineEdit_port));

    // Any change, also the one a load makes, takes the field's mark away; the
    // load marks afterwards what it could not show as the file has it.
    for (QLineEdit *field : {ui->lineEdit_ip, ui->lineEdit_waitReadTime, ui->lineEdit_posId,
                             ui->lineEdit_storeId, ui->lineEdit_operatorId}) {
        connect(field, &QLineEdit::textChanged, this, [this, field] {
            FieldMark::clear(field);
            emit changed();
        });
    }
    // The port is judged at each change: "70000" is marked at once. An empty field is left
    // unmarked while the user types, though check() still refuses it.
    connect(ui->lineEdit_port, &QLineEdit::textChanged, this, [this](const QString &text) {
        if (text.isEmpty() || typedPort(ui->lineEdit_port) != 0)
            FieldMark::clear(ui->lineEdit_port);
        else
            FieldMark::set(ui->lineEdit_port, portRange());
        emit changed();
    });
    connect(ui->checkBox_needSocketHeader, &QCheckBox::toggled, this, [this] {
        FieldMark::clear(ui->checkBox_needSocketHeader);
        emit changed();
    });
}

BasePage::~BasePage()
{
    // This frees only the struct of pointers; the widgets are children of the page and go with it.
    delete ui;
}

void BasePage::load(const QJsonObject &settings)
{
    loadText(settings, IpKey, ui->lineEdit_ip);
    loadPort(settings.value(PortKey));
    const QJsonValue header = settings.value(HeaderKey);
    ui->checkBox_needSocketHeader->setChecked(JsonReader::toBoolean(header));
    // A missing key gets no mark. Any other value that is not a boolean does, since a checkbox
    // cannot show what the file holds.
    if (!header.isUndefined() && !header.isBool())
        FieldMark::set(ui->checkBox_needSocketHeader,
                       tr("文件中的值 %1 不是 true 或 false，收银机读作 false")
                           .arg(FieldMark::spelling(header)));
    loadWaitReadTime(settings.value(WaitKey));
    loadText(settings, PosKey, ui->lineEdit_posId);
    loadText(settings, StoreKey, ui->lineEdit_storeId);
    loadText(settings, OperatorKey, ui->lineEdit_operatorId);
}

void BasePage::store(QJsonObject *settings) const
{
    settings->insert(IpKey, ui->lineEdit_ip->text());
    // A port that is empty or out of range is written as 0, never as typed.
    settings->insert(PortKey, typedPort(ui->lineEdit_port));
    settings->insert(HeaderKey, ui->checkBox_needSocketHeader->isChecked());
    // An empty field leaves the key out, which the register reads as its default.
    const QString wait = ui->lineEdit_waitReadTime->text().trimmed();
    if (wait.isEmpty())
        settings->remove(WaitKey);
    else
        settings->insert(WaitKey, wait.toInt());
    settings->insert(PosKey, ui->lineEdit_posId->text());
    settings->insert(StoreKey, ui->lineEdit_storeId->text());
    settings->insert(OperatorKey, ui->lineEdit_operatorId->text());
}

// Reports the first problem only, the port before the wait, so the focus and the message belong to
// the same field.
QString BasePage::check()
{
    if (typedPort(ui->lineEdit_port) == 0) {
        ui->lineEdit_port->setFocus();
        return portRange();
    }
    const QString wait = ui->lineEdit_waitReadTime->text().trimmed();
    bool whole = false;
    // toInt() has to stay on the left, because it sets whole. With the operands swapped, whole
    // would still be false and every number would be refused. "-5" fails the first test;
    // "99999999999" overflows to 0 and fails the second.
    if (!wait.isEmpty() && (wait.toInt(&whole) < 0 || !whole)) {
        ui->lineEdit_waitReadTime->setFocus();
        return tr("等待回复秒数（WaitReadTime）须是 0 或更大的整数，或留空");
    }
    return QString();
}

// A value that is not a string is marked with its spelling in the file, as the text field alone
// would hide it. A missing key is left unmarked.
void BasePage::loadText(const QJsonObject &settings, const QString &key, QLineEdit *field)
{
    const QJsonValue value = settings.value(key);
    field->setText(JsonReader::toString(value));
    if (!value.isUndefined() && !value.isString())
        FieldMark::set(
            field, tr("文件中的值 %1 不是字符串，收银机读作空").arg(FieldMark::spelling(value)));
}

// A number out of range is shown as 0 and the mark names the original: 70000 in the file gives "0"
// and a message with 70000.
void BasePage::loadPort(const QJsonValue &value)
{
    const int port = JsonReader::toWholeNumber(value);
    const bool fits = port >= 0 && port <= HighestPort;
    ui->lineEdit_port->setText(QString::number(fits ? port : 0));
    // For a missing key the "0" keeps the plain range mark that textChanged gives it.
    if (value.isUndefined())
        return;
    if (!JsonReader::isWholeNumber(value))
        FieldMark::set(ui->lineEdit_port,
                       tr("文件中的值 %1 不是整数，收银机读作 0").arg(FieldMark::spelling(value)));
    else if (!fits)
        FieldMark::set(
            ui->lineEdit_port,
            tr("文件中的值 %1 不是 1 到 65535 之间的端口").arg(FieldMark::spelling(value)));
}

QString BasePage::portRange()
{
    return tr("端口（port）须在 1 到 65535 之间");
}

// An unusable value leaves the field empty just as a missing key does, but marked. If it is then
// saved untouched, store() removes the key.
void BasePage::loadWaitReadTime(const QJsonValue &value)
{
    const bool usable = JsonReader::isWholeNumber(value);
    ui->lineEdit_waitReadTime->setText(usable ? QString::number(value.toInt()) : QString());
    if (!value.isUndefined() && !usable)
        FieldMark::set(ui->lineEdit_waitReadTime,
                       tr("文件中的值 %1 不是整数，收银机按默认的 120 秒等待")
                           .arg(FieldMark::spelling(value)));
}

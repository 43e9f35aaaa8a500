/*
 * Adds a session variable, or changes the value of an existing one while keeping its type. The
 * text sits in one of two editors chosen by m_type: valueText() and setValueText() go through that
 * choice, and showType() switches it. accept() checks a new key and turns the text into a typed
 * value through fromText() before anything reaches the session. While an existing variable is
 * edited, followSession() watches the session and blocks the write once that entry is gone or
 * holds another value.
 */
#include "sessionvaluedialog.h"

#include "setting.h"
#include "ui_sessionvaluedialog.h"

#include <QPushButton>
#include <algorithm>
#include <cmath>
#include <limits>

namespace {

const QString PercentSign = QStringLiteral("%");
const QString SessionPrefix = QStringLiteral("SESSION_");

// The combo box's entries, in the form's order.
const int ComboTypes[] = {QMetaType::QString, QMetaType::Int, QMetaType::Double};

// A long long shares the integer entry. A type without an entry gives 3, one past the last, so
// callers should pass only types that canEdit() accepts.
int comboIndex(int type)
{
    if (type == QMetaType::LongLong)
        type = QMetaType::Int;
    return int(std::find(std::begin(ComboTypes), std::end(ComboTypes), type)
               - std::begin(ComboTypes));
}

// The text is parsed as a 64-bit number and then held against the range of Whole: 2147483648
// parses but is refused for an int, which ends at 2147483647. Beyond the range of qlonglong,
// toLongLong() itself fails.
template<typename Whole> QVariant wholeNumber(const QString &text, QString *problem)
{
    bool ok = false;
    const qlonglong value = text.trimmed().toLongLong(&ok);
    if (ok && value >= std::numeric_limits<Whole>::min()
        && value <= std::numeric_limits<Whole>::max())
        return QVariant::fromValue(Whole(value));
    *problem = SessionValueDialog::tr("“%1”不是整数：整数变量只接受 %2 到 %3 的整数。")
                   .arg(text, QString::number(std::numeric_limits<Whole>::min()),
                        QString::number(std::numeric_limits<Whole>::max()));
    return QVariant();
}

// The value that text stands for in a variable of the type, or an invalid
// variant with the reason in problem.
QVariant fromText(const QString &text, int type, QString *problem)
{
    switch (type) {
    case QMetaType::Int:
        return wholeNumber<int>(text, problem);
    case QMetaType::LongLong:
        return wholeNumber<qlonglong>(text, problem);
    case QMetaType::Double: {
        bool ok = false;
        const double value = text.trimmed().toDouble(&ok);
        if (ok && std::isfinite(value))
            return value;
        *problem = SessionValueDialog::tr(
                       "“%1”不是小数：小数变量只接受有限的数，以“.”作小数点，例如 0.29。")
                       .arg(text);
        return QVariant();
    }
    default:
        return text;
    }
}

} // namespace

SessionValueDialog::SessionValueDialog(QWidget *parent)
    : QDialog(parent)
    , ui(new Ui::SessionValueDialog)
{
    ui->setupUi(this);
    // Long JSON texts have no blanks to break at.
    ui->plainTextEdit_value->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    // No index change has been signalled yet, so the editor that fits the initial type is chosen
    // by hand.
    showType(m_type);
    connect(ui->comboBox_type, qOverload<int>(&QComboBox::currentIndexChanged), this,
            [this](int index) { showType(ComboTypes[index]); });
    ui->lineEdit_key->setFocus();
}

SessionValueDialog::SessionValueDialog(const QString &key, QWidget *parent)
    : SessionValueDialog(parent)
{
    setWindowTitle(tr("修改会话变量"));
    m_editing = true;
    // Kept as the reference that followSession() compares the session with.
    m_original = Setting::session()->value(key);
    ui->lineEdit_key->setText(key);
    // Fixed, but still there to select and copy.
    ui->lineEdit_key->setReadOnly(true);
    ui->lineEdit_key->setFrame(false);
    {
        // The signal would bring in the entry's type, which is Int for a long long; showType()
        // below sets the variable's real type instead.
        const QSignalBlocker quiet(ui->comboBox_type);
        ui->comboBox_type->setCurrentIndex(comboIndex(m_original.userType()));
    }
    ui->comboBox_type->setEnabled(false);
    showType(m_original.userType());
    setValueText(m_original.toString());
    if (m_type == QMetaType::QString) {
        ui->plainTextEdit_value->selectAll();
        ui->plainTextEdit_value->setFocus();
    } else {
        ui->lineEdit_value->selectAll();
        ui->lineEdit_value->setFocus();
    }
    connect(Setting::instance(), &Setting::sessionChanged, this,
            &SessionValueDialog::followSession);
}

SessionValueDialog::~SessionValueDialog()
{
    delete ui;
}

bool SessionValueDialog::canEdit(const QVariant &value)
{
    switch (value.userType()) {
    case QMetaType::QString:
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Double:
        return true;
    default:
        return false;
    }
}

QString SessionValueDialog::key() const
{
    // A new key loses the blanks at its ends. An existing key is taken as it stands, since a
    // trimmed one could name a different entry.
    return m_editing ? ui->lineEdit_key->text() : ui->lineEdit_key->text().trimmed();
}

void SessionValueDialog::accept()
{
    // accept() can also be called without the OK button, so disabling the button alone would not
    // hold back the write.
    if (m_stale)
        return;
    const QString key = this->key();
    // An edited key is in the session already and would be refused as a duplicate, so only a new
    // one is checked. The value is parsed only once the key is in order, which leaves one problem
    // to show.
    QString problem = m_editing ? QString() : keyProblem(key);
    QVariant value;
    if (problem.isEmpty())
        value = fromText(valueText(), m_type, &problem);
    if (!problem.isEmpty()) {
        showProblem(problem);
        return;
    }
    // Its own write is no change behind the operator's back.
    disconnect(Setting::instance(), nullptr, this, nullptr);
    Setting::session()->insert(key, value);
    Setting::notifySessionChanged();
    QDialog::accept();
}

void SessionValueDialog::showType(int type)
{
    // Read before m_type changes, because valueText() picks the editor by it; later the text would
    // come from the editor about to be shown.
    const QString typed = valueText();
    m_type = type;
    const bool text = type == QMetaType::QString;
    ui->plainTextEdit_value->setVisible(text);
    ui->lineEdit_value->setVisible(!text);
    ui->label_value->setBuddy(text ? static_cast<QWidget *>(ui->plainTextEdit_value)
                                   : ui->lineEdit_value);
    setValueText(typed);
    showProblem(QString());
    // A number needs one line; a text gets its room back.
    layout()->activate();
    // A text keeps a window already made taller: with a hint of 300, a height of 500 stays 500.
    // The layout is activated first so that the hints reflect the editor now visible.
    resize(width(), text ? qMax(height(), sizeHint().height()) : minimumSizeHint().height());
}

QString SessionValueDialog::valueText() const
{
    return m_type == QMetaType::QString ? ui->plainTextEdit_value->toPlainText()
                                        : ui->lineEdit_value->text();
}

void SessionValueDialog::setValueText(const QString &text)
{
    if (m_type == QMetaType::QString)
        ui->plainTextEdit_value->setPlainText(text);
    else
        ui->lineEdit_value->setText(text);
}

// A template reaches a session key through %SESSION_key%, which rules out these.
QString SessionValueDialog::keyProblem(const QString &key) const
{
    if (key.isEmpty())
        return tr("请填写键。");
    if (key.contains(PercentSign))
        return tr("键里不能有“%”：模板用它标出变量。");
    // Looked for anywhere in the key, not just at its start, so MY_SESSION_ID is refused too.
    if (key.contains(SessionPrefix))
        return tr("键里不能有“SESSION_”：模板读变量时会把它去掉。");
    // insert() in accept() would silently replace the value of a key that exists.
    if (Setting::session()->contains(key))
        return tr("已有键“%1”：请在列表里修改它的值。").arg(key);
    return QString();
}

void SessionValueDialog::showProblem(const QString &problem)
{
    ui->label_problem->setText(problem);
    ui->label_problem->setVisible(!problem.isEmpty());
}

void SessionValueDialog::followSession()
{
    const QMap<QString, QVariant> &session = *Setting::session();
    const auto found = session.constFind(key());
    // Changes to other entries, or the same value written again, leave the edit valid.
    if (found != session.cend() && found.value() == m_original)
        return;
    // Being stale is final: the dialog stops listening, so even a return of the old value does not
    // enable OK again.
    m_stale = true;
    disconnect(Setting::instance(), nullptr, this, nullptr);
    ui->buttonBox->button(QDialogButtonBox::Ok)->setEnabled(false);
    showProblem(tr("收银机已移除或改写了“%1”，这次修改不会写入；请关闭后重新修改。").arg(key()));
}

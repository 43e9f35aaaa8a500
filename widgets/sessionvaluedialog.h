#ifndef SESSIONVALUEDIALOG_H
#define SESSIONVALUEDIALOG_H

#include <QDialog>
#include <QVariant>

namespace Ui {
class SessionValueDialog;
}

// Asks for one session variable and, accepted, writes it as the register's
// own writers do. Adding asks for a key, a type and a value; changing asks
// for a new value of the type the key has, and refuses to write once the
// register has removed or rewritten the key meanwhile.
class SessionValueDialog : public QDialog
{
    Q_OBJECT

public:
    explicit SessionValueDialog(QWidget *parent);
    SessionValueDialog(const QString &key, QWidget *parent);
    ~SessionValueDialog() override;

    static bool canEdit(const QVariant &value);
    QString key() const;

public slots:
    void accept() override;

private:
    void showType(int type);
    QString valueText() const;
    void setValueText(const QString &text);
    QString keyProblem(const QString &key) const;
    void showProblem(const QString &problem);
    void followSession();

    Ui::SessionValueDialog *ui;
    bool m_editing = false;
    int m_type = QMetaType::QString;
    QVariant m_original;
    bool m_stale = false;
};

#endif // SESSIONVALUEDIALOG_H

#ifndef SESSIONVIEW_H
#define SESSIONVIEW_H

#include <QWidget>

class QAction;

namespace Ui {
class SessionView;
}

// A window on the session variables: every key with its type and value,
// refreshed whenever a writer reports a change. The operator can add a
// variable, change a value (keeping its type) and delete variables; each
// change is written as the register's own writers write theirs.
class SessionView : public QWidget
{
    Q_OBJECT

public:
    explicit SessionView(QWidget *parent = nullptr);
    ~SessionView() override;

public slots:
    void present();
    void refresh();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private slots:
    void copyValue();
    void addValue();
    void editValue();
    void deleteValues();
    void updateActions();

private:
    QString currentKey() const;
    QString editableKey() const;
    void selectKey(const QString &key);

    Ui::SessionView *ui;
    QAction *m_edit = nullptr;
    QAction *m_delete = nullptr;
};

#endif // SESSIONVIEW_H

#ifndef SESSIONVIEW_H
#define SESSIONVIEW_H

#include <QWidget>

namespace Ui {
class SessionView;
}

// A read-only window on the session variables: every key with its type and
// value, refreshed whenever a writer reports a change.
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

private:
    Ui::SessionView *ui;
};

#endif // SESSIONVIEW_H

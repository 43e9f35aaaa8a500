#ifndef WAITBAR_H
#define WAITBAR_H

#include "inputlock.h"

#include <QElapsedTimer>
#include <QFrame>
#include <QTimer>

namespace Ui {
class WaitBar;
}

// Shown inside the main window while the register waits for the service: the
// address, the seconds waited and a Cancel button (Escape too). From begin()
// to end() the rest of the application takes no input; the bar itself comes
// up only when the wait lasts, so quick exchanges do not flicker. It lies over
// the foot of its parent rather than in a layout, so the panels never move.
class WaitBar : public QFrame
{
    Q_OBJECT

public:
    explicit WaitBar(QWidget *parent = nullptr);
    ~WaitBar() override;

    void begin(const QString &host, quint16 port);
    void end();

signals:
    // The operator pressed Cancel or Escape, or closed the window.
    void cancelRequested();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private slots:
    void on_btn_cancel_clicked();

private:
    void appear();
    void place();
    void tick();
    void onEscape();

    Ui::WaitBar *ui;
    InputLock m_lock;
    QTimer m_appearDelay;
    QTimer m_ticker;
    QElapsedTimer m_waited;
    QString m_address;
};

#endif // WAITBAR_H

#ifndef INPUTLOCK_H
#define INPUTLOCK_H

#include <QObject>
#include <QPointer>

class QWidget;

// Drops the operator's input to the whole application while engaged (clicks,
// keys, wheel, shortcuts, menu actions), except input to one widget kept
// open and to those kept open for good. Dropped input is gone, never
// delivered later. Escape is told apart, so the open widget can take it
// whatever has the keyboard focus.
class InputLock : public QObject
{
    Q_OBJECT

public:
    explicit InputLock(QObject *parent = nullptr);
    ~InputLock() override;

    void engage(QWidget *open);
    void release();
    // A widget whose input passes every lock for as long as it lives, for a
    // control that ends the work the lock is held for (a scenario's stop).
    static void keepOpen(QWidget *widget);
    bool isEngaged() const { return m_engaged; }

signals:
    void escapePressed();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool isInsideOpenWidget(QObject *watched) const;

    bool m_engaged = false;
    QPointer<QWidget> m_open;
};

#endif // INPUTLOCK_H

#ifndef MODALSCRIPT_H
#define MODALSCRIPT_H

#include <QObject>
#include <QPointer>
#include <QQueue>
#include <QStringList>
#include <QTimer>
#include <QWidget>
#include <functional>

class QDialogButtonBox;

// Answers the modal dialogs that the code under test opens, one action per
// dialog in the order they appear. A dialog that no action is left for, or
// that an action leaves open, is rejected after a bounded wait and recorded
// as a failure, so a test never hangs on a modal.
//
// A script with no actions is the "none expected" form: any dialog fails the
// test and is rejected at once. Only the newest living script acts, so a
// test can hold one of those as a guard and still script the dialogs of a
// single step with a script of its own.
class ModalScript : public QObject
{
    Q_OBJECT

public:
    using Action = std::function<void(QWidget *dialog)>;

    explicit ModalScript(int timeoutMs = 5000);
    ~ModalScript() override;

    ModalScript &then(Action action);

    int answered() const { return m_answered; }
    bool allAnswered() const { return m_actions.isEmpty() && m_failures.isEmpty(); }
    QStringList failures() const { return m_failures; }

    // Ready-made actions.
    static Action acceptInput(const QString &text);
    static Action reject();
    static Action accept();
    static Action pressButton(int standardButton);
    // Records the dialog's window title (and label, for input dialogs) before acting.
    static Action inspect(QStringList *seen, Action action);

private:
    void poll();

    bool isNewest() const;

    QQueue<Action> m_actions;
    QPointer<QWidget> m_current;
    QStringList m_failures;
    QTimer m_timer;
    int m_timeoutMs;
    int m_waitedMs = 0;
    int m_answered = 0;
};

#endif // MODALSCRIPT_H

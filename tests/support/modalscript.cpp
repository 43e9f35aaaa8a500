/*
 * Polls for the active modal widget on a timer, which also fires in a dialog's own event loop, and
 * so can act while the code under test is blocked in it. poll() hands a dialog it has not seen to
 * the next queued action, and times one that is still there afterwards. The static methods build
 * actions for then().
 */
#include "modalscript.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QInputDialog>
#include <QMessageBox>

namespace {

constexpr int PollMs = 10;

QList<const ModalScript *> &livingScripts()
{
    static QList<const ModalScript *> scripts;
    return scripts;
}

} // namespace

ModalScript::ModalScript(int timeoutMs)
    : m_timeoutMs(timeoutMs)
{
    m_timer.setInterval(PollMs);
    connect(&m_timer, &QTimer::timeout, this, &ModalScript::poll);
    m_timer.start();
    livingScripts().append(this);
}

ModalScript::~ModalScript()
{
    livingScripts().removeOne(this);
}

bool ModalScript::isNewest() const
{
    // The list is not empty here: a script is in it from its constructor to its destructor.
    return livingScripts().last() == this;
}

ModalScript &ModalScript::then(Action action)
{
    m_actions.enqueue(std::move(action));
    return *this;
}

void ModalScript::poll()
{
    if (!isNewest())
        return;
    QWidget *modal = QApplication::activeModalWidget();
    if (!modal) {
        // A poll without a modal forgets the last one, so the same widget shown again counts as a
        // new dialog.
        m_current.clear();
        m_waitedMs = 0;
        return;
    }
    if (modal == m_current) {
        // The action left its dialog open: give it a bounded time, then give up on it.
        m_waitedMs += PollMs;
        // With the default 5000 ms this is reached after 500 polls of 10 ms.
        if (m_waitedMs >= m_timeoutMs) {
            m_failures << QStringLiteral("dialog '%1' stayed open").arg(modal->windowTitle());
            if (auto *dialog = qobject_cast<QDialog *>(modal))
                dialog->reject();
            else
                modal->close();
            m_current.clear();
        }
        return;
    }
    m_current = modal;
    m_waitedMs = 0;
    if (m_actions.isEmpty()) {
        m_failures << QStringLiteral("unexpected dialog '%1'").arg(modal->windowTitle());
        // A modal that is no QDialog stays, and the next polls time it as one left open.
        if (auto *dialog = qobject_cast<QDialog *>(modal))
            dialog->reject();
        return;
    }
    ++m_answered;
    m_actions.dequeue()(modal);
}

ModalScript::Action ModalScript::acceptInput(const QString &text)
{
    return [text](QWidget *dialog) {
        if (auto *input = qobject_cast<QInputDialog *>(dialog))
            input->setTextValue(text);
        if (auto *plain = qobject_cast<QDialog *>(dialog))
            plain->accept();
    };
}

ModalScript::Action ModalScript::reject()
{
    return [](QWidget *dialog) {
        if (auto *plain = qobject_cast<QDialog *>(dialog))
            plain->reject();
    };
}

ModalScript::Action ModalScript::accept()
{
    return [](QWidget *dialog) {
        if (auto *plain = qobject_cast<QDialog *>(dialog))
            plain->accept();
    };
}

ModalScript::Action ModalScript::pressButton(int standardButton)
{
    return [standardButton](QWidget *dialog) {
        if (auto *box = qobject_cast<QMessageBox *>(dialog)) {
            // A box without this button is left open, and poll() gives up on it in time.
            if (QAbstractButton *button = box->button(QMessageBox::StandardButton(standardButton)))
                button->click();
        }
    };
}

ModalScript::Action ModalScript::inspect(QStringList *seen, Action action)
{
    return [seen, action](QWidget *dialog) {
        seen->append(dialog->windowTitle());
        if (auto *input = qobject_cast<QInputDialog *>(dialog))
            seen->append(input->labelText());
        if (auto *box = qobject_cast<QMessageBox *>(dialog))
            seen->append(box->text());
        // Comes last because the action may close the dialog.
        action(dialog);
    };
}

/*
 * Asks through a modal text dialog, once install() has handed ask() to Setting.
 */
#include "operatorprompt.h"

#include "setting.h"

#include <QCoreApplication>
#include <QInputDialog>

bool OperatorPrompt::ask(const QString &key, QString *value)
{
    // Cancelling also overwrites *value, with a null string, so the result must be tested.
    bool accepted = false;
    *value
        = QInputDialog::getText(nullptr, QCoreApplication::translate("Setting", "请输入：") + key,
                                key, QLineEdit::Normal, QString(), &accepted);
    return accepted;
}

void OperatorPrompt::install()
{
    Setting::setInputPrompt(&OperatorPrompt::ask);
}

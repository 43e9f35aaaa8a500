/*
 * Keeps an action-free ModalScript alive between arm() and disarm(), which reports its recorded
 * failures.
 */
#include "dialogguard.h"

void DialogGuard::arm()
{
    m_script = std::make_unique<ModalScript>();
}

QString DialogGuard::disarm()
{
    const QStringList dialogs = m_script ? m_script->failures() : QStringList();
    m_script.reset();
    return dialogs.join(QStringLiteral("; "));
}

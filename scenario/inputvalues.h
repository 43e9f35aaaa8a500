#ifndef INPUTVALUES_H
#define INPUTVALUES_H

#include "expansioncontext.h"

#include <QMap>
#include <QString>
#include <QStringList>

// Answers the INPUT_ variables of templates from given values instead of a
// dialog. A variable with no value is noted, so that the caller can refuse
// to send, and expands as empty text.
class InputValues
{
public:
    explicit InputValues(const QMap<QString, QString> &common = {});
    InputValues(const InputValues &) = delete;
    InputValues &operator=(const InputValues &) = delete;

    // Values of one step, which win over the common ones until the next call.
    void setStepValues(const QMap<QString, QString> &values);
    // The keys asked for without a value since the last call.
    QStringList takeMissing();
    // These answers as an expansion's prompt, for as long as this object lives.
    ExpansionContext::Prompt prompt();

private:
    bool answer(const QString &key, QString *value);

    QMap<QString, QString> m_common;
    QMap<QString, QString> m_step;
    QStringList m_missing;
};

#endif // INPUTVALUES_H

/*
 * Looks a variable up among the step's values, then the common ones, and collects the keys found
 * in neither until takeMissing hands them over and empties the list.
 */
#include "inputvalues.h"

InputValues::InputValues(const QMap<QString, QString> &common)
    : m_common(common)
{ }

void InputValues::setStepValues(const QMap<QString, QString> &values)
{
    m_step = values;
}

QStringList InputValues::takeMissing()
{
    QStringList missing;
    missing.swap(m_missing);
    return missing;
}

ExpansionContext::Prompt InputValues::prompt()
{
    return [this](const QString &key, QString *value) {
        return answer(key, value);
    };
}

bool InputValues::answer(const QString &key, QString *value)
{
    const auto step = m_step.constFind(key);
    if (step != m_step.cend()) {
        *value = step.value();
        return true;
    }
    const auto common = m_common.constFind(key);
    if (common != m_common.cend()) {
        *value = common.value();
        return true;
    }
    // A template may use one variable several times; its key is listed once.
    if (!m_missing.contains(key))
        m_missing.append(key);
    return false;
}

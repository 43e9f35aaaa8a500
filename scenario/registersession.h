#ifndef REGISTERSESSION_H
#define REGISTERSESSION_H

#include "expansioncontext.h"
#include "inputvalues.h"
#include "localclock.h"

#include <QJsonObject>
#include <QMap>
#include <QString>
#include <QVariant>

// One register's session and all that its templates are expanded with: its
// own variables, the settings it was given, its INPUT_ answers and a clock
// of its own. Nothing of the process's store is read or written for it.
class RegisterSession
{
public:
    RegisterSession(const QJsonObject &settings, const QMap<QString, QString> &answers);
    RegisterSession(const RegisterSession &) = delete;
    RegisterSession &operator=(const RegisterSession &) = delete;

    // Starts over as a freshly opened register: "trans_id" as the register
    // makes it (operator, store and POS id, then the time) followed by
    // suffix, which keeps simulated registers apart, and "business_date";
    // then the --set values, each expanded like a template line first, so
    // that one may carry a session variable.
    void open(const QMap<QString, QString> &sets, const QString &suffix = QString());

    QMap<QString, QVariant> &values() { return m_values; }
    InputValues &inputs() { return m_inputs; }
    const ExpansionContext &context() const { return m_context; }
    QString expand(const QString &text) const;

private:
    const QJsonObject m_settings;
    QMap<QString, QVariant> m_values;
    InputValues m_inputs;
    LocalClock m_clock;
    ExpansionContext m_context;
};

#endif // REGISTERSESSION_H

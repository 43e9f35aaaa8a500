/*
 * Ties one register's settings, variables, input answers and clock into the context that its
 * templates are expanded with. The context points into this object, so a change to the variables
 * shows in the next expansion, and the object must outlive any use of the context.
 */
#include "registersession.h"

#include "jsonreader.h"
#include "templateexpansion.h"

// The runner's output is its steps' results; an expansion's warnings were
// never part of it, so the context has nowhere to send them.
RegisterSession::RegisterSession(const QJsonObject &settings, const QMap<QString, QString> &answers)
    : m_settings(settings)
    , m_inputs(answers)
{
    m_context.settings = &m_settings;
    m_context.session = &m_values;
    m_context.prompt = m_inputs.prompt();
    m_context.clock = [this] {
        return m_clock.stamp();
    };
}

void RegisterSession::open(const QMap<QString, QString> &sets, const QString &suffix)
{
    // One stamp serves both values, so they cannot fall on different sides of midnight.
    const LocalClock::Stamp now = m_context.clock();
    const QString transId
        = QStringLiteral("%1%2%3%4")
              .arg(JsonReader::toString(m_settings.value(QStringLiteral("operator_id"))),
                   JsonReader::toString(m_settings.value(QStringLiteral("store_id"))),
                   JsonReader::toString(m_settings.value(QStringLiteral("pos_id"))), now.dateTime)
        + suffix;
    // The assignment drops all variables of the session before, captured ones included.
    m_values = {{QStringLiteral("trans_id"), transId}, {QStringLiteral("business_date"), now.date}};
    // Values go in by key order, each after its expansion: b can use a, but a cannot use b.
    for (auto value = sets.cbegin(); value != sets.cend(); ++value)
        m_values.insert(value.key(), expand(value.value()));
}

QString RegisterSession::expand(const QString &text) const
{
    return TemplateExpansion::expand(text, m_context);
}

/*
 * Collects the steps in the order they are added and writes them as one suite when toXml is
 * called. It goes over the cases twice, because the suite's totals are attributes and must be
 * written before the first test case. A skipped step is stored with a default result and told
 * apart by its flag alone.
 */
#include "junitreport.h"

#include <QDateTime>
#include <QXmlStreamWriter>

namespace {

QString seconds(qint64 us)
{
    // Microseconds to seconds with three decimals: 1234567 gives 1.235, and 400 gives 0.000.
    return QString::number(us / 1e6, 'f', 3);
}

QString timestamp(qint64 epochMs)
{
    return QDateTime::fromMSecsSinceEpoch(epochMs, Qt::UTC).toString(Qt::ISODate);
}

} // namespace

JUnitReport::JUnitReport(const QString &suiteName)
    : m_suite(suiteName)
{ }

void JUnitReport::add(const QString &stepName, const StepResult &result)
{
    m_cases.append({stepName, result, false});
}

void JUnitReport::addSkipped(const QString &stepName)
{
    m_cases.append({stepName, StepResult(), true});
}

QByteArray JUnitReport::toXml() const
{
    int failures = 0;
    int errors = 0;
    int skipped = 0;
    qint64 totalUs = 0;
    qint64 startedMs = 0;
    for (const Case &c : m_cases) {
        // The first case with a start time dates the suite, so the cases are expected in running
        // order.
        if (c.result.startedMs && !startedMs)
            startedMs = c.result.startedMs;
        skipped += c.skipped;
        // The flag is tested before the outcome, so that a skipped step's default result counts
        // neither as a failure nor as an error.
        failures += !c.skipped && c.result.outcome == StepResult::Outcome::Failed;
        errors += !c.skipped && c.result.outcome == StepResult::Outcome::Broken;
        // The suite's time is the sum of its steps' durations, without any pause between them.
        totalUs += c.result.durationUs;
    }
    QByteArray xml;
    QXmlStreamWriter writer(&xml);
    writer.setAutoFormatting(true);
    writer.writeStartDocument();
    writer.writeStartElement(QStringLiteral("testsuites"));
    writer.writeStartElement(QStringLiteral("testsuite"));
    writer.writeAttribute(QStringLiteral("name"), m_suite);
    writer.writeAttribute(QStringLiteral("tests"), QString::number(m_cases.size()));
    writer.writeAttribute(QStringLiteral("failures"), QString::number(failures));
    writer.writeAttribute(QStringLiteral("errors"), QString::number(errors));
    writer.writeAttribute(QStringLiteral("skipped"), QString::number(skipped));
    writer.writeAttribute(QStringLiteral("time"), seconds(totalUs));
    // Zero means that no start time is known; the attribute is then left out instead of giving
    // 1970.
    if (startedMs)
        writer.writeAttribute(QStringLiteral("timestamp"), timestamp(startedMs));
    for (const Case &c : m_cases) {
        writer.writeStartElement(QStringLiteral("testcase"));
        writer.writeAttribute(QStringLiteral("classname"), m_suite);
        writer.writeAttribute(QStringLiteral("name"), c.name);
        writer.writeAttribute(QStringLiteral("time"), seconds(c.result.durationUs));
        if (c.result.startedMs)
            writer.writeAttribute(QStringLiteral("timestamp"), timestamp(c.result.startedMs));
        if (c.skipped) {
            writer.writeEmptyElement(QStringLiteral("skipped"));
        } else if (!c.result.passed()) {
            // A reply that was judged and refused is a failure; everything else that did not pass
            // is an error, so CI can tell the two apart.
            const bool failed = c.result.outcome == StepResult::Outcome::Failed;
            writer.writeStartElement(failed ? QStringLiteral("failure") : QStringLiteral("error"));
            writer.writeAttribute(QStringLiteral("type"), c.result.kind);
            writer.writeAttribute(QStringLiteral("message"), c.result.message);
            writer.writeCharacters(c.result.message);
            writer.writeEndElement();
        }
        // Both texts go into a single arg call, so that a %2 inside the request is not taken for
        // the reply's place.
        if (!c.result.sent.isEmpty())
            writer.writeTextElement(
                QStringLiteral("system-out"),
                QStringLiteral("request:\n%1\nreply:\n%2\n")
                    .arg(QString::fromUtf8(c.result.sent), QString::fromUtf8(c.result.received)));
        writer.writeEndElement();
    }
    writer.writeEndElement();
    writer.writeEndElement();
    writer.writeEndDocument();
    return xml;
}

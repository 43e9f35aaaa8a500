/*
 * Turns a written pass mark into a metric, a comparison and a limit, then judges a load report
 * against it. parse fills the object and fitsSteps checks its step against the scenario's
 * requests. describe and toJson both go through passes, so the printed line and the JSON carry the
 * same verdict. The limit stays in the unit it was written in; measured times are converted to
 * that unit instead.
 */
#include "threshold.h"

#include "loadreport.h"

#include <QRegularExpression>
#include <cmath>

bool Threshold::parse(const QString &expression, Threshold *threshold, QString *error)
{
    // The greedy (.+) splits at the last colon that still leaves a metric, so a:b:p99<50ms names
    // step a:b. p99.9 matches although p99 is listed first, because an operator must follow the
    // metric.
    static const QRegularExpression form(
        QStringLiteral("^(?:(.+):)?(p50|p90|p99|p99\\.9|max|errors|rate)(<=|>=|<|>)([0-9]+(?:\\.[0-"
                       "9]+)?)(\\S*)$"));
    const QRegularExpressionMatch match = form.match(expression.trimmed());
    if (!match.hasMatch()) {
        *error = QStringLiteral("threshold '%1' is not [STEP:]METRIC OP VALUE, METRIC one of p50, "
                                "p90, p99, p99.9, max, errors, rate (e.g. p99<50ms, errors<0.1%, "
                                "rate>=1000/s)")
                     .arg(expression);
        return false;
    }
    // Filled apart from *threshold, which keeps its old value when the unit is refused.
    Threshold read;
    read.m_expression = expression.trimmed();
    read.m_step = match.captured(1);
    const QString metric = match.captured(2);
    const QString comparison = match.captured(3);
    read.m_comparison = comparison == QLatin1String("<") ? Comparison::Less
        : comparison == QLatin1String("<=")              ? Comparison::LessOrEqual
        : comparison == QLatin1String(">")               ? Comparison::Greater
                                                         : Comparison::GreaterOrEqual;
    read.m_limit = match.captured(4).toDouble();
    read.m_unit = match.captured(5);
    bool unitFits = false;
    if (metric == QLatin1String("errors")) {
        read.m_metric = Metric::Errors;
        unitFits = read.m_unit.isEmpty() || read.m_unit == QLatin1String("%");
    } else if (metric == QLatin1String("rate")) {
        read.m_metric = Metric::Rate;
        if (read.m_unit.isEmpty())
            read.m_unit = QStringLiteral("/s");
        unitFits = read.m_unit == QLatin1String("/s");
    } else {
        read.m_metric = metric == QLatin1String("max") ? Metric::Max : Metric::Percentile;
        // p99.9 gives 99.9. For max this reads "ax" and yields 0, which passes does not use for
        // that metric.
        read.m_percent = QStringView(metric).mid(1).toDouble();
        const struct
        {
            const char *name;
            double scale;
        } units[] = {{"us", 1}, {"ms", 1e3}, {"s", 1e6}};
        // An empty unit matches no entry, so p99<50 is refused. With 50ms the scale is 1000, and a
        // measured 42000 us becomes 42 against the limit 50.
        for (const auto &unit : units) {
            if (read.m_unit == QLatin1String(unit.name)) {
                read.m_scale = unit.scale;
                unitFits = true;
            }
        }
    }
    if (!unitFits) {
        *error = QStringLiteral("threshold '%1': '%2' is not a unit of %3 (%4)")
                     .arg(expression, read.m_unit, metric,
                          read.m_metric == Metric::Errors ? QStringLiteral("none for a count, %")
                              : read.m_metric == Metric::Rate ? QStringLiteral("/s")
                                                              : QStringLiteral("us, ms, s"));
        return false;
    }
    *threshold = read;
    return true;
}

bool Threshold::fitsSteps(const QStringList &sends, QString *error) const
{
    if (m_step.isEmpty())
        return true;
    for (int i = 0; i < sends.size(); ++i) {
        // Steps count from 1: if the second request is pay, both "pay" and "2 pay" name it.
        if (sends.at(i) == m_step || QStringLiteral("%1 %2").arg(i + 1).arg(sends.at(i)) == m_step)
            return true;
    }
    *error = QStringLiteral("threshold '%1': the scenario has no step '%2' (its steps: %3)")
                 .arg(m_expression, m_step, sends.join(QStringLiteral(", ")));
    return false;
}

bool Threshold::passes(const LoadReport &report, double *actual) const
{
    qint64 exchanges = 0;
    qint64 errors = 0;
    LatencyHistogram latency;
    for (const LoadReport::Step &step : report.steps()) {
        // A bare request name takes in each step that sends it: "pay" matches "1 pay" and "3 pay",
        // since section drops the text up to the first space. Their latencies are pooled, as
        // percentiles of separate steps cannot be averaged.
        if (!m_step.isEmpty() && step.name != m_step
            && step.name.section(QLatin1Char(' '), 1) != m_step)
            continue;
        exchanges += step.exchanges;
        for (qint64 count : step.errors)
            errors += count;
        latency.add(step.latency);
    }
    // actual is set before the check for an empty run below, so a threshold that fails for lack of
    // data still reports a number. That check needs Percentile and Max to stay first in Metric.
    switch (m_metric) {
    case Metric::Percentile:
        *actual = latency.percentile(m_percent) / m_scale;
        break;
    case Metric::Max:
        *actual = latency.max() / m_scale;
        break;
    case Metric::Errors:
        *actual
            = m_unit.isEmpty() ? double(errors) : (exchanges ? 100.0 * errors / exchanges : 0.0);
        break;
    // Divides by the time of the whole run even when one step is named: 600 exchanges of that step
    // in 30 s make 20/s.
    case Metric::Rate:
        *actual = report.elapsedSeconds() > 0 ? exchanges / report.elapsedSeconds() : 0.0;
        break;
    }
    // Nothing measured meets no mark.
    if (!exchanges || (m_metric <= Metric::Max && !latency.count()))
        return false;
    switch (m_comparison) {
    case Comparison::Less:
        return *actual < m_limit;
    case Comparison::LessOrEqual:
        return *actual <= m_limit;
    case Comparison::Greater:
        return *actual > m_limit;
    case Comparison::GreaterOrEqual:
        break;
    }
    return *actual >= m_limit;
}

QString Threshold::describe(const LoadReport &report) const
{
    double actual = 0;
    const bool passed = passes(report, &actual);
    // Six significant digits, for print only: 50.00001 shows as 50 yet fails <=50ms. toJson gives
    // the unrounded value.
    return QStringLiteral("threshold %1 %2: %3%4")
        .arg(m_expression, passed ? QStringLiteral("passed") : QStringLiteral("FAILED"))
        .arg(actual, 0, 'g', 6)
        .arg(m_unit);
}

QJsonObject Threshold::toJson(const LoadReport &report) const
{
    double actual = 0;
    const bool passed = passes(report, &actual);
    return {{QStringLiteral("expression"), m_expression},
            {QStringLiteral("passed"), passed},
            {QStringLiteral("actual"), actual},
            {QStringLiteral("unit"), m_unit}};
}

#include "loadreport.h"

#include <QJsonArray>
#include <algorithm>

namespace {

const QString Format = QStringLiteral("lumora-pos-load-report");

QJsonObject errorsJson(const QMap<QString, qint64> &errors)
{
    QJsonObject json;
    for (auto error = errors.cbegin(); error != errors.cend(); ++error)
        json.insert(error.key(), double(error.value()));
    return json;
}

bool readErrors(const QJsonValue &value, QMap<QString, qint64> *errors)
{
    if (!value.isObject())
        return false;
    const QJsonObject json = value.toObject();
    for (auto error = json.begin(); error != json.end(); ++error) {
        if (!error.value().isDouble() || error.value().toDouble() < 0)
            return false;
        errors->insert(error.key(), qint64(error.value().toDouble()));
    }
    return true;
}

void addErrors(QMap<QString, qint64> &to, const QMap<QString, qint64> &from)
{
    for (auto error = from.cbegin(); error != from.cend(); ++error)
        to[error.key()] += error.value();
}

QString ms(qint64 us)
{
    return QString::number(us / 1000.0, 'f', 2);
}

void printRow(QTextStream &out, const QString &name, qint64 exchanges, qint64 errors,
              const LatencyHistogram &latency)
{
    out << QStringLiteral("%1 %2 %3").arg(name, -28).arg(exchanges, 9).arg(errors, 7);
    for (double percent : {50.0, 90.0, 99.0, 99.9})
        out << QStringLiteral(" %1").arg(ms(latency.percentile(percent)), 8);
    out << QStringLiteral(" %1").arg(ms(latency.max()), 8) << "\n";
}

} // namespace

LoadReport::LoadReport(const QStringList &stepNames)
{
    for (const QString &name : stepNames) {
        Step step;
        step.name = name;
        m_steps.append(step);
    }
}

void LoadReport::start(qint64 epochMs, int registers)
{
    m_startedMs = epochMs;
    m_finishedMs = epochMs;
    m_registers = registers;
}

void LoadReport::finish(qint64 epochMs, bool interrupted)
{
    m_finishedMs = epochMs;
    m_interrupted = interrupted;
}

void LoadReport::record(int step, qint64 latencyUs, const QString &kind)
{
    Step &stats = m_steps[step];
    ++stats.exchanges;
    if (!kind.isEmpty())
        ++stats.errors[kind];
    if (latencyUs >= 0)
        stats.latency.record(latencyUs);
}

qint64 LoadReport::exchanges() const
{
    qint64 total = 0;
    for (const Step &step : m_steps)
        total += step.exchanges;
    return total;
}

qint64 LoadReport::errors() const
{
    qint64 total = 0;
    for (qint64 count : errorsByKind())
        total += count;
    return total;
}

QMap<QString, qint64> LoadReport::errorsByKind() const
{
    QMap<QString, qint64> errors;
    for (const Step &step : m_steps)
        addErrors(errors, step.errors);
    return errors;
}

LatencyHistogram LoadReport::latency() const
{
    LatencyHistogram all;
    for (const Step &step : m_steps)
        all.add(step.latency);
    return all;
}

double LoadReport::elapsedSeconds() const
{
    return qMax<qint64>(m_finishedMs - m_startedMs, 0) / 1000.0;
}

double LoadReport::throughput() const
{
    const double seconds = elapsedSeconds();
    return seconds > 0 ? exchanges() / seconds : 0.0;
}

void LoadReport::merge(const LoadReport &other)
{
    for (const Step &theirs : other.m_steps) {
        auto mine = std::find_if(m_steps.begin(), m_steps.end(),
                                 [&](const Step &step) { return step.name == theirs.name; });
        if (mine == m_steps.end()) {
            m_steps.append(theirs);
            continue;
        }
        mine->exchanges += theirs.exchanges;
        addErrors(mine->errors, theirs.errors);
        mine->latency.add(theirs.latency);
    }
    m_startedMs = qMin(m_startedMs, other.m_startedMs);
    m_finishedMs = qMax(m_finishedMs, other.m_finishedMs);
    m_registers += other.m_registers;
    m_runs += other.m_runs;
    m_interrupted = m_interrupted || other.m_interrupted;
}

QJsonObject LoadReport::toJson() const
{
    QJsonArray steps;
    for (const Step &step : m_steps)
        steps.append(QJsonObject {{QStringLiteral("name"), step.name},
                                  {QStringLiteral("exchanges"), double(step.exchanges)},
                                  {QStringLiteral("errors"), errorsJson(step.errors)},
                                  {QStringLiteral("latency"), step.latency.toJson()}});
    return {{QStringLiteral("format"), Format},
            {QStringLiteral("version"), Version},
            {QStringLiteral("startedMs"), double(m_startedMs)},
            {QStringLiteral("finishedMs"), double(m_finishedMs)},
            {QStringLiteral("registers"), m_registers},
            {QStringLiteral("runs"), m_runs},
            {QStringLiteral("interrupted"), m_interrupted},
            {QStringLiteral("exchanges"), double(exchanges())},
            {QStringLiteral("errors"), errorsJson(errorsByKind())},
            {QStringLiteral("throughput"), throughput()},
            {QStringLiteral("latency"), latency().toJson()},
            {QStringLiteral("steps"), steps}};
}

bool LoadReport::fromJson(const QJsonObject &json, LoadReport *report, QString *error)
{
    if (json.value(QStringLiteral("format")).toString() != Format) {
        *error = QStringLiteral("not a load report");
        return false;
    }
    if (json.value(QStringLiteral("version")) != QJsonValue(Version)) {
        *error = QStringLiteral("a report of version %1; this lumora-pos-cli reads version %2")
                     .arg(json.value(QStringLiteral("version")).toVariant().toString())
                     .arg(Version);
        return false;
    }
    *error = QStringLiteral("a damaged report");
    LoadReport read;
    read.m_startedMs = qint64(json.value(QStringLiteral("startedMs")).toDouble());
    read.m_finishedMs = qint64(json.value(QStringLiteral("finishedMs")).toDouble());
    read.m_registers = json.value(QStringLiteral("registers")).toInt();
    read.m_runs = json.value(QStringLiteral("runs")).toInt(1);
    read.m_interrupted = json.value(QStringLiteral("interrupted")).toBool();
    for (const QJsonValue &value : json.value(QStringLiteral("steps")).toArray()) {
        const QJsonObject stepJson = value.toObject();
        Step step;
        step.name = stepJson.value(QStringLiteral("name")).toString();
        step.exchanges = qint64(stepJson.value(QStringLiteral("exchanges")).toDouble(-1));
        if (step.name.isEmpty() || step.exchanges < 0
            || !readErrors(stepJson.value(QStringLiteral("errors")), &step.errors)
            || !LatencyHistogram::fromJson(stepJson.value(QStringLiteral("latency")).toObject(),
                                           &step.latency))
            return false;
        read.m_steps.append(step);
    }
    if (read.m_steps.isEmpty())
        return false;
    *report = read;
    return true;
}

void LoadReport::print(QTextStream &out) const
{
    out << QStringLiteral("%1 exchanges by %2 registers in %3 s: %4 exchanges/s, %5 errors%6%7\n")
               .arg(exchanges())
               .arg(m_registers)
               .arg(elapsedSeconds(), 0, 'f', 2)
               .arg(throughput(), 0, 'f', 1)
               .arg(errors())
               .arg(m_runs > 1 ? QStringLiteral(", %1 runs merged").arg(m_runs) : QString())
               .arg(m_interrupted ? QStringLiteral(" (interrupted)") : QString());
    const QMap<QString, qint64> kinds = errorsByKind();
    if (!kinds.isEmpty()) {
        QStringList parts;
        for (auto kind = kinds.cbegin(); kind != kinds.cend(); ++kind)
            parts << QStringLiteral("%1 %2").arg(kind.key()).arg(kind.value());
        out << "errors by kind: " << parts.join(QStringLiteral(", ")) << "\n";
    }
    out << QStringLiteral("%1 %2 %3")
               .arg(QStringLiteral("step"), -28)
               .arg(QStringLiteral("exchanges"), 9)
               .arg(QStringLiteral("errors"), 7);
    for (const char *column : {"p50", "p90", "p99", "p99.9", "max"})
        out << QStringLiteral(" %1").arg(QLatin1String(column), 8);
    out << "  (ms)\n";
    for (const Step &step : m_steps) {
        qint64 stepErrors = 0;
        for (qint64 count : step.errors)
            stepErrors += count;
        printRow(out, step.name, step.exchanges, stepErrors, step.latency);
    }
    printRow(out, QStringLiteral("overall"), exchanges(), errors(), latency());
    out.flush();
}

/*
 * Collects the samples of a load run per step and turns them into totals, a printed table and
 * JSON. Totals are not stored: they are added up from the steps whenever they are asked for, so
 * they cannot drift apart. Reports of several threads or runs are joined by add() and merge(),
 * which change nothing when a sum would not fit. fromJson() checks a file field by field through
 * FieldReader before it replaces the caller's report, and print() and saturation() read the result
 * in the same way whether it was measured, joined or loaded.
 */
#include "loadreport.h"

#include <QJsonArray>
#include <algorithm>
#include <climits>
#include <cmath>
#include <optional>

namespace {

const QString Format = QStringLiteral("lumora-pos-load-report");
// Both limits have to be exceeded, not just reached, before saturation() names the runner as the
// bottleneck.
constexpr double CpuShareLimit = 0.9;
constexpr qint64 LateWakeLimitUs = 1000;

// The conversion to double loses nothing as long as counts stay within LatencyHistogram::MaxCount,
// which is 2^53.
QJsonObject errorsJson(const QMap<QString, qint64> &errors)
{
    QJsonObject json;
    for (auto error = errors.cbegin(); error != errors.cend(); ++error)
        json.insert(error.key(), double(error.value()));
    return json;
}

// Compares with the room that is left instead of adding first, so the sum cannot overflow on the
// way. Needs to to be between 0 and MaxCount; on false it is unchanged.
bool addCount(qint64 &to, qint64 value)
{
    if (value > LatencyHistogram::MaxCount - to)
        return false;
    to += value;
    return true;
}

// Adds into a copy, so that to stays as it was when one kind does not fit. A kind that to does not
// have yet starts from 0.
bool addErrors(QMap<QString, qint64> &to, const QMap<QString, qint64> &from)
{
    QMap<QString, qint64> sum = to;
    for (auto error = from.cbegin(); error != from.cend(); ++error) {
        if (!addCount(sum[error.key()], error.value()))
            return false;
    }
    to = sum;
    return true;
}

// Adds without a check of its own. For a report from a file, FieldReader::errors has already made
// sure that the sum is in range.
qint64 sumOf(const QMap<QString, qint64> &errors)
{
    qint64 total = 0;
    for (qint64 count : errors)
        total += count;
    return total;
}

QString ms(qint64 us)
{
    return QString::number(us / 1000.0, 'f', 2);
}

// The widths 28, 9, 7 and five times 8 are those of the heading in print(); change both together
// or the columns no longer line up.
void printRow(QTextStream &out, const QString &name, qint64 exchanges, qint64 errors,
              const LatencyHistogram &latency)
{
    out << QStringLiteral("%1 %2 %3").arg(name, -28).arg(exchanges, 9).arg(errors, 7);
    for (double percent : {50.0, 90.0, 99.0, 99.9})
        out << QStringLiteral(" %1").arg(ms(latency.percentile(percent)), 8);
    out << QStringLiteral(" %1").arg(ms(latency.max()), 8) << "\n";
}

// Prints the median and the 99th percentile of each phase side by side, in the order of the
// "phases" heading in print().
void printPhases(QTextStream &out, const QString &name, const LatencyHistogram &connect,
                 const LatencyHistogram &firstByte, const LatencyHistogram &total)
{
    out << QStringLiteral("%1").arg(name, -28);
    for (const LatencyHistogram *phase : {&connect, &firstByte, &total})
        out << QStringLiteral(" %1 %2")
                   .arg(ms(phase->percentile(50)), 8)
                   .arg(ms(phase->percentile(99)), 8);
    out << "\n";
}

// Reads the numbers of a report that may come from anywhere: each is
// checked against its range and named when it is out of it.
class FieldReader
{
public:
    explicit FieldReader(QString *error)
        : m_error(error)
    { }

    // absent is the value for a field that is missing altogether. A field that is there but wrong
    // fails even when absent is given, so a damaged report is not read as an older one.
    bool whole(const QJsonObject &json, const QString &key, const QString &path, qint64 lowest,
               qint64 highest, qint64 *value, std::optional<qint64> absent = std::nullopt)
    {
        const QJsonValue field = json.value(key);
        if (field.isUndefined() && absent) {
            *value = *absent;
            return true;
        }
        // The range is tested while the number is still a double, because converting something
        // like 1e300 to qint64 would be undefined. Comparing with floor turns down fractions such
        // as 2.5.
        const double number = field.toDouble(-1);
        if (!field.isDouble() || number < double(lowest) || number > double(highest)
            || number != std::floor(number))
            return fail(path, field,
                        QStringLiteral("a whole number from %1 to %2").arg(lowest).arg(highest));
        *value = qint64(number);
        return true;
    }

    bool count(const QJsonObject &json, const QString &key, const QString &path, qint64 *value,
               std::optional<qint64> absent = std::nullopt)
    {
        return whole(json, key, path, 0, LatencyHistogram::MaxCount, value, absent);
    }

    // Reads the counts by kind and checks their sum too, since sumOf() later adds them without a
    // check. On false the map may hold some of the kinds already.
    bool errors(const QJsonObject &json, const QString &path, QMap<QString, qint64> *errors)
    {
        const QJsonValue field = json.value(QStringLiteral("errors"));
        if (!field.isObject())
            return fail(path, field, QStringLiteral("an object of counts by kind"));
        const QJsonObject counts = field.toObject();
        qint64 total = 0;
        for (auto error = counts.begin(); error != counts.end(); ++error) {
            qint64 count = 0;
            // this-> is needed because the local count hides the method of that name.
            if (!this->count(counts, error.key(), path + QLatin1Char('.') + error.key(), &count))
                return false;
            if (!addCount(total, count))
                return fail(path, field, QStringLiteral("counts whose sum is a count"));
            errors->insert(error.key(), count);
        }
        return true;
    }

    // An optional histogram that is missing is left as the caller passed it, which here means
    // empty. One that is there has to be valid in either version.
    bool histogram(const QJsonObject &json, const QString &key, const QString &path,
                   LatencyHistogram *histogram, bool optional)
    {
        if (optional && !json.contains(key))
            return true;
        QString field;
        // A missing or mistyped value turns into an empty object here, and it is left to
        // LatencyHistogram::fromJson to judge that and to name the field.
        if (LatencyHistogram::fromJson(json.value(key).toObject(), histogram, &field))
            return true;
        const QJsonValue value = json.value(key).toObject().value(field);
        return fail(path + QLatin1Char('.') + field, value,
                    QStringLiteral("part of a latency histogram as this program writes it"));
    }

    // The result is false in every case, so that a check can report and leave in one return
    // statement.
    bool fail(const QString &path, const QJsonValue &value, const QString &rule)
    {
        // Sixteen digits are enough to show MaxCount, 9007199254740992, in full and without an
        // exponent. An undefined value matches none of the tests and is shown as "nothing".
        const QString shown = value.isDouble() ? QString::number(value.toDouble(), 'g', 16)
            : value.isArray()                  ? QStringLiteral("a list")
            : value.isObject()                 ? QStringLiteral("an object")
            : value.isString()                 ? QStringLiteral("a string")
            : value.isBool()                   ? QStringLiteral("a boolean")
            : value.isNull()                   ? QStringLiteral("null")
                                               : QStringLiteral("nothing");
        *m_error = QStringLiteral("field %1 holds %2, not %3").arg(path, shown, rule);
        return false;
    }

private:
    QString *m_error;
};

} // namespace

// The order of the names fixes the index that record() expects for each step.
LoadReport::LoadReport(const QStringList &stepNames)
{
    for (const QString &name : stepNames) {
        Step step;
        step.name = name;
        m_steps.append(step);
    }
}

// Both times are set to the start, so the elapsed time is 0 rather than nonsense until finish() is
// called.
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

// step must be a valid index into the names given to the constructor. An empty kind means the
// exchange succeeded, and a negative time means there is none to record, so a histogram may hold
// fewer values than there were exchanges. A failed exchange still adds the times it has.
void LoadReport::record(int step, const Sample &sample)
{
    Step &stats = m_steps[step];
    ++stats.exchanges;
    if (!sample.kind.isEmpty())
        ++stats.errors[sample.kind];
    if (sample.totalUs >= 0)
        stats.latency.record(sample.totalUs);
    if (sample.connectUs >= 0)
        stats.connect.record(sample.connectUs);
    if (sample.firstByteUs >= 0)
        stats.firstByte.record(sample.firstByteUs);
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
    return sumOf(errorsByKind());
}

QMap<QString, qint64> LoadReport::errorsByKind() const
{
    QMap<QString, qint64> errors;
    for (const Step &step : m_steps)
        addErrors(errors, step.errors);
    return errors;
}

// Adds the buckets of all steps, because a percentile over everything cannot be worked out from
// the percentiles of the steps. The sum is built anew on each call.
LatencyHistogram LoadReport::latency() const
{
    LatencyHistogram all;
    for (const Step &step : m_steps)
        all.add(step.latency);
    return all;
}

LatencyHistogram LoadReport::connect() const
{
    LatencyHistogram all;
    for (const Step &step : m_steps)
        all.add(step.connect);
    return all;
}

LatencyHistogram LoadReport::firstByte() const
{
    LatencyHistogram all;
    for (const Step &step : m_steps)
        all.add(step.firstByte);
    return all;
}

// The times are wall clock times, which can be set back during a run. The difference is then taken
// as 0, and throughput() gives 0 instead of a negative rate.
double LoadReport::elapsedSeconds() const
{
    return qMax<qint64>(m_finishedMs - m_startedMs, 0) / 1000.0;
}

// Failed exchanges count as well, so this is the rate of attempts and not of successes.
double LoadReport::throughput() const
{
    const double seconds = elapsedSeconds();
    return seconds > 0 ? exchanges() / seconds : 0.0;
}

// Gives the reasons why the runner rather than the service may have set the pace; an empty list
// means none was found.
QStringList LoadReport::saturation() const
{
    QStringList reasons;
    const double seconds = elapsedSeconds();
    // The share of the processor time that all threads together could have used: 7.6 CPU seconds
    // in 2 s on 4 threads are 7.6 / 8 = 95 %, which is over the limit.
    const double cpuShare = seconds > 0 ? m_cpuSeconds / (seconds * m_threads) : 0.0;
    if (cpuShare > CpuShareLimit)
        reasons << QStringLiteral("the runner used %1 % of its %2 thread(s)")
                       .arg(cpuShare * 100, 0, 'f', 0)
                       .arg(m_threads);
    if (m_lateWake.percentile(99) > LateWakeLimitUs)
        reasons << QStringLiteral("its event loops woke %1 ms late at p99")
                       .arg(ms(m_lateWake.percentile(99)));
    // Used only when the figures themselves show nothing. In a sum, a busy runner can be evened
    // out by idle ones, and this flag keeps its verdict.
    if (reasons.isEmpty() && m_saturated)
        reasons << QStringLiteral("a merged report says its runner was the limit");
    return reasons;
}

// Joins the other report into this one without counting it as another run; merge() does that. All
// the work is done on a copy, so on false this report is unchanged.
bool LoadReport::add(const LoadReport &other, QString *error)
{
    LoadReport sum = *this;
    bool fits = sum.m_lateWake.add(other.m_lateWake) && addCount(sum.m_dropped, other.m_dropped)
        && other.m_registers <= INT_MAX - sum.m_registers
        && other.m_threads <= INT_MAX - sum.m_threads;
    for (const Step &theirs : other.m_steps) {
        // Steps are matched by name, so the two reports may list them in a different order. A step
        // known only to the other report is taken over whole, at the end.
        auto mine = std::find_if(sum.m_steps.begin(), sum.m_steps.end(),
                                 [&](const Step &step) { return step.name == theirs.name; });
        if (mine == sum.m_steps.end()) {
            sum.m_steps.append(theirs);
            continue;
        }
        // After the first sum that does not fit, fits keeps the remaining additions from being
        // made. The half-added copy is then thrown away.
        fits = fits && addCount(mine->exchanges, theirs.exchanges)
            && addErrors(mine->errors, theirs.errors) && mine->latency.add(theirs.latency)
            && mine->connect.add(theirs.connect) && mine->firstByte.add(theirs.firstByte);
    }
    // Each step may fit while all of them together do not, and exchanges() adds them without a
    // check, so the total is tested here.
    qint64 exchanges = 0;
    for (const Step &step : sum.m_steps)
        fits = fits && addCount(exchanges, step.exchanges);
    if (!fits) {
        *error = QStringLiteral("the counts add up to more than a report can hold");
        return false;
    }
    // The sum spans from the earliest start to the latest finish: runs from 0 to 10 s and from 5
    // to 15 s count as 15 s, and the throughput is worked out over that span.
    sum.m_startedMs = qMin(m_startedMs, other.m_startedMs);
    sum.m_finishedMs = qMax(m_finishedMs, other.m_finishedMs);
    // These additions cannot overflow, because the comparisons with INT_MAX above were part of
    // fits.
    sum.m_registers += other.m_registers;
    sum.m_threads += other.m_threads;
    sum.m_cpuSeconds += other.m_cpuSeconds;
    sum.m_interrupted = m_interrupted || other.m_interrupted;
    // What the sums show is read from them; only a file's verdict is kept.
    sum.m_saturated = m_saturated || other.m_saturated;
    // Without one common service no address is right for the sum, so toJson() leaves the field out
    // and print() skips the line that names it.
    if (sum.m_service != other.m_service)
        sum.m_service.clear();
    *this = sum;
    return true;
}

// Adds a report of other runs and counts them. The number of runs is checked before add() is
// called, because add() changes this report when it succeeds.
bool LoadReport::merge(const LoadReport &other, QString *error)
{
    if (other.m_runs > INT_MAX - m_runs) {
        *error = QStringLiteral("more runs than a report can hold");
        return false;
    }
    if (!add(other, error))
        return false;
    m_runs += other.m_runs;
    return true;
}

// Writes the totals next to the steps for whoever reads the file; fromJson() takes its totals from
// the steps again. Counts are written as doubles, the one kind of number JSON has here.
QJsonObject LoadReport::toJson() const
{
    QJsonArray steps;
    for (const Step &step : m_steps)
        steps.append(QJsonObject {{QStringLiteral("name"), step.name},
                                  {QStringLiteral("exchanges"), double(step.exchanges)},
                                  {QStringLiteral("errors"), errorsJson(step.errors)},
                                  {QStringLiteral("latency"), step.latency.toJson()},
                                  {QStringLiteral("connect"), step.connect.toJson()},
                                  {QStringLiteral("firstByte"), step.firstByte.toJson()}});
    // Worked out once, so that the flag and the list of reasons in the file agree. A report read
    // back keeps only the flag.
    const QStringList saturated = saturation();
    QJsonObject json {{QStringLiteral("format"), Format},
                      {QStringLiteral("version"), Version},
                      {QStringLiteral("scenario"), m_scenario},
                      {QStringLiteral("startedMs"), double(m_startedMs)},
                      {QStringLiteral("finishedMs"), double(m_finishedMs)},
                      {QStringLiteral("registers"), m_registers},
                      {QStringLiteral("threads"), m_threads},
                      {QStringLiteral("runs"), m_runs},
                      {QStringLiteral("interrupted"), m_interrupted},
                      {QStringLiteral("exchanges"), double(exchanges())},
                      {QStringLiteral("errors"), errorsJson(errorsByKind())},
                      {QStringLiteral("dropped"), double(m_dropped)},
                      {QStringLiteral("throughput"), throughput()},
                      {QStringLiteral("cpuSeconds"), m_cpuSeconds},
                      {QStringLiteral("lateWake"), m_lateWake.toJson()},
                      {QStringLiteral("saturated"), !saturated.isEmpty()},
                      {QStringLiteral("saturation"), QJsonArray::fromStringList(saturated)},
                      {QStringLiteral("latency"), latency().toJson()},
                      {QStringLiteral("connect"), connect().toJson()},
                      {QStringLiteral("firstByte"), firstByte().toJson()},
                      {QStringLiteral("steps"), steps}};
    if (!m_service.isEmpty())
        json.insert(QStringLiteral("service"), m_service);
    return json;
}

// Fills a local report and hands it over only when every check has passed, so on false *report is
// untouched and *error names the field at fault.
bool LoadReport::fromJson(const QJsonObject &json, LoadReport *report, QString *error)
{
    if (json.value(QStringLiteral("format")).toString() != Format) {
        *error = QStringLiteral("not a load report");
        return false;
    }
    const QJsonValue version = json.value(QStringLiteral("version"));
    if (version != QJsonValue(1) && version != QJsonValue(Version)) {
        *error = QStringLiteral("a report of version %1; this lumora-pos-cli reads versions 1 "
                                "and %2")
                     .arg(version.toVariant().toString())
                     .arg(Version);
        return false;
    }
    // Decides how strict the checks are: a version 1 report may lack lateWake, cpuSeconds, the two
    // flags and the connect and firstByte histograms. Runs, threads and dropped have a default in
    // either version.
    const bool second = version == QJsonValue(Version);
    FieldReader reader(error);
    LoadReport read;
    qint64 registers = 0;
    qint64 threads = 1;
    qint64 runs = 1;
    qint64 unused = 0;
    LatencyHistogram ignored;
    // startedMs has to be read first, as it is the lower bound for finishedMs. The overall
    // exchanges and latency are checked for their form but then dropped, because the totals come
    // from the steps.
    if (!reader.count(json, QStringLiteral("startedMs"), QStringLiteral("startedMs"),
                      &read.m_startedMs)
        || !reader.whole(json, QStringLiteral("finishedMs"), QStringLiteral("finishedMs"),
                         read.m_startedMs, LatencyHistogram::MaxCount, &read.m_finishedMs)
        || !reader.whole(json, QStringLiteral("registers"), QStringLiteral("registers"), 0, INT_MAX,
                         &registers)
        || !reader.whole(json, QStringLiteral("runs"), QStringLiteral("runs"), 1, INT_MAX, &runs, 1)
        || !reader.whole(json, QStringLiteral("threads"), QStringLiteral("threads"), 1, INT_MAX,
                         &threads, 1)
        || !reader.count(json, QStringLiteral("dropped"), QStringLiteral("dropped"),
                         &read.m_dropped, 0)
        || !reader.count(json, QStringLiteral("exchanges"), QStringLiteral("exchanges"), &unused)
        || !reader.histogram(json, QStringLiteral("latency"), QStringLiteral("latency"), &ignored,
                             false)
        || !reader.histogram(json, QStringLiteral("lateWake"), QStringLiteral("lateWake"),
                             &read.m_lateWake, !second))
        return false;
    // Checked and dropped in the same way; errorsByKind() adds up the steps instead.
    QMap<QString, qint64> totalErrors;
    if (!reader.errors(json, QStringLiteral("errors"), &totalErrors))
        return false;
    const QJsonValue cpu = json.value(QStringLiteral("cpuSeconds"));
    if (second
        && (!cpu.isDouble() || !(cpu.toDouble() >= 0)
            || cpu.toDouble() > double(LatencyHistogram::MaxCount)))
        return reader.fail(QStringLiteral("cpuSeconds"), cpu,
                           QStringLiteral("a number of seconds, 0 or more"));
    for (const char *flag : {"interrupted", "saturated"}) {
        const QJsonValue value = json.value(QLatin1String(flag));
        // A flag missing from version 1 reads as false further down. One that is present has to be
        // a boolean in both versions.
        if (!value.isBool() && (second || !value.isUndefined()))
            return reader.fail(QString::fromLatin1(flag), value, QStringLiteral("true or false"));
    }
    // The casts lose nothing, since whole() has limited all three to INT_MAX.
    read.m_registers = int(registers);
    read.m_threads = int(threads);
    read.m_runs = int(runs);
    read.m_cpuSeconds = cpu.toDouble();
    read.m_interrupted = json.value(QStringLiteral("interrupted")).toBool();
    read.m_saturated = json.value(QStringLiteral("saturated")).toBool();
    read.m_scenario = json.value(QStringLiteral("scenario")).toString();
    read.m_service = json.value(QStringLiteral("service")).toString();
    const QJsonArray steps = json.value(QStringLiteral("steps")).toArray();
    for (int i = 0; i < steps.size(); ++i) {
        const QJsonObject stepJson = steps.at(i).toObject();
        const QString path = QStringLiteral("steps[%1]").arg(i);
        Step step;
        step.name = stepJson.value(QStringLiteral("name")).toString();
        // A step needs a name because add() matches steps by it.
        if (step.name.isEmpty())
            return reader.fail(path + QStringLiteral(".name"),
                               stepJson.value(QStringLiteral("name")),
                               QStringLiteral("the step's name"));
        if (!reader.count(stepJson, QStringLiteral("exchanges"),
                          path + QStringLiteral(".exchanges"), &step.exchanges)
            || !reader.errors(stepJson, path + QStringLiteral(".errors"), &step.errors)
            || !reader.histogram(stepJson, QStringLiteral("latency"),
                                 path + QStringLiteral(".latency"), &step.latency, false)
            || !reader.histogram(stepJson, QStringLiteral("connect"),
                                 path + QStringLiteral(".connect"), &step.connect, !second)
            || !reader.histogram(stepJson, QStringLiteral("firstByte"),
                                 path + QStringLiteral(".firstByte"), &step.firstByte, !second))
            return false;
        // An exchange adds at most one error and at most one value to each histogram, as record()
        // shows. Ten exchanges with eleven latencies therefore cannot come from a run and are
        // turned down.
        if (sumOf(step.errors) > step.exchanges || step.latency.count() > step.exchanges
            || step.connect.count() > step.exchanges || step.firstByte.count() > step.exchanges)
            return reader.fail(path + QStringLiteral(".exchanges"),
                               stepJson.value(QStringLiteral("exchanges")),
                               QStringLiteral("at least the step's errors and latencies"));
        read.m_steps.append(step);
    }
    // A missing "steps", or one that is not a list, was read as an empty array and ends here too.
    if (read.m_steps.isEmpty())
        return reader.fail(QStringLiteral("steps"), json.value(QStringLiteral("steps")),
                           QStringLiteral("a non-empty list of steps"));
    // Each step's counts fit; their sums must as well.
    qint64 total = 0;
    // Trial sums for latency, connect and first byte, needed only to learn whether they fit. They
    // make sure that latency(), connect() and firstByte() can later add up the steps of this
    // report.
    LatencyHistogram sums[3];
    for (const Step &step : read.m_steps) {
        if (!addCount(total, step.exchanges) || !sums[0].add(step.latency)
            || !sums[1].add(step.connect) || !sums[2].add(step.firstByte))
            return reader.fail(QStringLiteral("steps"), QJsonValue(double(step.exchanges)),
                               QStringLiteral("steps whose sums a report can hold"));
    }
    *report = read;
    return true;
}

// Prints the summary first, then the lines that apply only to some runs, and last the two tables.
void LoadReport::print(QTextStream &out) const
{
    out << QStringLiteral("%1 exchanges by %2 registers on %3 thread(s) in %4 s: %5 exchanges/s, "
                          "%6 errors%7%8\n")
               .arg(exchanges())
               .arg(m_registers)
               .arg(m_threads)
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
    // The cause is known only in the process that made the run. It is not part of the JSON, so a
    // loaded report names the service alone.
    if (kinds.contains(QStringLiteral("connect")) && !m_service.isEmpty())
        out << QStringLiteral("could not connect to %1%2\n")
                   .arg(m_service,
                        m_connectCause.isEmpty() ? QString()
                                                 : QStringLiteral(": ") + m_connectCause);
    if (m_dropped)
        out << QStringLiteral("%1 scenario runs dropped: no free register when they were due "
                              "(raise --max-registers)\n")
                   .arg(m_dropped);
    // Comes before the tables so that the warning is read ahead of the figures it puts in doubt.
    const QStringList saturated = saturation();
    if (!saturated.isEmpty())
        out << "SATURATED: the runner was the limit, so these figures measure it, not the "
               "service: "
            << saturated.join(QStringLiteral("; ")) << "\n";
    // The heading uses the widths of printRow(), and the column names below follow its percentiles
    // and maximum.
    out << QStringLiteral("%1 %2 %3")
               .arg(QStringLiteral("step"), -28)
               .arg(QStringLiteral("exchanges"), 9)
               .arg(QStringLiteral("errors"), 7);
    for (const char *column : {"p50", "p90", "p99", "p99.9", "max"})
        out << QStringLiteral(" %1").arg(QLatin1String(column), 8);
    out << "  (ms)\n";
    for (const Step &step : m_steps)
        printRow(out, step.name, step.exchanges, sumOf(step.errors), step.latency);
    // The overall percentiles come from the joined buckets, so they need not lie near the mean of
    // the rows above: a slow step with few exchanges may show only in the highest ones.
    printRow(out, QStringLiteral("overall"), exchanges(), errors(), latency());
    out << QStringLiteral("%1").arg(QStringLiteral("phases"), -28);
    // The name of each phase heads its p50 column, and the p99 after it belongs to the same phase.
    for (const char *column : {"connect", "p99", "1st byte", "p99", "total", "p99"})
        out << QStringLiteral(" %1").arg(QLatin1String(column), 8);
    out << "  (ms, p50 then p99)\n";
    for (const Step &step : m_steps)
        printPhases(out, step.name, step.connect, step.firstByte, step.latency);
    printPhases(out, QStringLiteral("all steps"), connect(), firstByte(), latency());
    out.flush();
}

/*
 * Counts times in microseconds in buckets that widen with the value, so that percentiles need no
 * list of single times. Values below 64 have a bucket each; above that every doubling is split
 * into 32 buckets, which keeps a bucket's width within about 3% of its values. Recording, merging
 * and reading from JSON all keep the total count equal to the sum of the bucket counts, on which
 * percentile() relies. Minimum, maximum and sum are kept exactly beside the buckets.
 */
#include "latencyhistogram.h"

#include <QJsonArray>
#include <cmath>

namespace {

constexpr int SubBucketBits = 5;
constexpr qint64 SubBuckets = qint64(1) << SubBucketBits;
// Far beyond any reply wait, and keeps every bucket index in an int.
constexpr qint64 LargestUs = qint64(1) << 46;

// Position of the highest set bit: 100 gives 6, and 0 gives 0. The value must not be negative, or
// the shift would never reach zero.
int highestBit(qint64 value)
{
    int bit = 0;
    while (value >> (bit + 1))
        ++bit;
    return bit;
}

// JSON numbers arrive as doubles, so this accepts only whole ones from 0 to highest; a missing or
// non-numeric value is refused.
bool readCount(const QJsonValue &value, qint64 highest, qint64 *count)
{
    const double number = value.toDouble(-1);
    if (!value.isDouble() || number < 0 || number > double(highest) || number != std::floor(number))
        return false;
    *count = qint64(number);
    return true;
}

bool addUpTo(qint64 &to, qint64 value, qint64 highest)
{
    // Compares against the room left instead of adding first, so the sum cannot overflow. On
    // refusal the target is unchanged.
    if (value > highest - to)
        return false;
    to += value;
    return true;
}

} // namespace

int LatencyHistogram::bucketOf(qint64 us)
{
    us = qBound<qint64>(0, us, LargestUs);
    if (us < 2 * SubBuckets)
        return int(us);
    const int shift = highestBit(us) - SubBucketBits;
    // The shift leaves a value from 32 to 63. For 100 the highest bit is 6 and the shift 1, giving
    // 32 + 50 = 82; 64 gives 32 + 32 = 64, following straight on from the exact buckets.
    return int(shift * SubBuckets + (us >> shift));
}

qint64 LatencyHistogram::bucketUpperEdge(int bucket)
{
    if (bucket < 2 * SubBuckets)
        return bucket;
    // Undoes bucketOf(): bucket 82 gives shift 1 and base 50, so the edge is (51 << 1) - 1 = 101,
    // the larger of the two values it holds.
    const int shift = int(bucket / SubBuckets) - 1;
    const qint64 base = bucket - shift * SubBuckets;
    return ((base + 1) << shift) - 1;
}

void LatencyHistogram::record(qint64 us)
{
    us = qBound<qint64>(0, us, LargestUs);
    ++m_buckets[bucketOf(us)];
    // Relies on the count from before this value: at zero there is no earlier minimum to compare
    // with. The count is therefore raised last.
    m_min = m_count ? qMin(m_min, us) : us;
    m_max = qMax(m_max, us);
    m_sumUs += us;
    ++m_count;
}

bool LatencyHistogram::add(const LatencyHistogram &other)
{
    // An empty histogram has no minimum to merge.
    if (!other.m_count)
        return true;
    qint64 count = m_count;
    qint64 sum = m_sumUs;
    // Both totals are tried on copies first, so a refused merge leaves this histogram as it was.
    if (!addUpTo(count, other.m_count, MaxCount) || !addUpTo(sum, other.m_sumUs, MaxCount))
        return false;
    for (auto bucket = other.m_buckets.cbegin(); bucket != other.m_buckets.cend(); ++bucket)
        m_buckets[bucket.key()] += bucket.value();
    m_min = m_count ? qMin(m_min, other.m_min) : other.m_min;
    m_max = qMax(m_max, other.m_max);
    m_sumUs = sum;
    m_count = count;
    return true;
}

qint64 LatencyHistogram::percentile(double percent) const
{
    if (!m_count)
        return 0;
    // The rank of the wanted value in sorted order, rounded up: the 50th percentile of 5 values is
    // the third. Percent 0 still asks for the first.
    const qint64 rank = qMax<qint64>(1, qint64(std::ceil(percent / 100.0 * m_count)));
    qint64 seen = 0;
    for (auto bucket = m_buckets.cbegin(); bucket != m_buckets.cend(); ++bucket) {
        seen += bucket.value();
        // The bucket's upper edge, but never above the largest value recorded: a single 100 gives
        // 100, not 101. The walk needs the buckets in ascending order.
        if (seen >= rank)
            return qMin(bucketUpperEdge(bucket.key()), m_max);
    }
    return m_max;
}

QJsonObject LatencyHistogram::toJson() const
{
    QJsonArray buckets;
    for (auto bucket = m_buckets.cbegin(); bucket != m_buckets.cend(); ++bucket)
        buckets.append(QJsonArray {bucket.key(), double(bucket.value())});
    return {{QStringLiteral("unit"), QStringLiteral("us")},
            {QStringLiteral("subBucketBits"), SubBucketBits},
            {QStringLiteral("count"), double(m_count)},
            {QStringLiteral("min"), double(min())},
            {QStringLiteral("max"), double(m_max)},
            {QStringLiteral("sum"), double(m_sumUs)},
            {QStringLiteral("p50"), double(percentile(50))},
            {QStringLiteral("p90"), double(percentile(90))},
            {QStringLiteral("p99"), double(percentile(99))},
            {QStringLiteral("p99.9"), double(percentile(99.9))},
            {QStringLiteral("buckets"), buckets}};
}

bool LatencyHistogram::fromJson(const QJsonObject &json, LatencyHistogram *histogram,
                                QString *field)
{
    QString ignored;
    // Serves as the key for each lookup and, on failure, tells the caller which field was wrong;
    // it is empty after success.
    QString &at = field ? *field : ignored;
    // Filled and checked on the side, so the caller's histogram changes only on success.
    LatencyHistogram read;
    const struct
    {
        const char *name;
        qint64 highest;
        qint64 *value;
    } counts[] = {{"count", MaxCount, &read.m_count},
                  {"min", LargestUs, &read.m_min},
                  {"max", LargestUs, &read.m_max},
                  {"sum", MaxCount, &read.m_sumUs}};
    at = QStringLiteral("unit");
    if (json.value(at).toString() != QLatin1String("us"))
        return false;
    at = QStringLiteral("subBucketBits");
    // Bucket numbers mean other times under another subdivision, so such data cannot be taken
    // over.
    if (json.value(at).toInt(-1) != SubBucketBits)
        return false;
    for (const auto &count : counts) {
        at = QString::fromLatin1(count.name);
        if (!readCount(json.value(at), count.highest, count.value))
            return false;
    }
    at = QStringLiteral("min");
    if (read.m_count && read.m_min > read.m_max)
        return false;
    at = QStringLiteral("buckets");
    if (!json.value(at).isArray())
        return false;
    qint64 total = 0;
    for (const QJsonValue &entry : json.value(at).toArray()) {
        const QJsonArray pair = entry.toArray();
        qint64 bucket = 0;
        qint64 count = 0;
        // An entry that is not an array turns into an empty one and fails the size test. The index
        // may not pass the bucket of the largest time that record() can store.
        if (pair.size() != 2 || !readCount(pair.at(0), bucketOf(LargestUs), &bucket)
            || !readCount(pair.at(1), MaxCount, &count) || !addUpTo(total, count, MaxCount)
            || read.m_buckets.contains(int(bucket)))
            return false;
        // record() never leaves a bucket at zero, so storing one here would make equal histograms
        // compare as different.
        if (count)
            read.m_buckets.insert(int(bucket), count);
    }
    at = QStringLiteral("count");
    // The stored count must match the buckets, or percentile ranks would be off.
    if (total != read.m_count)
        return false;
    at.clear();
    *histogram = read;
    return true;
}

bool LatencyHistogram::operator==(const LatencyHistogram &other) const
{
    return m_buckets == other.m_buckets && m_count == other.m_count && min() == other.min()
        && m_max == other.m_max && m_sumUs == other.m_sumUs;
}

#include "latencyhistogram.h"

#include <QJsonArray>
#include <cmath>

namespace {

constexpr int SubBucketBits = 5;
constexpr qint64 SubBuckets = qint64(1) << SubBucketBits;
// Far beyond any reply wait, and keeps every bucket index in an int.
constexpr qint64 LargestUs = qint64(1) << 46;

int highestBit(qint64 value)
{
    int bit = 0;
    while (value >> (bit + 1))
        ++bit;
    return bit;
}

bool readCount(const QJsonValue &value, qint64 *count)
{
    if (!value.isDouble() || value.toDouble() < 0
        || value.toDouble() != std::floor(value.toDouble()))
        return false;
    *count = qint64(value.toDouble());
    return true;
}

} // namespace

int LatencyHistogram::bucketOf(qint64 us)
{
    us = qBound<qint64>(0, us, LargestUs);
    if (us < 2 * SubBuckets)
        return int(us);
    const int shift = highestBit(us) - SubBucketBits;
    return int(shift * SubBuckets + (us >> shift));
}

qint64 LatencyHistogram::bucketUpperEdge(int bucket)
{
    if (bucket < 2 * SubBuckets)
        return bucket;
    const int shift = int(bucket / SubBuckets) - 1;
    const qint64 base = bucket - shift * SubBuckets;
    return ((base + 1) << shift) - 1;
}

void LatencyHistogram::record(qint64 us)
{
    us = qBound<qint64>(0, us, LargestUs);
    ++m_buckets[bucketOf(us)];
    m_min = m_count ? qMin(m_min, us) : us;
    m_max = qMax(m_max, us);
    m_sumUs += us;
    ++m_count;
}

void LatencyHistogram::add(const LatencyHistogram &other)
{
    if (!other.m_count)
        return;
    for (auto bucket = other.m_buckets.cbegin(); bucket != other.m_buckets.cend(); ++bucket)
        m_buckets[bucket.key()] += bucket.value();
    m_min = m_count ? qMin(m_min, other.m_min) : other.m_min;
    m_max = qMax(m_max, other.m_max);
    m_sumUs += other.m_sumUs;
    m_count += other.m_count;
}

qint64 LatencyHistogram::percentile(double percent) const
{
    if (!m_count)
        return 0;
    const qint64 rank = qMax<qint64>(1, qint64(std::ceil(percent / 100.0 * m_count)));
    qint64 seen = 0;
    for (auto bucket = m_buckets.cbegin(); bucket != m_buckets.cend(); ++bucket) {
        seen += bucket.value();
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
            {QStringLiteral("buckets"), buckets}};
}

bool LatencyHistogram::fromJson(const QJsonObject &json, LatencyHistogram *histogram)
{
    LatencyHistogram read;
    if (json.value(QStringLiteral("unit")).toString() != QLatin1String("us")
        || json.value(QStringLiteral("subBucketBits")).toInt(-1) != SubBucketBits
        || !readCount(json.value(QStringLiteral("count")), &read.m_count)
        || !readCount(json.value(QStringLiteral("min")), &read.m_min)
        || !readCount(json.value(QStringLiteral("max")), &read.m_max)
        || !readCount(json.value(QStringLiteral("sum")), &read.m_sumUs)
        || !json.value(QStringLiteral("buckets")).isArray())
        return false;
    qint64 total = 0;
    for (const QJsonValue &entry : json.value(QStringLiteral("buckets")).toArray()) {
        const QJsonArray pair = entry.toArray();
        qint64 bucket = 0;
        qint64 count = 0;
        if (pair.size() != 2 || !readCount(pair.at(0), &bucket) || !readCount(pair.at(1), &count)
            || bucket > bucketOf(LargestUs))
            return false;
        read.m_buckets[int(bucket)] += count;
        total += count;
    }
    if (total != read.m_count)
        return false;
    *histogram = read;
    return true;
}

bool LatencyHistogram::operator==(const LatencyHistogram &other) const
{
    return m_buckets == other.m_buckets && m_count == other.m_count && min() == other.min()
        && m_max == other.m_max && m_sumUs == other.m_sumUs;
}

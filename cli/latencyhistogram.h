#ifndef LATENCYHISTOGRAM_H
#define LATENCYHISTOGRAM_H

#include <QJsonObject>
#include <QMap>

// Latencies in microseconds, counted in log-linear buckets: exact below 64,
// then 32 buckets per power of two, so a percentile is off by at most about
// 3 %. Histograms from any number of runs add up bucket by bucket, which
// gives exactly the histogram one run of all of them would have made.
class LatencyHistogram
{
public:
    // Counts and sums never exceed this, so that each is exact in a JSON number.
    static constexpr qint64 MaxCount = qint64(1) << 53;

    void record(qint64 us);
    // False, leaving this histogram as it was, when a sum would pass MaxCount.
    bool add(const LatencyHistogram &other);

    qint64 count() const { return m_count; }
    qint64 max() const { return m_max; }
    qint64 min() const { return m_count ? m_min : 0; }
    double meanUs() const { return m_count ? double(m_sumUs) / m_count : 0.0; }
    // The upper edge of the bucket holding that percentile, never above the
    // largest value recorded; 0 when nothing was recorded.
    qint64 percentile(double percent) const;

    // The buckets, and the percentiles read from them for whoever reads the
    // file without this code.
    QJsonObject toJson() const;
    // False for an object that is not a histogram of this bucket layout, with
    // the field at fault in field. Percentiles in it are ignored: they are
    // always read from the buckets.
    static bool fromJson(const QJsonObject &json, LatencyHistogram *histogram,
                         QString *field = nullptr);

    bool operator==(const LatencyHistogram &other) const;
    bool operator!=(const LatencyHistogram &other) const { return !(*this == other); }

    static int bucketOf(qint64 us);
    static qint64 bucketUpperEdge(int bucket);

private:
    QMap<int, qint64> m_buckets;
    qint64 m_count = 0;
    qint64 m_min = 0;
    qint64 m_max = 0;
    qint64 m_sumUs = 0;
};

#endif // LATENCYHISTOGRAM_H

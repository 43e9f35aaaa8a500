#ifndef THRESHOLD_H
#define THRESHOLD_H

#include <QJsonObject>
#include <QString>
#include <QStringList>

class LoadReport;

// A pass mark for a load run, as CI gates on it: [STEP:]METRIC OP VALUE, with
// METRIC p50, p90, p99, p99.9 or max (VALUE in us, ms or s), errors (a count,
// or a share of the exchanges with %) or rate (exchanges per second, "/s"
// optional), and OP <, <=, > or >=. STEP names a step by its request or its
// numbered name; without it the threshold holds for all steps together.
class Threshold
{
public:
    // False, with the reason, for an expression that is not one.
    static bool parse(const QString &expression, Threshold *threshold, QString *error);

    // False, with the reason, when the step it names is not one of these
    // requests.
    bool fitsSteps(const QStringList &sends, QString *error) const;
    // Judges the report; actual receives the measured value, in the unit
    // the threshold was written in.
    bool passes(const LoadReport &report, double *actual) const;

    QString expression() const { return m_expression; }
    QString unit() const { return m_unit; }
    // The threshold's line in the printed report.
    QString describe(const LoadReport &report) const;
    QJsonObject toJson(const LoadReport &report) const;

private:
    enum class Metric { Percentile, Max, Errors, Rate };
    enum class Comparison { Less, LessOrEqual, Greater, GreaterOrEqual };

    QString m_expression;
    QString m_step; // empty for all steps
    Metric m_metric = Metric::Max;
    double m_percent = 0;
    Comparison m_comparison = Comparison::Less;
    double m_limit = 0; // in m_unit
    QString m_unit; // us, ms, s, %, /s, or empty for a count
    double m_scale = 1; // microseconds per unit, for the times
};

#endif // THRESHOLD_H

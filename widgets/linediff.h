#ifndef LINEDIFF_H
#define LINEDIFF_H

#include <QStringList>
#include <QVector>

// Two texts' lines side by side: the lines of a longest common subsequence
// facing each other, the lines between them paired off as differing rows and
// the rest facing a gap.
class LineDiff
{
public:
    struct Row
    {
        int left = -1; // a line's index, -1 for a gap
        int right = -1;
        bool differs = false;
    };

    // The largest table the subsequence is looked for in. Lines that two
    // texts share at the start and at the end are matched before it, so only
    // a middle with more lines than this on both sides goes unmatched:
    // every row of it then differs.
    static constexpr qint64 MaxCells = 4000000;

    // bounded (when given) tells whether a middle was left unmatched.
    static QVector<Row> align(const QStringList &left, const QStringList &right,
                              bool *bounded = nullptr);
};

#endif // LINEDIFF_H

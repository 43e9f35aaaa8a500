#ifndef SCENARIOSTEPMODEL_H
#define SCENARIOSTEPMODEL_H

#include "scenariostep.h"
#include "stepresult.h"

#include <QAbstractTableModel>
#include <QVector>
#include <optional>

// The steps of the scenario window, one row each, with how each ended in
// the last run.
class ScenarioStepModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum Column { Number, Request, Result, StatusCode, Milliseconds, ColumnCount };

    explicit ScenarioStepModel(QObject *parent = nullptr);

    void setSteps(const QVector<ScenarioStep> &steps);
    // Every step back to not run, for a new run.
    void clearResults();
    void setRunning(int row);
    void setResult(int row, const StepResult &result);

    const ScenarioStep &step(int row) const { return m_rows.at(row).step; }
    // Empty for a step that has not ended in this run.
    const std::optional<StepResult> &result(int row) const { return m_rows.at(row).result; }
    bool hasResults() const;

    // The send name, or a word for a text sent as it stands.
    static QString requestText(const ScenarioStep &step);
    static QString outcomeText(StepResult::Outcome outcome);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

private:
    struct Row
    {
        ScenarioStep step;
        std::optional<StepResult> result;
        bool running = false;
    };

    QVariant display(int row, int column) const;
    void rowChanged(int row);

    QVector<Row> m_rows;
};

#endif // SCENARIOSTEPMODEL_H

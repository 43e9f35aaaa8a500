#ifndef CATALOGUEPAGE_H
#define CATALOGUEPAGE_H

#include "cataloguemodel.h"

#include <QWidget>

namespace Ui {
class CataloguePage;
}

// One catalogue array of settings.json as an editable table with add,
// remove and move actions.
class CataloguePage : public QWidget
{
    Q_OBJECT

public:
    explicit CataloguePage(QWidget *parent = nullptr);
    ~CataloguePage() override;

    CatalogueModel *model() const { return m_model; }
    // Sets the columns and the editor that each kind of column needs.
    void setColumns(const QVector<CatalogueModel::Column> &columns);
    // Empty when the rows can be saved; otherwise the problem, with its cell selected.
    QString check(const QString &idKey, const QString &nameKey);

signals:
    void changed();

private slots:
    void on_btn_add_clicked();
    void on_btn_remove_clicked();
    void on_btn_up_clicked();
    void on_btn_down_clicked();

private:
    int currentRow() const;
    void moveCurrent(int step);
    void updateButtons();

    Ui::CataloguePage *ui;
    CatalogueModel *m_model;
};

#endif // CATALOGUEPAGE_H

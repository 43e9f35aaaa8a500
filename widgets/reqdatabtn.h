#ifndef REQDATABTN_H
#define REQDATABTN_H

#include "selectedwidget.h"

namespace Ui {
class ReqDataBtn;
}

// A tile for one stored request, labelled with its name.
class ReqDataBtn : public SelectedWidget
{
    Q_OBJECT

public:
    ReqDataBtn(const QString &name, QWidget *parent);
    ~ReqDataBtn() override;

    QString name() const;

private:
    Ui::ReqDataBtn *ui;
    QString m_name;
};

#endif // REQDATABTN_H

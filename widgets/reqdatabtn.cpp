/*
 * Shows a stored request's name on a tile and hands it back through name(); pressing and counting
 * come from SelectedWidget.
 */
#include "reqdatabtn.h"

#include "ui_reqdatabtn.h"

ReqDataBtn::ReqDataBtn(const QString &name, QWidget *parent)
    : SelectedWidget(parent)
    , ui(new Ui::ReqDataBtn)
    , m_name(name)
{
    ui->setupUi(this);
    ui->label_text->setText(m_name);
}

ReqDataBtn::~ReqDataBtn()
{
    delete ui;
}

QString ReqDataBtn::name() const
{
    return m_name;
}

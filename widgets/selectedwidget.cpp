#include "selectedwidget.h"

SelectedWidget::SelectedWidget(QWidget *parent) : QWidget(parent) {}
SelectedWidget::~SelectedWidget() = default;
int SelectedWidget::num() const { return m_num; }
void SelectedWidget::setNum(int num) { m_num = num; }
void SelectedWidget::mousePressEvent(QMouseEvent *) {}
void SelectedWidget::onSelectedChanged(int) {}

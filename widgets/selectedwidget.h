#ifndef SELECTEDWIDGET_H
#define SELECTEDWIDGET_H

#include <QWidget>

// A tile the operator presses: left counts up, right counts down (never below 0).
class SelectedWidget : public QWidget
{
    Q_OBJECT

public:
    explicit SelectedWidget(QWidget *parent);
    ~SelectedWidget() override;

    int num() const;
    // Emits selectChanged() even when the count stays the same.
    void setNum(int num);

signals:
    void selected();
    void disSelected();
    void selectChanged(int num);

protected:
    void mousePressEvent(QMouseEvent *event) override;

private slots:
    void onSelectedChanged(int num);

private:
    int m_num = 0;
};

#endif // SELECTEDWIDGET_H

#ifndef MONEYDELEGATE_H
#define MONEYDELEGATE_H

#include <QStyledItemDelegate>

// Edits a price in yuan with at most two decimals; the model keeps hundredths.
class MoneyDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    explicit MoneyDelegate(QObject *parent = nullptr);

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                          const QModelIndex &index) const override;
};

#endif // MONEYDELEGATE_H

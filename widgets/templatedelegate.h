#ifndef TEMPLATEDELEGATE_H
#define TEMPLATEDELEGATE_H

#include <QStyledItemDelegate>

// Offers the request templates of the configuration directory for a template
// name; any other name may be typed, and the model marks it.
class TemplateDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    explicit TemplateDelegate(QObject *parent = nullptr);

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                          const QModelIndex &index) const override;
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;
    void setModelData(QWidget *editor, QAbstractItemModel *model,
                      const QModelIndex &index) const override;
};

#endif // TEMPLATEDELEGATE_H

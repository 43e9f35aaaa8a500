#include "templatedelegate.h"

#include "cataloguemodel.h"

#include <QComboBox>

TemplateDelegate::TemplateDelegate(QObject *parent)
    : QStyledItemDelegate(parent)
{ }

QWidget *TemplateDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &,
                                        const QModelIndex &index) const
{
    auto *editor = new QComboBox(parent);
    editor->setEditable(true);
    // An empty name means the method sends no request, so it is a choice too.
    editor->addItem(QString());
    editor->addItems(index.data(CatalogueModel::ChoicesRole).toStringList());
    return editor;
}

void TemplateDelegate::setEditorData(QWidget *editor, const QModelIndex &index) const
{
    static_cast<QComboBox *>(editor)->setEditText(index.data(Qt::EditRole).toString());
}

void TemplateDelegate::setModelData(QWidget *editor, QAbstractItemModel *model,
                                    const QModelIndex &index) const
{
    model->setData(index, static_cast<QComboBox *>(editor)->currentText(), Qt::EditRole);
}

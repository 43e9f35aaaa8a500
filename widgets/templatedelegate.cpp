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
    auto *combo = static_cast<QComboBox *>(editor);
    const QString name = index.data(Qt::EditRole).toString();
    // Selecting the offered name lets the list open on it.
    const int offered = combo->findText(name);
    if (offered >= 0)
        combo->setCurrentIndex(offered);
    else
        combo->setEditText(name);
}

void TemplateDelegate::setModelData(QWidget *editor, QAbstractItemModel *model,
                                    const QModelIndex &index) const
{
    model->setData(index, static_cast<QComboBox *>(editor)->currentText(), Qt::EditRole);
}

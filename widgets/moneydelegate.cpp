/*
 * Supplies a right-aligned line edit restricted to the form CatalogueModel::priceForm() describes,
 * and leaves filling it and writing back to QStyledItemDelegate.
 */
#include "moneydelegate.h"

#include "cataloguemodel.h"

#include <QLineEdit>
#include <QRegularExpressionValidator>

MoneyDelegate::MoneyDelegate(QObject *parent)
    : QStyledItemDelegate(parent)
{ }

QWidget *MoneyDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &,
                                     const QModelIndex &) const
{
    auto *editor = new QLineEdit(parent);
    editor->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // Parented to the editor, so the validator is deleted with it.
    editor->setValidator(new QRegularExpressionValidator(CatalogueModel::priceForm(), editor));
    return editor;
}

/*
 * Shows an amount given in hundredths and parses the text back on request, the line edit being the
 * only place it is kept. Call setReadOnly() before setAmount(), which looks at that state to
 * decide whether to select the text.
 */
#include "inputamountdialog.h"

#include "money.h"
#include "ui_inputamountdialog.h"

InputAmountDialog::InputAmountDialog(QWidget *parent)
    : QDialog(parent)
    , ui(new Ui::InputAmountDialog)
{
    ui->setupUi(this);
}

InputAmountDialog::~InputAmountDialog()
{
    delete ui;
}

void InputAmountDialog::setAmount(int amount)
{
    ui->lineEdit->setText(Money::toText(amount));
    // Selected, typing replaces the offered amount; a confirmation has nothing to replace.
    if (!ui->lineEdit->isReadOnly())
        ui->lineEdit->selectAll();
}

int InputAmountDialog::amount() const
{
    return Money::fromText(ui->lineEdit->text());
}

void InputAmountDialog::setReadOnly(bool readOnly)
{
    ui->lineEdit->setReadOnly(readOnly);
}

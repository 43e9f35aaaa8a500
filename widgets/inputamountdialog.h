#ifndef INPUTAMOUNTDIALOG_H
#define INPUTAMOUNTDIALOG_H

#include <QDialog>

namespace Ui {
class InputAmountDialog;
}

// Asks for or confirms an amount, shown in currency units, kept in hundredths.
class InputAmountDialog : public QDialog
{
    Q_OBJECT

public:
    explicit InputAmountDialog(QWidget *parent);
    ~InputAmountDialog() override;

    void setAmount(int amount);
    // The text as hundredths: 0 for text that is not a number, the most
    // negative int for a number out of range or not finite.
    int amount() const;
    void setReadOnly(bool readOnly);

private:
    Ui::InputAmountDialog *ui;
};

#endif // INPUTAMOUNTDIALOG_H

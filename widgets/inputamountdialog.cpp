#include "inputamountdialog.h"

InputAmountDialog::InputAmountDialog(QWidget *parent) : QDialog(parent), ui(nullptr) {}
InputAmountDialog::~InputAmountDialog() = default;
void InputAmountDialog::setAmount(int) {}
int InputAmountDialog::amount() const { return 0; }
void InputAmountDialog::setReadOnly(bool) {}

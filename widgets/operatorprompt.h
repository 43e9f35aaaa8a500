#ifndef OPERATORPROMPT_H
#define OPERATORPROMPT_H

#include <QString>

// The register's answer to an INPUT_ variable: a dialog that asks the
// operator, titled with the variable's key.
namespace OperatorPrompt {

// False when the operator cancelled.
bool ask(const QString &key, QString *value);
// Makes template expansion ask through the dialog.
void install();

} // namespace OperatorPrompt

#endif // OPERATORPROMPT_H

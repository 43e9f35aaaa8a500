#ifndef TEMPLATEEXPANSION_H
#define TEMPLATEEXPANSION_H

#include <QString>

struct ExpansionContext;

// Template expansion: comments removed, the text trimmed, and each
// %variable% replaced by its value from the context, in time linear in
// the template's size. A trace in the context receives what was read.
namespace TemplateExpansion {

QString expand(const QString &text, const ExpansionContext &context);

} // namespace TemplateExpansion

#endif // TEMPLATEEXPANSION_H

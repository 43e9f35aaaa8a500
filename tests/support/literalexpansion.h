#ifndef LITERALEXPANSION_H
#define LITERALEXPANSION_H

#include <QString>
#include <functional>

struct ExpansionContext;

// Template expansion done exactly as described, step by step, as the
// reference that the product's linear expansion is compared with.
namespace LiteralExpansion {

// Answers an INPUT_ variable's key.
using Prompt = std::function<QString(const QString &key)>;

// Values come from the context's settings, session, prompt and clock.
QString expand(const QString &text, const ExpansionContext &context);
// Values come from the store's settings and session, from ask for INPUT_
// variables (empty without one) and from today's date.
QString expand(const QString &text, const Prompt &ask = Prompt());

} // namespace LiteralExpansion

#endif // LITERALEXPANSION_H

/*
 * Connects template expansion to the process's own state: parseTemplate fills a context with the
 * settings, the session, the installed prompt, the thread's clock and the log, then hands it on.
 */
#include "expansioncontext.h"
#include "localclock.h"
#include "setting.h"
#include "templateexpansion.h"

namespace {

Setting::InputPrompt &inputPrompt()
{
    static Setting::InputPrompt prompt;
    return prompt;
}

bool askInstalledPrompt(const QString &key, QString *value)
{
    // With no prompt installed this is false, which expansion takes as a declined answer: empty
    // text, nothing traced.
    return inputPrompt() && inputPrompt()(key, value);
}

LocalClock::Stamp processClock()
{
    return LocalClock::now();
}

void warnToLog(const QString &warning)
{
    Setting::log({2, warning});
}

} // namespace

void Setting::setInputPrompt(InputPrompt prompt)
{
    inputPrompt() = std::move(prompt);
}

QString Setting::parseTemplate(const QString &text, ExpansionTrace *trace)
{
    ExpansionContext context;
    context.settings = &settings();
    context.session = session();
    context.prompt = askInstalledPrompt;
    context.clock = processClock;
    context.warn = warnToLog;
    context.trace = trace;
    return TemplateExpansion::expand(text, context);
}

QJsonValue Setting::findJsonValue(const QJsonObject &object, const QString &key)
{
    if (object.contains(key))
        return object.value(key);
    for (auto member = object.begin(); member != object.end(); ++member) {
        if (!member.value().isObject())
            continue;
        const QJsonValue found = findJsonValue(member.value().toObject(), key);
        // A nested null counts as not found, so {"a":{"k":null},"b":{"k":5}} gives 5 for "k".
        // Arrays are not searched.
        if (!found.isNull())
            return found;
    }
    return QJsonValue();
}

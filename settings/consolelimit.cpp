/*
 * Reads, checks and writes the console limit inside the settings object it is given; saving that
 * object is left to the caller.
 */
#include "consolelimit.h"

#include "jsonreader.h"

namespace {

const QString LogKey = QStringLiteral("Log");

QJsonValue stored(const QJsonObject &settings)
{
    return JsonReader::toObject(settings.value(LogKey)).value(ConsoleLimit::Key);
}

} // namespace

const QString ConsoleLimit::Key = QStringLiteral("ConsoleLimit");

int ConsoleLimit::read(const QJsonObject &settings)
{
    return qMax(0, JsonReader::toWholeNumber(stored(settings)));
}

bool ConsoleLimit::isUnusable(const QJsonObject &settings)
{
    // An absent key is fine and means the default; -5 or a text is unusable, though read() still
    // gives a number for it.
    const QJsonValue value = stored(settings);
    return !value.isUndefined()
        && (!JsonReader::isWholeNumber(value) || JsonReader::toWholeNumber(value) < 0);
}

void ConsoleLimit::write(QJsonObject *settings, int limit)
{
    // This is a copy, so it must be put back into the settings below for the change to take
    // effect.
    QJsonObject log = JsonReader::toObject(settings->value(LogKey));
    if (limit <= 0 && !log.contains(Key))
        return;
    log.insert(Key, qMax(0, limit));
    settings->insert(LogKey, log);
}

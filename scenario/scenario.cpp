/*
 * Turns the JSON text of a scenario into a list of ScenarioStep values and stops with a message at
 * the first thing that does not fit. Scenario::load reads the file and hands its bytes to parse,
 * which checks the text as a whole and then gives the list elements one by one to readStep.
 * readStep and its helpers share a convention: field and rule are filled before a check, so a
 * plain false is enough for parse to build the message. Callers must pass a valid error pointer,
 * since failures write through it directly.
 */
#include "scenario.h"

#include "inputfile.h"
#include "jsonparser.h"
#include "requestsource.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QStringList>

namespace {

const QString Send = QStringLiteral("send");
const QString Raw = QStringLiteral("raw");
const QString Comment = QStringLiteral("comment");
const QString Input = QStringLiteral("input");
const QString Set = QStringLiteral("set");
const QString Expect = QStringLiteral("expect");
const QString Capture = QStringLiteral("capture");

bool isText(const QJsonValue &value)
{
    return value.isString();
}

bool isTextOrNumber(const QJsonValue &value)
{
    return value.isString() || value.isDouble();
}

// Null passes, so a step can expect a member to be null; objects, arrays and undefined values do
// not.
bool isScalar(const QJsonValue &value)
{
    return !value.isObject() && !value.isArray() && !value.isUndefined();
}

// Reads an object member whose values all pass the check; an absent member is empty.
bool readMap(const QJsonObject &step, const QString &field, bool (*accepts)(const QJsonValue &),
             QMap<QString, QJsonValue> *map)
{
    if (!step.contains(field))
        return true;
    if (!step.value(field).isObject())
        return false;
    const QJsonObject object = step.value(field).toObject();
    for (auto member = object.begin(); member != object.end(); ++member) {
        // Members ahead of a refused one are already in the map by now; they go when parse drops
        // the step.
        if (member.key().isEmpty() || !accepts(member.value()))
            return false;
        map->insert(member.key(), member.value());
    }
    return true;
}

// Fifteen significant digits keep 0.1 as "0.1" instead of showing its binary rounding. A whole
// number of up to 15 digits stays plain, while 1234567890123456 becomes "1.23456789012346e+15";
// longer numbers have to be given as strings.
QMap<QString, QString> texts(const QMap<QString, QJsonValue> &values)
{
    QMap<QString, QString> result;
    for (auto value = values.cbegin(); value != values.cend(); ++value)
        result.insert(value.key(),
                      value->isString() ? value->toString()
                                        : QString::number(value->toDouble(), 'g', 15));
    return result;
}

// Exactly one of "send" and "raw" says what goes out.
bool readRequest(const QJsonObject &object, ScenarioStep *step, QString *field, QString *rule)
{
    if (object.contains(Send) && object.contains(Raw)) {
        *field = Raw;
        *rule = QStringLiteral("cannot go with \"send\": a step sends a request or a text, "
                               "not both");
        return false;
    }
    if (!object.contains(Send) && !object.contains(Raw)) {
        *field = Send;
        *rule = QStringLiteral("or \"raw\" must be given: the request to send, or a text to send "
                               "as it stands");
        return false;
    }
    // Both are set for the failure case; after a success readStep overwrites them for its next
    // check.
    const bool raw = object.contains(Raw);
    *field = raw ? Raw : Send;
    *rule = raw ? QStringLiteral("must be a non-empty string, the text to send as it stands")
                : QStringLiteral("must be a non-empty string, the request to send");
    // A value of another type gives an empty string here and is refused below. So an accepted step
    // has exactly one of send and raw non-empty, which is how ScenarioStep::name() and
    // requestsExist tell the two kinds apart.
    const QJsonValue value = object.value(*field);
    (raw ? step->raw : step->send) = value.toString();
    return value.isString() && !value.toString().isEmpty();
}

bool readStep(const QJsonObject &object, ScenarioStep *step, QString *field, QString *rule)
{
    static const QStringList fields {Send, Raw, Comment, Input, Set, Expect, Capture};
    // Unknown keys are refused rather than skipped: a misspelt "expect" would otherwise let a step
    // run with its checks silently left out.
    for (const QString &key : object.keys()) {
        if (!fields.contains(key)) {
            *field = key;
            *rule = QStringLiteral("is not a field of a step (%1)")
                        .arg(fields.join(QStringLiteral(", ")));
            return false;
        }
    }
    if (!readRequest(object, step, field, rule))
        return false;
    *field = Comment;
    *rule = QStringLiteral("must be a string, a note for the reader");
    if (object.contains(Comment) && !object.value(Comment).isString())
        return false;
    step->comment = object.value(Comment).toString();
    QMap<QString, QJsonValue> input;
    QMap<QString, QJsonValue> capture;
    // One row for each object field: the check its values must pass, where they go, and the rule
    // quoted on failure. "set" and "expect" keep their JSON types in the step; "input" and
    // "capture" pass through local maps because the step holds them as text.
    const struct
    {
        const QString &name;
        bool (*accepts)(const QJsonValue &);
        QMap<QString, QJsonValue> *map;
        const char *rule;
    } maps[] = {
        {Input, isTextOrNumber, &input, "must be an object of strings or numbers"},
        {Set, isTextOrNumber, &step->set, "must be an object of strings or numbers"},
        {Expect, isScalar, &step->expect,
         "must be an object of strings, numbers, booleans or null"},
        {Capture, isText, &capture, "must be an object of strings, the reply members to keep"},
    };
    for (const auto &map : maps) {
        *field = map.name;
        *rule = QString::fromLatin1(map.rule);
        if (!readMap(object, map.name, map.accepts, map.map))
            return false;
    }
    step->input = texts(input);
    step->capture = texts(capture);
    return true;
}

// The elements of the JSON list that json holds, as text, so that each step
// can be looked at on its own.
QVector<QByteArray> elementsOf(const QByteArray &json)
{
    // Only separators at depth 1 split the list. In [{"a":1,"b":2},{"c":3}] the comma after 1 is
    // at depth 2 and is passed over, the one between the objects ends the first element, and the
    // last bracket ends the second. The text must already have parsed as JSON, since brackets are
    // counted but not matched by kind.
    QVector<QByteArray> elements;
    const char *end = json.constData() + json.size();
    const char *start = nullptr;
    int depth = 0;
    for (const char *at = json.constData(); at < end; ++at) {
        switch (*at) {
        case '"':
            // Strings are jumped over whole, so that brackets and commas inside them do not count.
            at = JsonParser::stringEnd(at + 1, end);
            if (!at)
                return elements;
            // Cancels the loop's own increment, so the character at the returned position is
            // looked at next.
            --at;
            break;
        case '[':
        case '{':
            if (++depth == 1)
                start = at + 1;
            break;
        case ',':
            if (depth == 1) {
                elements.append(QByteArray(start, int(at - start)));
                start = at + 1;
            }
            break;
        case ']':
        case '}':
            // Compares the depth before the decrement: 1 means that this bracket closes the list
            // itself.
            if (depth-- == 1)
                elements.append(QByteArray(start, int(at - start)));
            break;
        default:
            break;
        }
    }
    return elements;
}

// The parser keeps a repeated key's last value, where the register's service
// refuses the request: a step must not run with either silently.
QString repeatedKeyError(const QByteArray &json)
{
    // Each element is parsed again on its own, because the parse of the whole text tells which key
    // is repeated but not in which step. A repeat nested inside a step, say in its "input", is
    // found with that step.
    const QVector<QByteArray> elements = elementsOf(json);
    for (int i = 0; i < elements.size(); ++i) {
        std::optional<QString> repeated;
        QJsonParseError error;
        JsonParser::parse(elements.at(i), &error, &repeated);
        if (repeated)
            return QStringLiteral("step %1: the key \"%2\" is given twice")
                .arg(i + 1)
                .arg(*repeated);
    }
    // Reached when no single element shows the repeat, so there is no step number to give.
    return QStringLiteral("a key is given twice");
}

} // namespace

bool Scenario::parse(const QByteArray &json, QString *error)
{
    // Steps of an earlier parse go first, so a second call does not add to them.
    m_steps.clear();
    QJsonParseError parseError;
    std::optional<QString> repeated;
    const QJsonDocument document = JsonParser::parse(json, &parseError, &repeated);
    if (parseError.error != QJsonParseError::NoError) {
        *error = QStringLiteral("not JSON: %1 at offset %2")
                     .arg(parseError.errorString())
                     .arg(parseError.offset);
        return false;
    }
    // Has to be asked separately from the parse error: a text with a repeated key can still parse.
    if (repeated) {
        *error = repeatedKeyError(json);
        return false;
    }
    if (!document.isArray() || document.array().isEmpty()) {
        *error = QStringLiteral("a scenario is a non-empty JSON list of steps");
        return false;
    }
    const QJsonArray steps = document.array();
    for (int i = 0; i < steps.size(); ++i) {
        ScenarioStep step;
        QString field;
        QString rule;
        if (!steps.at(i).isObject()) {
            *error = QStringLiteral("step %1: a step must be a JSON object").arg(i + 1);
            return false;
        }
        // field and rule go in with one arg() call. field may be a key taken from the file, and
        // with chained calls a "%3" inside it would be replaced as if it were a placeholder.
        if (!readStep(steps.at(i).toObject(), &step, &field, &rule)) {
            *error = QStringLiteral("step %1: \"%2\" %3").arg(i + 1).arg(field, rule);
            m_steps.clear();
            return false;
        }
        m_steps.append(step);
    }
    return true;
}

bool Scenario::load(const QString &path, QString *error)
{
    QByteArray bytes;
    if (!InputFile::read(path, &bytes, error))
        return false;
    // Only the last suffix is cut, so "sale.v2.json" gives "sale.v2". The name is set before
    // parsing and therefore stays when parse fails.
    m_name = QFileInfo(path).completeBaseName();
    if (!parse(bytes, error)) {
        // parse knows nothing of the file, so its path is put in front here; a message from
        // InputFile::read is passed on as it is.
        error->prepend(path + QStringLiteral(": "));
        return false;
    }
    return true;
}

bool Scenario::requestsExist(QString *error) const
{
    // Stops at the first missing request, and is true when there are no steps. Raw steps are
    // skipped because they have no template to look for.
    for (int i = 0; i < m_steps.size(); ++i) {
        if (!m_steps.at(i).raw.isEmpty())
            continue;
        if (!RequestSource::exists(m_steps.at(i).send, error)) {
            error->prepend(QStringLiteral("step %1: \"send\": ").arg(i + 1));
            return false;
        }
    }
    return true;
}

QString Scenario::sourceOf(const QString &path, int number)
{
    // Step 3 of /tests/sale.json gives "scenario:sale.json#3"; the directory is left out, so files
    // of the same name in different directories share a source.
    return QStringLiteral("scenario:%1#%2").arg(QFileInfo(path).fileName()).arg(number);
}

#include "scenarioexport.h"

#include "expansioncontext.h"
#include "jsonparser.h"
#include "jsonreader.h"
#include "replymembers.h"
#include "setting.h"
#include "templateexpansion.h"

#include <QByteArrayList>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QStringList>
#include <algorithm>
#include <utility>

namespace {

const QString TransIdKey = QStringLiteral("trans_id");
const QString BusinessDateKey = QStringLiteral("business_date");

struct Step
{
    QString send;
    QString raw;
    QStringList comments;
    QJsonObject input;
    QJsonObject set;
    QJsonObject expect;
    QJsonObject capture;
};

// A payment's transaction id as a step's reply gave it, and where in that
// reply the replay finds its own.
struct PaymentId
{
    int step = 0;
    QString value;
    QString path;
};

bool isEarlier(const HistoryEntry &a, const HistoryEntry &b)
{
    if (a.record.startMs != b.record.startMs)
        return a.record.startMs < b.record.startMs;
    return a.id < b.id;
}

bool templateIsThere(const HistoryEntry &entry)
{
    const QString &name = entry.record.templateName;
    return Setting::isReachableRequestName(name)
        && QFileInfo(QDir(entry.configDir).filePath(name + QStringLiteral(".json"))).isFile();
}

// Before template names were kept, an exchange made from a template had its
// name for a source, or its payment method's. Other sources ("raw",
// "resend:...", "scenario:...") hold a colon, which a request name never does.
bool sourceNamesTemplate(const QString &source)
{
    if (source.startsWith(QLatin1String("pay:")) || source.startsWith(QLatin1String("refund:")))
        return true;
    return !source.isEmpty() && source != QLatin1String("raw")
        && !source.contains(QLatin1Char(':'));
}

// QString::fromUtf8 of a QByteArray ends at a NUL byte in Qt 5.
QString textOf(const QByteArray &bytes)
{
    return QString::fromUtf8(bytes.constData(), bytes.size());
}

bool isUtf8(const QByteArray &bytes)
{
    return textOf(bytes).toUtf8() == bytes;
}

bool sameValue(const QJsonValue &a, const QJsonValue &b)
{
    if (a.isDouble() && b.isDouble())
        return a.toDouble() == b.toDouble();
    return a == b;
}

// The reply as the runner judges it, when the exchange got one that is a JSON object.
bool judgedReply(const HistoryEntry &entry, QJsonObject *reply)
{
    if (entry.outcome != HistoryOutcome::Ok && entry.outcome != HistoryOutcome::Refused)
        return false;
    QJsonParseError error;
    const QJsonDocument document = JsonParser::parse(entry.record.received, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return false;
    *reply = document.object();
    return true;
}

QString whatHappened(const HistoryEntry &entry)
{
    if (!entry.record.error.isEmpty())
        return entry.record.error;
    switch (entry.outcome) {
    case HistoryOutcome::ConnectFailed:
        return QStringLiteral("the connection failed");
    case HistoryOutcome::WriteFailed:
        return QStringLiteral("the request could not be written");
    case HistoryOutcome::ReadFailed:
        return QStringLiteral("no reply came");
    case HistoryOutcome::Cancelled:
        return QStringLiteral("the exchange was cancelled");
    case HistoryOutcome::TooLarge:
        return QStringLiteral("the reply was too large");
    case HistoryOutcome::Ok:
    case HistoryOutcome::Refused:
    case HistoryOutcome::Unreadable:
        break;
    }
    return QStringLiteral("the reply was not one JSON object");
}

// The dotted path to where Setting::findJsonValue finds key, searched in the
// same order; empty when a member name on the way holds a dot.
QString pathTo(const QJsonObject &object, const QString &key)
{
    if (object.contains(key))
        return key.contains(QLatin1Char('.')) ? QString() : key;
    for (auto member = object.begin(); member != object.end(); ++member) {
        if (!member.value().isObject())
            continue;
        const QJsonObject inner = member.value().toObject();
        if (Setting::findJsonValue(inner, key).isNull())
            continue;
        const QString rest = pathTo(inner, key);
        if (rest.isEmpty() || member.key().contains(QLatin1Char('.')))
            return QString();
        return member.key() + QLatin1Char('.') + rest;
    }
    return QString();
}

QJsonObject inputOf(const QJsonObject &inputs)
{
    QJsonObject input;
    for (auto value = inputs.begin(); value != inputs.end(); ++value) {
        if (!value.key().isEmpty() && (value->isString() || value->isDouble()))
            input.insert(value.key(), value.value());
    }
    return input;
}

// The session values the expansion read, less those the replay's session
// holds by then anyway: its own transaction id and date, and what the steps
// before leave there.
QJsonObject setOf(const QJsonObject &session, const QJsonObject &replay)
{
    QJsonObject set;
    for (auto value = session.begin(); value != session.end(); ++value) {
        const QString &key = value.key();
        if (key.isEmpty() || key == TransIdKey || key == BusinessDateKey)
            continue;
        if (!value->isString() && !value->isDouble())
            continue;
        if (replay.contains(key) && sameValue(replay.value(key), value.value()))
            continue;
        set.insert(key, value.value());
    }
    return set;
}

// The runner expands a set string as a template line (comments removed,
// blanks trimmed, variables filled in): a value it would change cannot go
// in set as it was read.
bool keepsItsText(const QJsonObject &set)
{
    for (const QJsonValue &value : set) {
        if (value.isString()
            && TemplateExpansion::expand(value.toString(), ExpansionContext()) != value.toString())
            return false;
    }
    return true;
}

// The payments' ids by value, the latest payment's where two gave one, and
// the lengths they come in.
struct PaymentIds
{
    QHash<QString, PaymentId> byValue;
    QSet<int> lengths;
};

// The payment whose id stands in text once as a whole, not as part of a
// longer id, and its place there; the latest payment's where several do.
// Only the text's own places are looked up, so that a value does not cost
// as much as the payments before it.
const PaymentId *paymentIn(const QString &text, const PaymentIds &ids, int *place)
{
    QHash<QString, int> places; // each id found, at its place or at -1 when found again
    for (const int length : ids.lengths) {
        for (int at = 0; at + length <= text.size(); ++at) {
            const int end = at + length;
            if ((at > 0 && text.at(at - 1).isLetterOrNumber())
                || (end < text.size() && text.at(end).isLetterOrNumber()))
                continue;
            const QString part = text.mid(at, length);
            if (ids.byValue.contains(part))
                places.insert(part, places.contains(part) ? -1 : at);
        }
    }
    const PaymentId *latest = nullptr;
    for (auto found = places.cbegin(); found != places.cend(); ++found) {
        const PaymentId &id = *ids.byValue.constFind(found.key());
        if (found.value() >= 0 && (!latest || id.step > latest->step)) {
            latest = &id;
            *place = found.value();
        }
    }
    return latest;
}

// A set value that carries a payment's id takes the id the replay captures
// from that payment's reply instead. The runner expands a set value as one
// template line, which holds one variable and no other percent sign.
void useCapturedIds(Step *step, QVector<Step> &steps, const PaymentIds &ids, QJsonObject *replay)
{
    for (auto value = step->set.begin(); value != step->set.end(); ++value) {
        const QString text = value->toString();
        if (!value->isString() || text.contains(QLatin1Char('%')))
            continue;
        int at = -1;
        const PaymentId *id = paymentIn(text, ids, &at);
        if (!id)
            continue;
        const QString name = QStringLiteral("pay_transId_%1").arg(id->step + 1);
        steps[id->step].capture.insert(name, id->path);
        replay->insert(name, id->value);
        *value
            = QString(text).replace(at, id->value.size(), QStringLiteral("%SESSION_%1%").arg(name));
    }
}

// What the runner keeps of every reply (see RequestStep::judge).
void keepMemberIds(const QJsonObject &reply, QJsonObject *replay)
{
    const QString openId = JsonReader::toString(reply.value(ReplyMember::YbOpenId));
    if (!openId.isEmpty())
        replay->insert(ReplyMember::YbOpenId, openId);
    const QString ybId = JsonReader::toString(Setting::findJsonValue(reply, ReplyMember::YbId));
    if (!ybId.isEmpty())
        replay->insert(ReplyMember::YbId, ybId);
}

void expectStatus(const QJsonObject &reply, Step *step)
{
    for (const QString &member : {ReplyMember::StatusCode, ReplyMember::StatusCodeAlt}) {
        const QJsonValue value = reply.value(member);
        if (reply.contains(member) && !value.isObject() && !value.isArray()) {
            step->expect.insert(member, value);
            return;
        }
    }
    step->comments << QStringLiteral("The recorded reply had no status code, so the step is judged "
                                     "by the success rule.");
}

// A value as compact JSON, an object indented to sit in a step.
QByteArray valueText(const QJsonValue &value)
{
    if (value.isObject())
        return QJsonDocument(value.toObject())
            .toJson(QJsonDocument::Indented)
            .trimmed()
            .replace('\n', "\n        ");
    const QByteArray list = QJsonDocument(QJsonArray {value}).toJson(QJsonDocument::Compact);
    return list.mid(1, list.size() - 2);
}

// The fields in the order a reader looks for them.
QByteArray stepText(const Step &step)
{
    QVector<std::pair<QString, QJsonValue>> fields;
    if (step.raw.isEmpty())
        fields.append({QStringLiteral("send"), step.send});
    else
        fields.append({QStringLiteral("raw"), step.raw});
    if (!step.comments.isEmpty())
        fields.append({QStringLiteral("comment"), step.comments.join(QLatin1Char(' '))});
    const std::pair<QString, const QJsonObject *> maps[] = {
        {QStringLiteral("input"), &step.input},
        {QStringLiteral("set"), &step.set},
        {QStringLiteral("expect"), &step.expect},
        {QStringLiteral("capture"), &step.capture},
    };
    for (const auto &map : maps) {
        if (!map.second->isEmpty())
            fields.append({map.first, *map.second});
    }
    QByteArrayList lines;
    for (const auto &field : fields)
        lines << "        " + valueText(field.first) + ": " + valueText(field.second);
    return "    {\n" + lines.join(",\n") + "\n    }";
}

} // namespace

bool ScenarioExport::write(const QVector<HistoryEntry> &entries, QByteArray *json, QString *error)
{
    QVector<HistoryEntry> rows = entries;
    std::stable_sort(rows.begin(), rows.end(), isEarlier);
    for (const HistoryEntry &row : qAsConst(rows)) {
        if (row.configDir != rows.first().configDir) {
            *error = QStringLiteral("the rows come from two configuration directories: %1 and %2")
                         .arg(QDir::toNativeSeparators(rows.first().configDir),
                              QDir::toNativeSeparators(row.configDir));
            return false;
        }
    }

    QVector<Step> steps;
    PaymentIds paymentIds;
    QJsonObject replay; // what the replay's session holds after the steps so far
    for (const HistoryEntry &row : qAsConst(rows)) {
        const ExchangeRecord &record = row.record;
        Step step;
        const QJsonObject set = setOf(record.session, replay);
        const bool sendsTemplate = !record.templateName.isEmpty() && templateIsThere(row);
        if (sendsTemplate && keepsItsText(set)) {
            step.send = record.templateName;
            step.input = inputOf(record.inputs);
            step.set = set;
            for (auto value = step.set.begin(); value != step.set.end(); ++value)
                replay.insert(value.key(), value.value());
            useCapturedIds(&step, steps, paymentIds, &replay);
        } else {
            // A raw step cannot be empty, and a request of no bytes replays nothing.
            if (record.sent.isEmpty())
                continue;
            step.raw = textOf(record.sent);
            if (sendsTemplate)
                step.comments << QStringLiteral("A session value it read would not come out as "
                                                "it was when the runner expands it: the step "
                                                "sends the request as it was recorded.");
            else if (!record.templateName.isEmpty())
                step.comments << QStringLiteral("The template %1 is gone: the step sends the "
                                                "request as it was recorded.")
                                     .arg(record.templateName);
            else if (sourceNamesTemplate(record.source))
                step.comments << QStringLiteral("Recorded before the history kept templates "
                                                "(from %1): the step sends the request as it was "
                                                "recorded.")
                                     .arg(record.source);
            if (!isUtf8(record.sent))
                step.comments << QStringLiteral("The recorded request was not UTF-8 text: its "
                                                "other bytes are sent as U+FFFD.");
        }
        QJsonObject reply;
        if (judgedReply(row, &reply)) {
            expectStatus(reply, &step);
            keepMemberIds(reply, &replay);
            const QString paymentId
                = JsonReader::toString(Setting::findJsonValue(reply, ReplyMember::YbTransId));
            const QString path = pathTo(reply, ReplyMember::YbTransId);
            if (!paymentId.isEmpty() && !path.isEmpty()) {
                paymentIds.byValue.insert(paymentId, {int(steps.size()), paymentId, path});
                paymentIds.lengths.insert(paymentId.size());
            }
        } else {
            step.comments << QStringLiteral("No reply was judged (%1), so the step expects no "
                                            "status.")
                                 .arg(whatHappened(row));
        }
        steps.append(step);
    }
    if (steps.isEmpty()) {
        *error = rows.isEmpty() ? QStringLiteral("there are no rows to export")
                                : QStringLiteral("none of the rows sent a request");
        return false;
    }

    QByteArrayList texts;
    for (const Step &step : qAsConst(steps))
        texts << stepText(step);
    *json = "[\n" + texts.join(",\n") + "\n]\n";
    return true;
}

#include "expansioncontext.h"
#include "fuzzsupport.h"
#include "literalexpansion.h"
#include "templateexpansion.h"

#include <QJsonObject>
#include <QStringList>
#include <cstdlib>

namespace {

// The prompts answer with a variable, noting each key they are asked for.
ExpansionContext::Prompt answering(QStringList *asked)
{
    return [asked](const QString &key, QString *value) {
        asked->append(key);
        *value = QStringLiteral("%INPUT_") + key + QLatin1Char('%');
        return true;
    };
}

} // namespace

// Fields: the template, then the values of the setting "ip" and of the
// session keys "yb_id", "a" and "b"; the prompts answer with a variable.
// The expansion and the prompts it asks must be those of the step-by-step
// reference, which never takes a value's percent signs for a variable.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzSupport::setUp();
    const QList<QByteArray> parts = FuzzSupport::fields(FuzzSupport::bytes(data, size), 5);
    const QString text = QString::fromUtf8(parts.at(0));
    const QJsonObject settings {{QStringLiteral("ip"), QString::fromUtf8(parts.at(1))},
                                {QStringLiteral("port"), 8080}};
    const QMap<QString, QVariant> session {
        {QStringLiteral("yb_id"), QString::fromUtf8(parts.at(2))},
        {QStringLiteral("a"), QString::fromUtf8(parts.at(3))},
        {QStringLiteral("b"), QString::fromUtf8(parts.at(4))}};
    ExpansionContext context;
    context.settings = &settings;
    context.session = &session;
    context.clock = [] {
        return LocalClock::Stamp {QStringLiteral("20240105"), QString()};
    };
    QStringList productAsked;
    context.prompt = answering(&productAsked);
    const QString expanded = TemplateExpansion::expand(text, context);
    QStringList referenceAsked;
    context.prompt = answering(&referenceAsked);
    QString expected;
    {
        const FuzzSupport::LeaksIgnored ignored;
        expected = LiteralExpansion::expand(text, context);
    }
    if (expanded != expected || productAsked != referenceAsked)
        abort();
    return 0;
}

#include "fuzzsupport.h"
#include "jsonparser.h"

#include <cstdlib>

namespace {

// Qt's own parser is the reference, and it loses memory on repeated keys.
QJsonDocument qtParse(const QByteArray &json, QJsonParseError *error)
{
    const FuzzSupport::LeaksIgnored ignored;
    return QJsonDocument::fromJson(json, error);
}

} // namespace

// The project's parser gives Qt's errors at Qt's offsets, and Qt's document
// wherever no key repeats; it never loses memory itself.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzSupport::setUp();
    const QByteArray json = FuzzSupport::bytes(data, size);
    QJsonParseError error;
    std::optional<QString> repeated;
    const QJsonDocument document = JsonParser::parse(json, &error, &repeated);
    QJsonParseError expected;
    const QJsonDocument reference = qtParse(json, &expected);
    if (error.error != expected.error || error.offset != expected.offset)
        abort();
    if (!repeated && document != reference)
        abort();
    return 0;
}

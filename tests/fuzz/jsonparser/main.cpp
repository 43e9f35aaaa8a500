#include "fuzzsupport.h"
#include "jsonparser.h"

#include <cstdlib>

#if defined(__SANITIZE_ADDRESS__)
#define POS_QT_LEAKS_IGNORED
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define POS_QT_LEAKS_IGNORED
#endif
#endif
#ifdef POS_QT_LEAKS_IGNORED
#include <sanitizer/lsan_interface.h>
#endif

namespace {

// Qt's own parser is the reference, and it loses memory on repeated keys.
QJsonDocument qtParse(const QByteArray &json, QJsonParseError *error)
{
#ifdef POS_QT_LEAKS_IGNORED
    __lsan_disable();
#endif
    const QJsonDocument document = QJsonDocument::fromJson(json, error);
#ifdef POS_QT_LEAKS_IGNORED
    __lsan_enable();
#endif
    return document;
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

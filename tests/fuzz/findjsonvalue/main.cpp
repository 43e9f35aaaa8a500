#include "fuzzsupport.h"
#include "jsonparser.h"
#include "setting.h"

// Fields: the key, then the JSON text to look it up in.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzSupport::setUp();
    const QList<QByteArray> parts = FuzzSupport::fields(FuzzSupport::bytes(data, size), 2);
    const QJsonObject object = JsonParser::parse(parts.at(1)).object();
    const QString key = QString::fromUtf8(parts.at(0));
    const QJsonValue found = Setting::findJsonValue(object, key);
    if (object.contains(key) && found != object.value(key))
        abort();
    return 0;
}

#include "fuzzsupport.h"
#include "setting.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>

// The input is settings.json: loading it either succeeds or says why, and
// the catalogue has one item for every element of its arrays.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const QString dir = [] {
        const QString path = FuzzSupport::scratchDir() + QStringLiteral("/settings");
        QDir().mkpath(path);
        Setting::useSettingDir(path);
        return path;
    }();
    QFile file(dir + QStringLiteral("/settings.json"));
    if (!file.open(QIODevice::WriteOnly))
        abort();
    file.write(FuzzSupport::bytes(data, size));
    file.close();

    Setting::settings() = QJsonObject();
    if (!Setting::loadSettings() && Setting::loadError().isEmpty())
        abort();
    const auto elements = [](const char *key) {
        return Setting::settings().value(QLatin1String(key)).toArray().size();
    };
    if (Setting::products().size() != elements("products")
        || Setting::payList().size() != elements("payList"))
        abort();
    return 0;
}

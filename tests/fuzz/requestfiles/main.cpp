#include "fuzzsupport.h"
#include "setting.h"

#include <QDir>
#include <QFile>

// Fields: request names. Each one that passes the name check is saved; the
// listing must then name every saved request exactly once, and each listed
// name must read back its own file.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const QString kind = QStringLiteral("ReqData");
    static const QString dir = [] {
        const QString path = FuzzSupport::scratchDir() + QStringLiteral("/requests");
        QDir().mkpath(path);
        Setting::useSettingDir(path);
        return path;
    }();
    QDir(dir).removeRecursively();
    QDir().mkpath(dir);

    QStringList saved;
    for (const QByteArray &field : FuzzSupport::fields(FuzzSupport::bytes(data, size), 4)) {
        const QString name = QString::fromUtf8(field);
        if (!Setting::isSafeRequestName(name) || name.size() > 100 || saved.contains(name))
            continue;
        if (Setting::saveReqData(name, name, kind))
            saved.append(name);
    }
    QStringList listed = Setting::listReqData(kind);
    listed.sort();
    saved.sort();
    if (listed != saved)
        abort();
    for (const QString &name : listed) {
        if (Setting::readReqData(name, kind) != name || !Setting::deleteReqData(name, kind))
            abort();
    }
    return 0;
}

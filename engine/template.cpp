#include "setting.h"

QString Setting::parseTemplate(const QString &text) { return text; }
QJsonValue Setting::findJsonValue(const QJsonObject &object, const QString &key) { return object.value(key); }

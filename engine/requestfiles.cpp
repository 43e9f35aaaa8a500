#include "setting.h"

QJsonObject Setting::loadRequest(const QString &) { return {}; }
QString Setting::readReqData(const QString &, const QString &) { return {}; }
bool Setting::saveReqData(const QString &, const QString &, const QString &) { return false; }
bool Setting::deleteReqData(const QString &, const QString &) { return false; }
QStringList Setting::listReqData(const QString &) { return {}; }

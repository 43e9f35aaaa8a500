#include "setting.h"

bool Setting::sendData(const QByteArray &, QByteArray &) { return false; }
bool Setting::sendJson(const QJsonObject &, QJsonObject &) { return false; }

#ifndef HISTORYEXPORT_H
#define HISTORYEXPORT_H

#include "historyentry.h"

#include <QByteArray>
#include <QString>
#include <QVector>

// How recorded exchanges leave the history: as JSON Lines for a file or the
// clipboard, and as text for reading.
namespace HistoryExport {

// One JSON object a line. Request and reply bytes that are not UTF-8 go as
// "request_base64" / "reply_base64" instead, so no byte is lost.
QByteArray jsonLines(const QVector<HistoryEntry> &entries);
// A JSON document indented; anything else as UTF-8 text.
QString readable(const QByteArray &bytes);

} // namespace HistoryExport

#endif // HISTORYEXPORT_H

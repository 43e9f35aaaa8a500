#ifndef HISTORYSUPPORT_H
#define HISTORYSUPPORT_H

#include <QByteArray>

class History;

// What the history rows share.
namespace HistorySupport {

// The raw request every recorded exchange sends.
extern const QByteArray Request;

// Runs the event loop until the history's writer has opened its store;
// false when it never did.
bool waitUntilReady(const History &history);

} // namespace HistorySupport

#endif // HISTORYSUPPORT_H

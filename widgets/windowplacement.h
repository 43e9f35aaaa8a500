#ifndef WINDOWPLACEMENT_H
#define WINDOWPLACEMENT_H

class QWidget;

// Where the register's own windows (history, session variables) first appear.
namespace WindowPlacement {

// On the first show only: centres the window over anchor and keeps it, frame
// included, inside the available area of the anchor's screen, shrinking it
// where that area is smaller. Later shows keep where the operator put it.
void placeOver(QWidget *window, const QWidget *anchor);

} // namespace WindowPlacement

#endif // WINDOWPLACEMENT_H

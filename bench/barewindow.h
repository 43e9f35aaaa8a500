#ifndef BAREWINDOW_H
#define BAREWINDOW_H

#include <QMainWindow>

// The start-up baseline: a bare main window with one text edit and one
// Chinese label, the kind of text the register draws first.
class BareWindow : public QMainWindow
{
    Q_OBJECT

public:
    explicit BareWindow(QWidget *parent = nullptr);
};

#endif // BAREWINDOW_H

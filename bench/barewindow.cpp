#include "barewindow.h"

#include <QLabel>
#include <QTextEdit>
#include <QVBoxLayout>

// The label keeps the application font, as the register's labels do, so its
// Chinese glyphs come from the same fallback font (Noto Sans CJK).
BareWindow::BareWindow(QWidget *parent)
    : QMainWindow(parent)
{
    auto *central = new QWidget;
    auto *layout = new QVBoxLayout(central);
    layout->addWidget(new QLabel(tr("订单总额：")));
    layout->addWidget(new QTextEdit);
    setCentralWidget(central);
}

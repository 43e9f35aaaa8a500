#ifndef WINDOWICON_H
#define WINDOWICON_H

#include <QIcon>
#include <QList>

// The register's window icon: packaging's SVG drawn once into PNGs at the
// sizes the window systems ask for, so that showing it needs neither the SVG
// icon engine nor any image format plugin.
class WindowIcon
{
public:
    static QList<int> sizes();
    static QIcon make();
};

#endif // WINDOWICON_H

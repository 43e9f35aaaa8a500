#ifndef EXTENSIONARROWSTYLE_H
#define EXTENSIONARROWSTYLE_H

#include <QProxyStyle>

// The platform's style, with the arrows of the menu bar's and tool bar's
// extension buttons taken from the style's built-in pictures. Its own icons
// for them are PNG files, and reading a file whose format Qt is left to guess
// loads every image format plugin first: at start-up, before the first frame,
// for buttons that show only in a window too narrow for its menus or tools.
class ExtensionArrowStyle : public QProxyStyle
{
    Q_OBJECT

public:
    QIcon standardIcon(StandardPixmap standardIcon, const QStyleOption *option = nullptr,
                       const QWidget *widget = nullptr) const override;
};

#endif // EXTENSIONARROWSTYLE_H

#include "mainwindow.h"

#include <QApplication>
#include <QIcon>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Tessark"));
    QCoreApplication::setOrganizationDomain(QStringLiteral("tessark.example"));
    QCoreApplication::setApplicationName(QStringLiteral("VUZadeREV"));
    QGuiApplication::setApplicationDisplayName(QCoreApplication::translate("main", "Lumora测试POS"));
    QGuiApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/lumora-pos.svg")));
#if QT_VERSION >= QT_VERSION_CHECK(5, 7, 0)
    // Lets the desktop match the window with its menu entry.
    QGuiApplication::setDesktopFileName(QStringLiteral("example.tessark.LumoraTestPOS"));
#endif

    MainWindow window;
    window.show();
    return app.exec();
}

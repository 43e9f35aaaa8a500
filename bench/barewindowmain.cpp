// The start-up baseline's program: the register's application attributes
// and identity, and the bare window at the register's size.
#include "barewindow.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QCoreApplication::setAttribute(Qt::AA_ForceRasterWidgets);
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Tessark"));
    QCoreApplication::setOrganizationDomain(QStringLiteral("tessark.example"));
    QCoreApplication::setApplicationName(QStringLiteral("VUZadeREV"));
    QGuiApplication::setApplicationDisplayName(
        QCoreApplication::translate("main", "Lumora测试POS"));

    BareWindow window;
    window.resize(967, 670);
    window.show();
    return app.exec();
}

#include "mainwindow.h"
#include "operatorprompt.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Tessark"));
    QCoreApplication::setOrganizationDomain(QStringLiteral("tessark.example"));
    QCoreApplication::setApplicationName(QStringLiteral("VUZadeREV"));
    QGuiApplication::setApplicationDisplayName(QCoreApplication::translate("main", "Lumora测试POS"));

    OperatorPrompt::install();
    MainWindow window;
    window.show();
    return app.exec();
}

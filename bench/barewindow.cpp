// The start-up baseline: the same application object and identity as the
// register, and a bare main window holding one text edit at the register's size.
#include <QApplication>
#include <QMainWindow>
#include <QTextEdit>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Tessark"));
    QCoreApplication::setOrganizationDomain(QStringLiteral("tessark.example"));
    QCoreApplication::setApplicationName(QStringLiteral("VUZadeREV"));
    QGuiApplication::setApplicationDisplayName(
        QCoreApplication::translate("main", "Lumora测试POS"));

    QMainWindow window;
    window.setCentralWidget(new QTextEdit);
    window.resize(967, 670);
    window.show();
    return app.exec();
}

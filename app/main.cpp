#include "extensionarrowstyle.h"
#include "mainwindow.h"
#include "operatorprompt.h"
#include "startoptions.h"
#include "systemtranslation.h"
#include "windowicon.h"

#include <QApplication>
#include <QLocale>
#include <cstdio>

namespace {

void setIdentity()
{
    QCoreApplication::setOrganizationName(QStringLiteral("Tessark"));
    QCoreApplication::setOrganizationDomain(QStringLiteral("tessark.example"));
    QCoreApplication::setApplicationName(QStringLiteral("VUZadeREV"));
    QCoreApplication::setApplicationVersion(QStringLiteral(POS_VERSION));
}

int refuse(const StartOptions &options)
{
    const QString message
        = QCoreApplication::translate("main", "lumora-pos: %1\nTry 'lumora-pos --help'.\n")
              .arg(options.error());
    std::fputs(message.toLocal8Bit().constData(), stderr);
    return 2;
}

// Help and the version need no window system, so they are answered before
// one is touched and work without a display.
[[noreturn]] void answerInTerminal(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    setIdentity();
    SystemTranslation::install(QLocale::system());
    StartOptions().answer(QCoreApplication::arguments());
}

} // namespace

int main(int argc, char *argv[])
{
    if (StartOptions::answersInTerminal(argc, argv))
        answerInTerminal(argc, argv);
    // Nothing here draws with OpenGL. Raster-only windows spare the start-up the
    // loading of the GL driver stack, about a fifth of it on X11.
    QCoreApplication::setAttribute(Qt::AA_ForceRasterWidgets);
    QApplication app(argc, argv);
    setIdentity();
    QGuiApplication::setApplicationDisplayName(
        QCoreApplication::translate("main", "Lumora测试POS"));
    QGuiApplication::setWindowIcon(WindowIcon::make());
    // Lets the desktop match the window with its menu entry.
    QGuiApplication::setDesktopFileName(QStringLiteral("example.tessark.LumoraTestPOS"));
    SystemTranslation::install(QLocale::system());

    StartOptions options;
    if (!options.parse(QCoreApplication::arguments()) || !options.resolveConfigDir())
        return refuse(options);
    options.apply();

    OperatorPrompt::install();
    QApplication::setStyle(new ExtensionArrowStyle);
    MainWindow window;
    window.show();
    return app.exec();
}

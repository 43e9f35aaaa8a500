#ifndef TESTMAIN_H
#define TESTMAIN_H

#include "operatorprompt.h"
#include "setting.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

// Lets QSignalSpy record the store's newLog signal.
Q_DECLARE_METATYPE(YBLog)

// Every test process gets a home, a configuration home and a data home of its
// own before the application exists, so the real user's stores stay untouched.
// INPUT_ variables are asked through the register's dialog, as in the register.
#define POS_TEST_MAIN(TestObject)                                                                  \
    int main(int argc, char *argv[])                                                               \
    {                                                                                              \
        QTemporaryDir home;                                                                        \
        if (!home.isValid())                                                                       \
            return 1;                                                                              \
        qputenv("HOME", QFile::encodeName(home.path()));                                           \
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.path() + QStringLiteral("/config")));    \
        qputenv("XDG_DATA_HOME", QFile::encodeName(home.path() + QStringLiteral("/data")));        \
        qunsetenv("QT_QPA_PLATFORMTHEME");                                                         \
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))                                        \
            qputenv("QT_QPA_PLATFORM", "offscreen");                                               \
        QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs);                               \
        QApplication app(argc, argv);                                                              \
        QCoreApplication::setOrganizationName(QStringLiteral("Tessark"));                          \
        QCoreApplication::setApplicationName(QStringLiteral("VUZadeREV"));                         \
        qRegisterMetaType<YBLog>("YBLog");                                                         \
        OperatorPrompt::install();                                                                 \
        TestObject test;                                                                           \
        return QTest::qExec(&test, argc, argv);                                                    \
    }

#endif // TESTMAIN_H

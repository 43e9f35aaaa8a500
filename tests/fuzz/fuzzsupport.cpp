/*
 * Gives fuzz harnesses an application whose home, configuration and data paths lie in a temporary
 * directory, and splits raw input into fields. setUp() does its work once, and scratchDir() calls
 * it first, so the directory exists before its path is handed out.
 */
#include "fuzzsupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#if defined(__SANITIZE_ADDRESS__)
#define POS_LEAK_CHECKS
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define POS_LEAK_CHECKS
#endif
#endif
#ifdef POS_LEAK_CHECKS
#include <sanitizer/lsan_interface.h>
#endif

namespace FuzzSupport {

namespace {

QTemporaryDir &home()
{
    static QTemporaryDir dir;
    return dir;
}

} // namespace

void setUp()
{
    if (QCoreApplication::instance())
        return;
    // The paths must be redirected before Qt looks them up, or settings would go to the real
    // user's directories.
    qputenv("HOME", QFile::encodeName(home().path()));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home().filePath(QStringLiteral("config"))));
    qputenv("XDG_DATA_HOME", QFile::encodeName(home().filePath(QStringLiteral("data"))));
    // QCoreApplication keeps references to argc and argv, so they must live as long as it does.
    static int argc = 1;
    static char name[] = "fuzz";
    static char *argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("LumoraFuzz"));
    QCoreApplication::setApplicationName(QStringLiteral("harness"));
    QDir(home().path()).mkpath(QStringLiteral("scratch"));
}

QString scratchDir()
{
    setUp();
    return home().filePath(QStringLiteral("scratch"));
}

QByteArray bytes(const uint8_t *data, size_t size)
{
    // The result points into data, which must outlive it and stay unchanged.
    return QByteArray::fromRawData(reinterpret_cast<const char *>(data), int(size));
}

QList<QByteArray> fields(const QByteArray &input, int count)
{
    QList<QByteArray> parts;
    int from = 0;
    // Stops one short of count, so the last field keeps any further NUL bytes: a, NUL, b, NUL, c
    // with count 2 gives a and then b, NUL, c.
    while (parts.size() < count - 1) {
        const int end = input.indexOf('\0', from);
        if (end < 0)
            break;
        parts.append(input.mid(from, end - from));
        from = end + 1;
    }
    parts.append(input.mid(from));
    while (parts.size() < count)
        parts.append(QByteArray());
    return parts;
}

LeaksIgnored::LeaksIgnored()
{
#ifdef POS_LEAK_CHECKS
    __lsan_disable();
#endif
}

LeaksIgnored::~LeaksIgnored()
{
#ifdef POS_LEAK_CHECKS
    __lsan_enable();
#endif
}

} // namespace FuzzSupport

/*
 * Chooses the configuration directory for a start with none recorded, and makes the per-user copy
 * of the installed example when it is needed. settingDir decides by looking for settings.json, and
 * copyExample fills a staging directory through copyFiles before renaming it.
 */
#include "firststart.h"

#include "filesaver.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace {

bool hasSettings(const QString &dir)
{
    return QFileInfo(QDir(dir).filePath(QStringLiteral("settings.json"))).isFile();
}

bool copyFiles(const QDir &source, const QDir &target)
{
    // Takes hidden files too, but not subdirectories. The first failure ends the copy, and files
    // already written stay in target for the caller to clear away.
    const QStringList names = source.entryList(QDir::Files | QDir::Hidden);
    for (const QString &name : names) {
        QFile file(source.filePath(name));
        if (!file.open(QIODevice::ReadOnly))
            return false;
        QString error;
        if (FileSaver::save(target.filePath(name), file.readAll(), &error)
            != FileSaver::Failure::None) {
            qDebug() << "Copy of the example failed:" << name << error;
            return false;
        }
    }
    return true;
}

} // namespace

QString FirstStart::settingDir(const QString &appDir, bool *remember)
{
    *remember = false;
    const QString example = installedExample(appDir);
    if (hasSettings(appDir) || !hasSettings(example))
        return appDir;
    const QString copy = userCopy();
    // An existing copy is taken as it is, without a look inside, so the user's changes survive;
    // this relies on copyExample never leaving a partial one.
    if (!QFileInfo::exists(copy) && !copyExample(example, copy))
        return example;
    *remember = true;
    return copy;
}

QString FirstStart::installedExample(const QString &appDir)
{
    // cleanPath folds any ".." steps away, so the result reads as a plain path.
    return QDir::cleanPath(QDir(appDir).filePath(QStringLiteral(POS_INSTALLED_EXAMPLE)));
}

QString FirstStart::userCopy()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)
        + QStringLiteral("/examples/demo");
}

bool FirstStart::copyExample(const QString &source, const QString &target)
{
    // Built beside the target and renamed into place, so a disk that fills
    // half-way leaves no partial copy that a later start would take as whole.
    const QFileInfo targetInfo(target);
    if (!QDir().mkpath(targetInfo.absolutePath()))
        return false;
    // For a target ending in examples/demo this makes examples/.demo- with a random ending. Being
    // in the same parent directory keeps the rename within one file system.
    QTemporaryDir staging(targetInfo.absolutePath() + QStringLiteral("/.") + targetInfo.fileName()
                          + QStringLiteral("-XXXXXX"));
    // From here on, an early return removes the staging directory with its files through the
    // destructor of QTemporaryDir.
    if (!staging.isValid() || !copyFiles(QDir(source), QDir(staging.path())))
        return false;
    if (!QDir().rename(staging.path(), target))
        return false;
    // The directory now lives under its new name, so there is nothing left to remove at the old
    // path.
    staging.setAutoRemove(false);
    return true;
}

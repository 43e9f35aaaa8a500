/*
 * Reads and writes whole files and walks whole trees, hidden entries included; snapshot() and
 * copy() both read through contentOf(), and copy() writes with writeFile().
 */
#include "filetree.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

QByteArray FileTree::contentOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool FileTree::writeFile(const QString &path, const QByteArray &content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    // Opening cuts an existing file to nothing, and a short write counts as failure.
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

QMap<QString, QByteArray> FileTree::snapshot(const QString &root)
{
    QMap<QString, QByteArray> files;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        files.insert(QDir(root).relativeFilePath(path),
                     it.fileInfo().isFile() ? contentOf(path) : QByteArray("<dir>"));
    }
    return files;
}

bool FileTree::copy(const QString &from, const QString &to)
{
    QDirIterator it(from, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString target = QDir(to).filePath(QDir(from).relativeFilePath(path));
        // mkpath() succeeds for a directory that is already there. The first failure ends the copy
        // and leaves what was copied so far in place.
        if (it.fileInfo().isDir() ? !QDir().mkpath(target) : !writeFile(target, contentOf(path)))
            return false;
    }
    return true;
}

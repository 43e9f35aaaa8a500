#ifndef FILETREE_H
#define FILETREE_H

#include <QByteArray>
#include <QMap>
#include <QString>

// Files as a test reads and lays them out, whole.
class FileTree
{
public:
    // Empty when the file cannot be read.
    static QByteArray contentOf(const QString &path);
    // Creates the file's directory first.
    static bool writeFile(const QString &path, const QByteArray &content);
    // Everything below root by its path relative to root: a file's content,
    // "<dir>" for a directory. Two equal snapshots hold the same tree.
    static QMap<QString, QByteArray> snapshot(const QString &root);
    // Copies everything below from to the same place below to.
    static bool copy(const QString &from, const QString &to);
};

#endif // FILETREE_H

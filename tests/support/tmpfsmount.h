#ifndef TMPFSMOUNT_H
#define TMPFSMOUNT_H

#include <QString>

// A tmpfs over a directory for as long as it lives, for tests of a full or a
// read-only file system where permissions would not stop root. Only root may
// mount one, and only where the kernel lets the test do it.
class TmpfsMount
{
public:
    // size as mount takes it: "64k", "4m".
    TmpfsMount(const QString &dir, const QString &size);
    ~TmpfsMount();
    TmpfsMount(const TmpfsMount &) = delete;
    TmpfsMount &operator=(const TmpfsMount &) = delete;

    static bool runsAsRoot();

    bool isMounted() const { return m_mounted; }
    // What mount said when it failed.
    QString error() const { return m_error; }
    bool makeReadOnly();
    // Takes every block that is left with a file named "filler"; true once
    // the file system refused more.
    bool fill() const;

private:
    QString m_dir;
    bool m_mounted = false;
    QString m_error;
};

#endif // TMPFSMOUNT_H

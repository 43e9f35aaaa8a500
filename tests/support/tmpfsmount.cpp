/*
 * Mounts a tmpfs by running the system's mount command, and unmounts it when the object goes. The
 * constructor records the outcome in m_mounted, which the destructor and makeReadOnly() check, so
 * a failed mount is neither remounted nor unmounted.
 */
#include "tmpfsmount.h"

#include <QDir>
#include <QFile>
#include <QProcess>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace {

bool mount(const QStringList &arguments, QString *error = nullptr)
{
    QProcess process;
    process.start(QStringLiteral("mount"), arguments);
    const bool done = process.waitForFinished() && process.exitStatus() == QProcess::NormalExit
        && process.exitCode() == 0;
    if (error)
        *error = QString::fromLocal8Bit(process.readAllStandardError()).trimmed();
    return done;
}

} // namespace

TmpfsMount::TmpfsMount(const QString &dir, const QString &size)
    : m_dir(dir)
{
    if (!runsAsRoot()) {
        m_error = QStringLiteral("only root may mount a tmpfs");
        return;
    }
    m_mounted = mount({QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                       QStringLiteral("size=") + size, QStringLiteral("tmpfs"), dir},
                      &m_error);
}

TmpfsMount::~TmpfsMount()
{
    // Lazily, so that a file a test left open does not keep it mounted.
    if (m_mounted)
        QProcess::execute(QStringLiteral("umount"), {QStringLiteral("-l"), m_dir});
}

bool TmpfsMount::runsAsRoot()
{
#ifdef Q_OS_UNIX
    return geteuid() == 0;
#else
    return false;
#endif
}

bool TmpfsMount::makeReadOnly()
{
    // Called without an error pointer, so m_error keeps what the constructor put there.
    return m_mounted && mount({QStringLiteral("-o"), QStringLiteral("remount,ro"), m_dir});
}

bool TmpfsMount::fill() const
{
    QFile filler(QDir(m_dir).filePath(QStringLiteral("filler")));
    if (!filler.open(QIODevice::WriteOnly))
        return false;
    const QByteArray block(4096, 'f');
    // Each block is flushed at once: QFile buffers writes, so a full file system may first show in
    // flush() and not in write().
    while (filler.write(block) == block.size() && filler.flush()) { }
    return filler.error() != QFileDevice::NoError;
}

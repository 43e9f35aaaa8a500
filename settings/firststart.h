#ifndef FIRSTSTART_H
#define FIRSTSTART_H

#include <QString>

// Where a register with no recorded configuration directory starts. A build
// tree keeps its example next to the executable; an installed register finds
// its example read-only under share/ and works on a per-user copy of it.
namespace FirstStart {

// The directory for a start with nothing recorded: appDir when it holds
// settings.json or when no example is installed beside it; otherwise the
// per-user copy, made on first use, which remember says to record. When the
// copy cannot be made, the installed example itself, not to be recorded, so
// that a later start retries.
QString settingDir(const QString &appDir, bool *remember);

// The installed example, found relative to the executable's directory.
QString installedExample(const QString &appDir);

// The per-user copy: examples/demo in the application's data location.
QString userCopy();

// Copies the files of source into target, which must not exist yet; the copy
// appears whole or not at all.
bool copyExample(const QString &source, const QString &target);

} // namespace FirstStart

#endif // FIRSTSTART_H

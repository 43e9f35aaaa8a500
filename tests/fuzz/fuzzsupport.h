#ifndef FUZZSUPPORT_H
#define FUZZSUPPORT_H

#include <QByteArray>
#include <QList>
#include <QString>
#include <cstddef>
#include <cstdint>

// What every harness shares: a core application with a home and a
// configuration directory of its own (the real user's are never touched),
// and a way to cut one input into several fields.
namespace FuzzSupport {

// Idempotent; the first call creates the application and the directories.
void setUp();

// A temporary directory that lives as long as the process.
QString scratchDir();

// The input as a byte array that does not copy it.
QByteArray bytes(const uint8_t *data, size_t size);

// The input cut at NUL bytes into at most count fields; missing ones are empty.
QList<QByteArray> fields(const QByteArray &input, int count);

// While one lives, the leak checker ignores what is allocated: for the
// references that Qt itself makes lose memory (its JSON parser on repeated
// keys, the stack a regular expression keeps for its thread).
class LeaksIgnored
{
public:
    LeaksIgnored();
    ~LeaksIgnored();
    LeaksIgnored(const LeaksIgnored &) = delete;
    LeaksIgnored &operator=(const LeaksIgnored &) = delete;
};

} // namespace FuzzSupport

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);

#endif // FUZZSUPPORT_H

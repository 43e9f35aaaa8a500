#ifndef DIALOGGUARD_H
#define DIALOGGUARD_H

#include "modalscript.h"

#include <QString>
#include <memory>

// A "none expected" modal script held from a test's init() to its
// cleanup(), so that a dialog nobody scripted fails the test within a second
// or two instead of hanging it until ctest gives up. Steps that expect a
// dialog script it with a script of their own, which acts first.
class DialogGuard
{
public:
    void arm();
    // The dialogs that opened unscripted since arm(), joined; empty when none did.
    QString disarm();

private:
    std::unique_ptr<ModalScript> m_script;
};

#endif // DIALOGGUARD_H

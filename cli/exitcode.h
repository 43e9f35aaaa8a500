#ifndef EXITCODE_H
#define EXITCODE_H

// What lumora-pos-cli tells its caller.
namespace ExitCode {

enum : int {
    Passed = 0, // every reply passed
    ReplyFailed = 1, // a reply failed its status or an expectation
    Broken = 2, // a template, transport or parse failure
    Usage = 64, // the command line was wrong
    Interrupted = 130, // Ctrl+C
};

} // namespace ExitCode

#endif // EXITCODE_H

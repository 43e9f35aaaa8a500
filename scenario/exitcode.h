#ifndef EXITCODE_H
#define EXITCODE_H

// What lumora-pos-cli tells its caller.
namespace ExitCode {

enum : int {
    Passed = 0, // every reply passed
    ReplyFailed = 1, // a reply failed its status or an expectation, or a threshold failed
    Broken = 2, // a template, transport or parse failure
    Usage = 64, // the command line was wrong
    Interrupted = 130, // Ctrl+C (SIGINT)
    Terminated = 143, // SIGTERM: timeout, a cancelled CI job, a deleted pod
};

} // namespace ExitCode

#endif // EXITCODE_H

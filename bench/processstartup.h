#ifndef PROCESSSTARTUP_H
#define PROCESSSTARTUP_H

#include <string>

// Whole-process start-up of the register against the bare window on one
// platform: each pair starts both programs in turn, from process start to
// the first idle pass after the first paint.
struct ProcessStartup
{
    std::string platform;
    int pairs = 0;
    double registerSeconds = -1;
    double bareSeconds = -1;
    double medianRatio = -1;
    std::string error;
};

ProcessStartup measureProcessStartup(const std::string &platform, int pairs);

#endif // PROCESSSTARTUP_H

#pragma once

// The CPU time a process has used, all its threads together (ended ones too), to the
// nanosecond; negative when it cannot be read.

#include <ctime>
#include <sys/types.h>

inline double processCpuSeconds(pid_t pid) {
    clockid_t clock;
    timespec used{};
    if (clock_getcpuclockid(pid, &clock) != 0 || clock_gettime(clock, &used) != 0)
        return -1;
    return double(used.tv_sec) + double(used.tv_nsec) / 1e9;
}

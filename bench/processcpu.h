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

#include <QDir>
#include <QFile>
#include <QMap>
#include <QString>

// The CPU seconds each thread of a live process has used, by thread name ("main" for the
// process's first thread), to the nanosecond; threads that have ended are not counted.
inline QMap<QString, double> threadCpuSeconds(pid_t pid) {
    QMap<QString, double> used;
    const QString tasks = QStringLiteral("/proc/%1/task").arg(pid);
    for (const QString& tid : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks + '/' + tid + QStringLiteral("/comm"));
        QFile sched(tasks + '/' + tid + QStringLiteral("/schedstat"));
        if (!comm.open(QIODevice::ReadOnly) || !sched.open(QIODevice::ReadOnly))
            continue;
        const QString name = tid.toInt() == pid ? QStringLiteral("main")
                                                : QString::fromUtf8(comm.readAll().trimmed());
        used[name] += sched.readAll().split(' ').value(0).toDouble() / 1e9;
    }
    return used;
}

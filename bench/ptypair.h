#pragma once

// PtyPair: a pseudo-terminal pair for a line that another process reads: the master is the far
// end, the slave the port by its name. Both descriptors close with it.

#include <QString>

#include <cstdio>
#include <pty.h>
#include <unistd.h>

struct PtyPair {
    int master = -1, slave = -1;
    QString name;

    PtyPair() {
        char path[256] = {};
        if (openpty(&master, &slave, path, nullptr, nullptr) != 0)
            std::perror("openpty");
        name = QString::fromLocal8Bit(path);
    }
    ~PtyPair() {
        if (master >= 0)
            ::close(master);
        if (slave >= 0)
            ::close(slave);
    }
    PtyPair(const PtyPair&) = delete;
    PtyPair& operator=(const PtyPair&) = delete;
    bool isOpen() const { return master >= 0; }
};

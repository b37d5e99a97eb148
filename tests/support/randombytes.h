#pragma once

// Random received data for tests: `n` characters of codes 0 to 255, one per byte.

#include <QString>

#include <random>

inline QString randomBytes(qsizetype n, std::mt19937& rng) {
    QString bytes(n, Qt::Uninitialized);
    std::uniform_int_distribution<int> byte(0, 255);
    for (QChar& c : bytes)
        c = QChar(byte(rng));
    return bytes;
}

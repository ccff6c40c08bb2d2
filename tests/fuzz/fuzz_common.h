#pragma once

// What every fuzz target shares: a Qt core application for the code that expects one, and the
// log kept quiet (the readers log what they reject, which would drown the fuzzer's own output).

#include <core/utils/log.h>

#include <QCoreApplication>

#include <cstddef>
#include <cstdint>
#include <memory>

namespace nimbrel::fuzz {

inline void setUp()
{
    static int argc = 1;
    static char name[] = "nimbrel-fuzz";
    static char *argv[] = {name, nullptr};
    static const auto app = std::make_unique<QCoreApplication>(argc, argv);
    static const auto quiet = std::make_unique<ScopedLogSink>([](const QString &) {});
}

inline QByteArrayView bytesOf(const uint8_t *data, size_t size)
{
    return QByteArrayView(reinterpret_cast<const char *>(data), qsizetype(size));
}

} // namespace nimbrel::fuzz

// Arbitrary bytes as one motion-data file: the reader ends with data or a reason, and the
// equipment information it keeps survives its byte form.
#include "sdcard/mdreader.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // The process id keeps fuzzers running side by side out of each other's file; within one
    // process the same file is overwritten for each input.
    static const QString path = QDir::temp().filePath(QStringLiteral("sdcard_file-%1.bin").arg(::getpid()));
    {
        // The inner scope closes the file, and so flushes it, before the reader opens it.
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        f.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size));
    }
    zucore::solver::MDReader reader;
    if (!reader.Open(path))
        return 0;
    // The first call loads the motion data, which is part of the file and so cannot be longer than
    // the input.
    const int n = reader.dataSize();
    if (n < 0 || static_cast<std::size_t>(n) > size)
        std::abort();
    if (const zucore::solver::MDExKovaEquipInfo* info = reader.equipInfo()) {
        QByteArray bytes(static_cast<int>(info->size()), '\0');
        auto* out = reinterpret_cast<std::uint8_t*>(bytes.data());
        if (info->toBytes(out, info->size(), 0) != static_cast<int>(info->size()))
            std::abort();
        zucore::solver::MDExKovaEquipInfo copy;
        if (!copy.fromBytes(out, info->size()) || copy.size() != info->size())
            std::abort();
        // Encodes the decoded copy a second time: comparing both byte forms shows a field lost on
        // the way, which equal sizes alone would not.
        QByteArray again(static_cast<int>(copy.size()), '\0');
        copy.toBytes(reinterpret_cast<std::uint8_t*>(again.data()), copy.size(), 0);
        if (again != bytes)
            std::abort();
    }
    return 0;
}

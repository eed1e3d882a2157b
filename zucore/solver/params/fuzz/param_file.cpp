#include "zucore/solver/params/actorparamfile.h"

#include <QDir>
#include <QFile>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <unistd.h>

namespace {

QString scratchFile()
{
    static const QString path = QDir::tempPath() + QStringLiteral("/param_file_fuzz_%1.xml").arg(::getpid());
    return path;
}

void writeInput(const QByteArray& bytes)
{
    QFile f(scratchFile());
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(bytes);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace zucore::solver;
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<int>(size));
    (void)paramfile::convertOlder(bytes);
    const QString path = scratchFile();
    std::map<QString, QString> values;
    writeInput(bytes);
    paramfile::load(path, 1, true, values);
    writeInput(bytes);
    values[QStringLiteral("Pitch")] = QStringLiteral("1.5");
    if (paramfile::store(path, 1, true, values)) {
        std::map<QString, QString> back;
        paramfile::load(path, 1, true, back);
    }
    QFile::remove(path);
    QFile::remove(path + QStringLiteral(".bak"));
    return 0;
}

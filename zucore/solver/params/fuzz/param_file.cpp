// The parameter-file reader and converter fed with arbitrary bytes, as a file of the
// target's own temporary folder (its backup lands there too).
#include "zucore/solver/params/actorparamfile.h"

#include <QFile>
#include <QString>
#include <cstddef>
#include <cstdint>

#include "fuzz/scratchdir.h"

namespace {

QString scratchFile()
{
    // Built on the first call and kept, so each input reuses the same path.
    static const QString path = QString::fromStdString(fuzzscratch::file("param.xml"));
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
    // Without a scratch folder the input is skipped before any file is touched.
    if (fuzzscratch::folder().empty())
        return 0;
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<int>(size));
    (void)paramfile::convertOlder(bytes);
    const QString path = scratchFile();
    std::map<QString, QString> values;
    writeInput(bytes);
    paramfile::load(path, 1, true, values);
    // Puts the raw input back, so store starts from the original bytes whatever load did to the
    // file.
    writeInput(bytes);
    // The map still holds what load found, so store gets those values plus this one.
    values[QStringLiteral("Pitch")] = QStringLiteral("1.5");
    if (paramfile::store(path, 1, true, values)) {
        std::map<QString, QString> back;
        paramfile::load(path, 1, true, back);
    }
    // Both files go, so the next input does not meet this one's leftovers.
    QFile::remove(path);
    QFile::remove(path + QStringLiteral(".bak"));
    return 0;
}

// Arbitrary bytes as the five files of one recording: the reader's per-file step, then a
// conversion with the solver stand-in. It ends with a file or a reason, and after a failure
// the save folder stays empty.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <thread>

#include "harvester/bodydimension.h"
#include "harvester/rawfileoperator.h"
#include "sdcard/sdreader.h"
#include "tests/zucore/solver/solver_services.h"
#include "zucore/comm/clock.h"
#include "zucore/solver/actorsmanager.h"
#include "zucore/solver/actorsolver.h"

namespace {

// Time that moves only when someone sleeps: the operator's wait for a pose reaches its time limit
// in 2 ms steps without any real waiting.
class VirtualClock : public zucore::comm::internal::Clock
{
public:
    int64_t nowMs() const override { return now_.load(); }
    void sleepMs(int64_t ms) const override { now_ += ms; }

private:
    // Mutable because sleepMs is const in the interface and still has to move the time.
    mutable std::atomic<int64_t> now_{0};
};

struct World {
    QTemporaryDir data;
    QTemporaryDir card;
    QTemporaryDir save;
    SDReader reader;
    RawFileOperator* op = nullptr;
    VirtualClock clock;
    BodyDimension profile;
    World()
    {
        // QCoreApplication keeps a reference to argc and the argv pointer, so both must live as
        // long as it does.
        static int argc = 1;
        static char name[] = "fuzz_harvester_convert";
        static char* argv[] = {name, nullptr};
        new QCoreApplication(argc, argv);
        solvertest::SolverServices::startUp(QFile::encodeName(data.path()).toStdString());
        zucore::solver::ActorSolver::instance().initialize();
        zucore::solver::ActorsManager::instance().initialize();
        // Made after the solver is initialized, since its constructor registers it there as a
        // calibration delegate.
        op = new RawFileOperator(&reader);
        op->setClock(&clock);
    }
};

World& world()
{
    // Built once, on the first input that is long enough, and never deleted, so inputs share the
    // solver, the reader and the folders. Whatever one input leaves behind must be cleared by
    // hand.
    static World* w = new World;
    return *w;
}

void write(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(bytes);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 10 || size > 64 * 1024)
        return 0;
    World& w = world();
    // Five lengths (16 bits each), then the parts; the capture file takes the rest.
    const char* names[5] = {"T-POSE.bin", "A-POSE.bin", "S-POSE.bin", "SteadyPose.bin", "CaptureData.bin"};
    const QDir folder(w.card.filePath(QStringLiteral("Take")));
    QDir().mkpath(folder.path());
    size_t at = 10;
    QStringList paths;
    for (int i = 0; i < 5; ++i) {
        // Low byte first: 0x2C 0x01 is 300. A length past the end is cut to what is left: with
        // size 400 and lengths 300 and 200, the parts get 300 and 90 bytes and the later ones
        // none.
        size_t n = size_t(data[2 * i]) | size_t(data[2 * i + 1]) << 8;
        if (i == 4 || at + n > size)
            n = size - at;
        QByteArray header(28, '\0');
        header[0] = 8;
        header[24] = i == 4 ? 2 : 0;  // the capture file carries the equipment section
        const QString path = folder.filePath(QString::fromLatin1(names[i]));
        write(path, header + QByteArray(reinterpret_cast<const char*>(data + at), static_cast<int>(n)));
        paths << path;
        at += n;
    }
    // Drops the recordings of the previous input before the same paths are read again.
    w.reader.onFreeData();
    if (!w.reader.onBeginReadBinFile(paths))
        return 0;
    zucore::solver::ActorsManager& list = zucore::solver::ActorsManager::instance();
    // Actors of earlier inputs go first; the conversion works on the current actor, which
    // createActor is to supply.
    while (list.actorCount() > 0)
        list.removeActor(list.actorAt(list.actorCount() - 1), false);
    w.op->createActor(QStringLiteral("actor"));
    w.op->placeSensors(w.reader.sensorIds(QStringLiteral("Take")));
    bool failed = false, ended = false;
    // The lambdas refer to locals while the operator outlives this call; the connections end with
    // context.
    QObject context;
    QObject::connect(w.op, &RawFileOperator::sig_ImportFailed, &context, [&](const QString&) { failed = true; });
    QObject::connect(w.op, &RawFileOperator::sig_Importend, &context, [&] { ended = true; });
    // Called directly, so the conversion has finished on return. Nothing is connected to
    // sig_PosesRefused, so refused poses end as a failure instead of waiting for an answer.
    w.op->onStartImportFile(w.save.path(), QStringLiteral("Take"), QStringLiteral("Take"), &w.profile, 2);
    const QStringList left = QDir(w.save.path()).entryList(QDir::Files | QDir::Hidden);
    // Hidden files count too, because a rescued recording is saved under a name that starts with a
    // dot.
    if (!ended || (failed && !left.isEmpty()) || (!failed && left.size() != 1))
        std::abort();
    for (const QString& f : left)
        QFile::remove(QDir(w.save.path()).filePath(f));
    return 0;
}

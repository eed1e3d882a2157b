#pragma once
// The solver and actor services with the user's data folder under a temporary root; every
// test starts from an empty actor list and empty parameter and calibration folders.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QTemporaryDir>
#include <string>

#include "external/kvlib/include/kvlib_test.h"
#include "platform/folders/standardfolders.h"
#include "tests/support/filesizelimit/filesizelimit.h"
#include "tests/zucore/solver/solver_services.h"
#include "tests/zucore/solver/solver_test_util.h"
#include "zucore/solver/actorsmanager.h"
#include "zucore/solver/actorsolver.h"
#include "zucore/solver/coresolver.h"

namespace paramstest {

using namespace zucore::solver;

// A device actor as a device facade makes it: family and hub name are virtual.
class SetupActor : public Actor {
public:
    SetupActor(int family, std::string hub) : Actor(DeviceKind), family_(family), hub_(std::move(hub)) {}
    int sensorType() const override { return family_; }
    std::string hubName() const override { return hub_; }

private:
    int family_;
    std::string hub_;
};

inline QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline bool writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

using testsupport::FileSizeLimit;

class ParamsTest : public ::testing::Test {
public:
    static void SetUpTestSuite() {
        static bool started = false;
        if (started) return;
        started = true;
        solvertest::ensureApp();
        QCoreApplication::setOrganizationName("Tavrel");
        QCoreApplication::setApplicationName("Vexo");
        static QTemporaryDir root;
        root_ = &root;
        platform::setStandardFolder(1, root.path() + "/user");
        solvertest::SolverServices::startUp((root.path() + "/solver").toStdString());
        ActorSolver::instance().initialize();
        ActorsManager::instance().initialize();
    }

protected:
    void SetUp() override {
        emptyList();
        // Device actors take pushes in live mode, which a device facade sets as it starts;
        // a recording opened by an earlier test leaves the library replaying.
        CoreSolver::instance().setRunningMode(CoreSolver::ModeLive, true);
        for (const char* f : {"DevParams", "Calibration"}) QDir(appFolder() + "/" + f).removeRecursively();
    }
    void TearDown() override { emptyList(); }
    static void emptyList() {
        ActorsManager& list = ActorsManager::instance();
        while (list.actorCount() > 0) list.removeActor(list.actorAt(list.actorCount() - 1), false);
    }
    static QString appFolder() { return root_->path() + "/user/Tavrel/Vexo"; }
    static QString devParams(const QString& name) { return appFolder() + "/DevParams/" + name; }
    static QString calibration(const QString& name) { return appFolder() + "/Calibration/" + name; }
    static QString scratch() { return root_->path(); }

    // Adds a device actor of the family on the hub in the combination mode.
    Actor* add(int family, const std::string& hub, int mode) {
        auto* a = new SetupActor(family, hub);
        ActorSolver::instance().setSensorCombinationMode(mode, a);
        return ActorsManager::instance().addActor(a, true);
    }

    static QTemporaryDir* root_;
};
inline QTemporaryDir* ParamsTest::root_ = nullptr;

}  // namespace paramstest

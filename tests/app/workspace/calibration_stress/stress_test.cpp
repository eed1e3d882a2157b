// Run dialogs built, cancelled and destroyed while a solver thread reports progress at
// 1 kHz for their actors and actors leave: no report reaches a destroyed dialog (the
// sanitizers watch every call) and none is lost for a living one.
#include <gtest/gtest.h>

#include <QProgressBar>
#include <QPushButton>

#include <atomic>
#include <mutex>
#include <thread>

#include "app/workspace/calibration/calibratingdlg.h"
#include "tests/app/workspace/calibration/scriptedservices.h"

using namespace calibtest;
using Phase = CalibratingDlg::Phase;

namespace {

TEST(CalibrationStress, ProgressFromASolverThreadWhileDialogsComeAndGo)
{
    ensureApp();
    ScriptedServices s;
    s.progressScript = [](int, zucore::solver::Actor*) { return std::vector<double>{}; };

    std::mutex actorsMutex;
    std::vector<zucore::solver::Actor*> current;
    std::atomic<bool> stop{false};
    std::atomic<uint64_t> reports{0};
    std::thread solver([&] {
        uint64_t n = 0;
        while (!stop.load()) {
            std::vector<zucore::solver::Actor*> actors;
            {
                std::lock_guard<std::mutex> lk(actorsMutex);
                actors = current;
            }
            for (auto* a : actors) {
                zucore::solver::ActorSolver::instance().onCalibrationProgress(a, double(n % 90) / 100.0);
                ++reports;
            }
            ++n;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });

    int progressSeen = 0;
    for (int round = 0; round < 200; ++round) {
        SCOPED_TRACE(round);
        QList<zucore::solver::Actor*> actors;
        for (int i = 0; i < 4; ++i) {
            ScriptedServices::ActorSpec spec;
            spec.name = QStringLiteral("R%1A%2").arg(round).arg(i);
            spec.sensorType = 0;
            actors << s.addActor(spec);
        }
        {
            std::lock_guard<std::mutex> lk(actorsMutex);
            current.assign(actors.begin(), actors.end());
        }
        auto dlg = std::make_unique<CalibratingDlg>(s);
        Script script;
        const uint64_t before = reports.load();
        auto* bar = dlg->findChild<QProgressBar*>("calibrationProgress");
        // Actors leave once the bar has shown the reports that reached the dialog.
        script.when(
            [&] { return dlg->phase() == Phase::Calibrating && reports.load() > before + 8 && bar->value() > 0; },
            [&] {
                ++progressSeen;
                s.removeActor(actors[0]);
                if (round % 3 == 0) {
                    dlg->findChild<QPushButton*>("cancel")->click();
                } else if (round % 3 == 1) {
                    for (int i = 1; i < 4; ++i)
                        s.removeActor(actors[i]);
                } else {
                    dlg->reject();
                }
            });
        dlg->execForPoses(actors, {TPose, APose, SPose});
        EXPECT_TRUE(script.done());
        EXPECT_EQ(dlg->phase(), Phase::Finished);
        dlg.reset();  // reports keep coming for these actors
    }
    stop = true;
    solver.join();
    EXPECT_EQ(progressSeen, 200) << "every dialog showed the progress of its actors";
    EXPECT_TRUE(s.calls.filter("save").isEmpty());
}

}  // namespace

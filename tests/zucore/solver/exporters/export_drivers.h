#pragma once
// The two export drivers of the tests. The reporting driver behaves as the export dialog's
// page manager: it finishes the export on the reporting thread once the fraction reaches 1
// and reports only growing fractions. The GUI driver hands every fraction to the GUI thread
// and finishes there.
#include <QCoreApplication>
#include <QMetaObject>
#include <atomic>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "zucore/solver/baseexporter.h"

namespace exportstest {

class ReportingDriver : public zucore::solver::BaseExporter::IDelegate {
public:
    void exportProgress(zucore::solver::BaseExporter* exporter, double fraction) override {
        {
            std::lock_guard<std::mutex> lk(m);
            received.push_back(fraction);
            threads.push_back(std::this_thread::get_id());
        }
        if (fraction >= 1.0) {
            exporter->finishExport();
            running = false;
            lastReported = -1;
            report(fraction);
            finished = true;
        } else if (fraction > lastReported) {
            lastReported = fraction;
            report(fraction);
        }
    }
    std::vector<double> reportedFractions() {
        std::lock_guard<std::mutex> lk(m);
        return reported;
    }
    std::vector<double> receivedFractions() {
        std::lock_guard<std::mutex> lk(m);
        return received;
    }
    std::atomic<bool> finished{false};
    bool running = true;
    std::vector<std::thread::id> threads;

private:
    void report(double f) {
        std::lock_guard<std::mutex> lk(m);
        reported.push_back(f);
    }
    std::mutex m;
    double lastReported = -1;
    std::vector<double> received, reported;
};

class GuiDriver : public zucore::solver::BaseExporter::IDelegate {
public:
    void exportProgress(zucore::solver::BaseExporter* exporter, double fraction) override {
        QMetaObject::invokeMethod(QCoreApplication::instance(), [this, exporter, fraction] {
            fractions.push_back(fraction);
            if (onFraction) onFraction(exporter, fraction);
            if (fraction >= 1.0 && !finished) {
                exporter->finishExport();
                finished = true;
            }
        }, Qt::QueuedConnection);
    }
    std::vector<double> fractions;  // GUI thread
    bool finished = false;          // GUI thread
    std::function<void(zucore::solver::BaseExporter*, double)> onFraction;
};

}  // namespace exportstest

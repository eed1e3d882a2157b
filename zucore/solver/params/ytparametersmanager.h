#pragma once
// Keeps each device set-up's calibration on disk, so an actor that is set up again starts
// calibrated: saved after a calibration, loaded (or the combination's built-in default)
// when an actor is added. GUI thread only.
#include <QObject>
#include <QString>
#include <QStringList>
#include <vector>

#include "zucore/solver/actorrecords.h"
#include "zucore/solver/actorsmanager.h"

namespace zucore::solver {

class YTParametersManager : public QObject, public ActorsManagerBase::IDelegate {
public:
    // Registers with the actor list; removed again when destroyed.
    explicit YTParametersManager(QObject* parent = nullptr);
    ~YTParametersManager() override;

    // Writes the actor's calibration record from the solver to its file (replaced only when
    // the whole file was written). False when nothing was written.
    bool saveCalibrationData(Actor* actor);
    // The actor's complete file, else the default of its combination mode.
    bool loadCalibrationData(Actor* actor, CalibrationData& out);

    // Resource path of the default of a combination mode; "" for none.
    static QString defaultCalibrationResource(int mode);

    void actorAdded(Actor* actor, ActorsManagerBase* list) override;
};

// An empty holder kept beside the parameters manager.
class BoneSizeManager {
public:
    BoneSizeManager() = default;
    virtual ~BoneSizeManager() = default;

private:
    std::vector<int> sizes_;
    QStringList names_;
};

}  // namespace zucore::solver

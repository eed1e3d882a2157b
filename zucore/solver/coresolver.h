#pragma once
// The process-wide service for what the solver library keeps for all avatars: its start
// and end, version, running mode, options, the render road's player factory and the two
// built-in joint sensor maps; and the program's knowledge of sensor combinations.
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "zucore/solver/binding/coresolverbase.h"
#include "zucore/solver/joinsensormap.h"

namespace zucore::solver {

class AbstractRenderProviderEx;
namespace internal {
class MotreelFactor;
}

class CoreSolver : public CoreSolverBase {
public:
    class IDelegate {
    public:
        virtual ~IDelegate() = default;
        virtual void runningModeChanging(int newMode, int oldMode) { (void)newMode, (void)oldMode; }
        virtual void runningModeChanged(int newMode, int oldMode) { (void)newMode, (void)oldMode; }
        virtual void rawFileLoadingProgress(int current, int total) { (void)current, (void)total; }
    };

    // Running modes.
    enum { ModeNone = 0, ModeLive = 1, ModeRaw = 2 };
    // Sensor combination modes.
    enum { LeftArm = 0, UpperBody = 1, FullBody = 2, LowerBody = 3, RightArm = 4, NoCombination = 5 };

    // The one solver; the first call initialises the library.
    static CoreSolver& instance();

    // Creates the player factory, hands it to the library, builds the two built-in maps.
    void initialize();
    // Closes the library's player and releases the library. Last of the solver services.
    void release();

    void addDelegate(IDelegate* d);
    void removeDelegate(IDelegate* d);

    void setRunningMode(int mode, bool notify);
    int runningMode() const { return runningMode_; }

    void onRawFileLoadingProgress(int current, int total) override;

    // 0 legacy, 1 Kova, anything else null.
    JoinSensorMap* joinSensorMap(int family);
    void setKovaJoinSensorMap(JoinSensorMap map);
    void setLegacyJoinSensorMap(JoinSensorMap map);

    void setRenderProvider(AbstractRenderProviderEx* provider);
    AbstractRenderProviderEx* renderProvider() const;
    internal::MotreelFactor* motreelFactor() const { return factory_.get(); }

    // Combination tables.
    static std::vector<int> requiredJoints(int mode);
    static bool isCombinationComplete(const std::vector<int>& joints, int mode);
    static int combinationModeOf(const std::vector<int>& joints);
    static std::vector<int> fingerJoints();
    static bool hasFingerJoints(const std::vector<int>& joints);
    static std::vector<int> autoMapJoints();
    static std::vector<int> autoMapSensorIds();
    // Assigns the spare sensors 0xA3/0xA4 among `connected` to free joints, writing
    // sensor -> joint into `map`. See the tables of the implementation.
    static bool autoMapSensors(const std::vector<uint8_t>& connected, JoinSensorMap::SensorMap& map);

    // The built-in maps.
    static JoinSensorMap builtInKovaMap();
    static JoinSensorMap builtInLegacyMap();

    ~CoreSolver() override;

private:
    CoreSolver();
    std::vector<IDelegate*> delegatesSnapshot();

    std::mutex delegatesMutex_;  // the loading progress reads the list on another thread
    std::vector<IDelegate*> delegates_;
    int runningMode_ = ModeNone;
    int switchingTo_ = -1;
    bool initialized_ = false;
    bool released_ = false;
    std::unique_ptr<internal::MotreelFactor> factory_;
    JoinSensorMap kovaMap_;
    JoinSensorMap legacyMap_;
};

}  // namespace zucore::solver

#pragma once
// A two-way map between joints (bone numbers 0-166) and sensor ids, with its XML file.
#include <cstdint>
#include <map>
#include <string>

namespace zucore::solver {

class JoinSensorMap {
public:
    using JointMap = std::map<int, uint8_t>;   // joint -> sensor id
    using SensorMap = std::map<uint8_t, int>;  // sensor id -> joint

    JoinSensorMap() = default;
    explicit JoinSensorMap(const std::string& path);
    explicit JoinSensorMap(const JointMap& joints);
    JoinSensorMap(const JoinSensorMap&) = default;
    JoinSensorMap& operator=(const JoinSensorMap&) = default;
    virtual ~JoinSensorMap() = default;

    // Reads the document into a new joint map and takes it only when the whole document
    // parsed: false (map unchanged) when the file does not open or the XML is broken.
    // Entries whose joint lies outside 0-166 or whose sensor id outside 0-255 are skipped
    // and counted (skippedEntries).
    bool load(const std::string& path);
    // Writes the document from the joint map (rebuilt from the sensor map when empty),
    // through a temporary file renamed over the target; false when it cannot be written.
    bool save(const std::string& path);

    void updateSensorMap();  // sensor map[id] := joint for every joint entry
    void updateJointMap();   // joint map[joint] := id for every sensor entry

    JointMap& jointMap() { return joints_; }
    const JointMap& jointMap() const { return joints_; }
    SensorMap& sensorMap() { return sensors_; }
    const SensorMap& sensorMap() const { return sensors_; }

    int skippedEntries() const { return skipped_; }

private:
    JointMap joints_;
    SensorMap sensors_;
    int skipped_ = 0;
};

}  // namespace zucore::solver

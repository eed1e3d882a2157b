#pragma once
// Latest frame, centre of mass, stick contacts and highlighted joints of every actor.
// Writers run on solver threads, readers on the GUI thread; one manager lock serialises
// every access to the maps (readers included), buffer locks are taken inside it.
#include "external/bvhtypes/bvh_types.h"
#include "stage/frameexchange/frame_buffers.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <shared_mutex>

namespace FrameExchange {

class ActorFrameManager {
public:
    using FrameQ = FrameQueue<float, BaseFrame<float>>;
    using JointQ = FrameQueue<int, BaseLightenJoint<int>>;
    using GravityQ = FrameQueue<float, BaseGravity<float>>;
    using ContactQ = FrameQueue<BVH_STICKCONTACT, BaseStickContack<BVH_STICKCONTACT>>;

    static ActorFrameManager* Ins();
    static void ReleasIns();

    bool EnableDataFlush();
    bool DisableDataFlush();

    // Writes: false while flushing is disabled, for null values with a non-zero count and
    // for more than kMaxBufferValues values; nothing is stored then.
    bool FlushFrameData(unsigned actor, const BVH_FRAME& frame, const FrameRecord* record);
    bool PutGravity(const BVH_POSITION& point, int actor);
    bool StickContact(const BVH_STICKCONTACT* contacts, std::size_t count, int actor);
    bool LightenJoins(const int* joints, std::size_t count, unsigned actor);

    // Reads: *values null asks for the size (count out = stored count). Otherwise count
    // in is the capacity of *values; min(capacity, stored) values are copied and count
    // out is the stored count.
    bool ReadActorFrameBufferData(unsigned actor, float** values, int& bufferIndex,
                                  std::size_t& count, FrameRecord* record);
    bool ReadActorGravity(unsigned actor, float** values, int& bufferIndex, std::size_t& count);
    bool ReadActorStickContact(unsigned actor, BVH_STICKCONTACT** contacts, int& bufferIndex,
                               std::size_t& count);
    bool ReadActorLightenJoint(unsigned actor, int** joints, int& bufferIndex, std::size_t& count);

    bool RequireActorCount(unsigned n);
    bool ResetActorBufferData(unsigned actor);
    bool DelActorBuffer(std::size_t actor);

    // Grows with every write, reset and removal of any manager: the stage draws a new
    // frame only when it moved (or something else changed).
    static std::uint64_t changeCount() { return s_changes.load(); }
    // Called on the writer's thread after every change (the manager lock is held then): lets
    // a stage that stopped drawing for want of change wake up. It must be cheap, must not
    // call back into a manager and stays set for the life of the process; null removes it.
    using ChangeHook = void (*)();
    static void setChangeHook(ChangeHook hook) { s_hook.store(hook); }

    virtual ~ActorFrameManager();

private:
    ActorFrameManager();
    ActorFrameManager(const ActorFrameManager&) = delete;
    ActorFrameManager& operator=(const ActorFrameManager&) = delete;

    bool IsEnableDataFlush() const { return m_flushEnabled.load(std::memory_order_acquire); }

    template <typename Q>
    static Q* find(std::map<uint32_t, std::unique_ptr<Q>>& map, uint32_t actor);
    template <typename Q>
    static Q* findOrCreate(std::map<uint32_t, std::unique_ptr<Q>>& map, uint32_t actor);
    template <typename T, typename Q>
    bool writeInto(std::map<uint32_t, std::unique_ptr<Q>>& map, uint32_t actor, const T* values,
                   std::size_t n);
    template <typename T, typename Q>
    bool readFrom(std::map<uint32_t, std::unique_ptr<Q>>& map, uint32_t actor, T** values,
                  int& bufferIndex, std::size_t& count);

    std::atomic<bool> m_flushEnabled{true};
    std::map<uint32_t, std::unique_ptr<FrameQ>> m_frames;
    std::map<uint32_t, std::unique_ptr<JointQ>> m_joints;
    std::map<uint32_t, std::unique_ptr<GravityQ>> m_gravity;
    std::map<uint32_t, std::unique_ptr<ContactQ>> m_contacts;
    std::shared_mutex m_lock;  // manager lock, always taken exclusively

    static ActorFrameManager* m_pIns;
    static std::atomic<std::uint64_t> s_changes;
    static std::atomic<ChangeHook> s_hook;
    // sequentially consistent: a stage going to sleep sets its flag before it reads the
    // count, a writer counts before it reads the flag, so one of them sees the other
    static void changed()
    {
        s_changes.fetch_add(1);
        if (ChangeHook hook = s_hook.load())
            hook();
    }
};

}  // namespace FrameExchange

/*
 * Holds each actor's frame values, joints, gravity and contacts in four maps from actor id to a
 * queue, all guarded by m_lock. Writers first check the flush flag and the input, then under the
 * lock make the queue if needed, write to its first buffer and call changed(). Readers do not look
 * at the flag; they fail when the actor has no filled queue. Resetting keeps the queues but marks
 * their buffers empty, while deleting an actor or requiring a new actor count drops them.
 */
#include "stage/frameexchange/actor_frame_manager.h"

#include "external/glstatekit/internal/state_writer.h"

#include <mutex>

namespace FrameExchange {

ActorFrameManager* ActorFrameManager::m_pIns = nullptr;
// Static like the hook below, so neither starts afresh when ReleasIns() deletes the instance.
std::atomic<std::uint64_t> ActorFrameManager::s_changes{0};
std::atomic<ActorFrameManager::ChangeHook> ActorFrameManager::s_hook{nullptr};

ActorFrameManager* ActorFrameManager::Ins()
{
    if (!m_pIns)
        m_pIns = new ActorFrameManager();
    return m_pIns;
}

void ActorFrameManager::ReleasIns()
{
    delete m_pIns;
    m_pIns = nullptr;
}

ActorFrameManager::ActorFrameManager() = default;

ActorFrameManager::~ActorFrameManager()
{
    // Turned off before waiting for the lock, so that writers arriving from here on are refused at
    // their first check; one already holding the lock finishes before the maps are emptied.
    m_flushEnabled.store(false);
    std::unique_lock<std::shared_mutex> lock(m_lock);
    m_frames.clear();
    m_joints.clear();
    m_gravity.clear();
    m_contacts.clear();
}

bool ActorFrameManager::EnableDataFlush()
{
    m_flushEnabled.store(true, std::memory_order_release);
    return true;
}

bool ActorFrameManager::DisableDataFlush()
{
    m_flushEnabled.store(false, std::memory_order_release);
    return true;
}

template <typename Q>
Q* ActorFrameManager::find(std::map<uint32_t, std::unique_ptr<Q>>& map, uint32_t actor)
{
    auto it = map.find(actor);
    // Looking up never adds an entry, and a slot holding null counts as missing.
    return it == map.end() ? nullptr : it->second.get();
}

template <typename Q>
Q* ActorFrameManager::findOrCreate(std::map<uint32_t, std::unique_ptr<Q>>& map, uint32_t actor)
{
    // Indexing the map adds a null slot for a new actor, which is filled just below.
    auto& slot = map[actor];
    if (!slot)
        slot.reset(new Q());
    return slot.get();
}

template <typename T, typename Q>
bool ActorFrameManager::writeInto(std::map<uint32_t, std::unique_ptr<Q>>& map, uint32_t actor,
                                  const T* values, std::size_t n)
{
    if (!IsEnableDataFlush())
        return false;
    // Checked before the lock and before a queue is made, so refused input leaves no trace. The
    // count is in elements of T, not bytes. Null values are allowed with a count of 0, which still
    // makes the queue and counts as a change.
    if (n > kMaxBufferValues || (n && !values))
        return false;
    std::unique_lock<std::shared_mutex> lock(m_lock);
    Q* q = findOrCreate(map, actor);
    q->create(n);
    q->first()->Write(values, n, 0);
    changed();
    return true;
}

template <typename T, typename Q>
bool ActorFrameManager::readFrom(std::map<uint32_t, std::unique_ptr<Q>>& map, uint32_t actor,
                                 T** values, int& bufferIndex, std::size_t& count)
{
    if (!values)
        return false;
    std::unique_lock<std::shared_mutex> lock(m_lock);
    Q* q = find(map, actor);
    // Tested from left to right, so last() is not called on a missing queue or one not yet
    // created. On failure bufferIndex and count stay as the caller had them.
    if (!q || !q->created() || q->last()->GetState() == BufferEmpty)
        return false;
    bufferIndex = 0;
    q->first()->ReadData(values, 0, count);
    return true;
}

// Goes through the same steps as writeInto(), written out because the frame's write also carries
// the record.
bool ActorFrameManager::FlushFrameData(unsigned actor, const BVH_FRAME& frame, const FrameRecord* record)
{
    if (!IsEnableDataFlush())
        return false;
    if (frame.count > kMaxBufferValues || (frame.count && !frame.values))
        return false;
    const std::size_t n = static_cast<std::size_t>(frame.count);
    std::unique_lock<std::shared_mutex> lock(m_lock);
    FrameQ* q = findOrCreate(m_frames, actor);
    q->create(n);
    // A null record leaves the buffer as it was; the call itself still counts as done.
    q->first()->Write(frame.values, n, 0, record);
    changed();
    return true;
}

bool ActorFrameManager::PutGravity(const BVH_POSITION& point, int actor)
{
    const float xyz[3] = {point.x, point.y, point.z};
    // A negative actor wraps to a large key: -1 is stored under 4294967295, and ReadActorGravity()
    // finds it only under that number.
    return writeInto(m_gravity, static_cast<uint32_t>(actor), xyz, 3);
}

bool ActorFrameManager::StickContact(const BVH_STICKCONTACT* contacts, std::size_t count, int actor)
{
    return writeInto(m_contacts, static_cast<uint32_t>(actor), contacts, count);
}

bool ActorFrameManager::LightenJoins(const int* joints, std::size_t count, unsigned actor)
{
    return writeInto(m_joints, actor, joints, count);
}

bool ActorFrameManager::ReadActorFrameBufferData(unsigned actor, float** values, int& bufferIndex,
                                                 std::size_t& count, FrameRecord* record)
{
    if (!values)
        return false;
    std::unique_lock<std::shared_mutex> lock(m_lock);
    FrameQ* q = find(m_frames, actor);
    if (!q || !q->created() || q->last()->GetState() == BufferEmpty)
        return false;
    bufferIndex = 0;
    // A null record reads nothing, not even the count.
    q->first()->Read(values, 0, count, record);
    return true;
}

bool ActorFrameManager::ReadActorGravity(unsigned actor, float** values, int& bufferIndex, std::size_t& count)
{
    return readFrom(m_gravity, actor, values, bufferIndex, count);
}

bool ActorFrameManager::ReadActorStickContact(unsigned actor, BVH_STICKCONTACT** contacts, int& bufferIndex,
                                              std::size_t& count)
{
    return readFrom(m_contacts, actor, contacts, bufferIndex, count);
}

bool ActorFrameManager::ReadActorLightenJoint(unsigned actor, int** joints, int& bufferIndex, std::size_t& count)
{
    return readFrom(m_joints, actor, joints, bufferIndex, count);
}

bool ActorFrameManager::RequireActorCount(unsigned n)
{
    if (!IsEnableDataFlush())
        return false;
    std::unique_lock<std::shared_mutex> lock(m_lock);
    // The clearing and the new count happen under one lock, so no writer can add a queue in
    // between. No queues are made for the n actors here; each comes with its first write.
    m_frames.clear();
    m_joints.clear();
    m_gravity.clear();
    m_contacts.clear();
    GlStateKit::StateWriter::setRequiredActorCount(n);
    changed();
    return true;
}

namespace {
template <typename Q>
void resetQueueBuffers(Q* q)
{
    if (!q->created())
        return;
    // The queue stays in its map, but the readers treat an empty last buffer as no data and return
    // false until something is written again.
    for (auto* b : q->buffers())
        b->SetState(BufferEmpty);
}
}  // namespace

bool ActorFrameManager::ResetActorBufferData(unsigned actor)
{
    std::unique_lock<std::shared_mutex> lock(m_lock);
    FrameQ* frames = find(m_frames, actor);
    if (!frames)
        return false;
    resetQueueBuffers(frames);
    // Called once the frames are reset, before the other queues are looked up. The lookups stop at
    // the first missing queue, so false can follow a partial reset: an actor with frames but no
    // joints has its frames emptied, and contacts and gravity are left alone.
    changed();
    JointQ* joints = find(m_joints, actor);
    if (!joints)
        return false;
    resetQueueBuffers(joints);
    ContactQ* contacts = find(m_contacts, actor);
    if (!contacts)
        return false;
    resetQueueBuffers(contacts);
    GravityQ* gravity = find(m_gravity, actor);
    if (!gravity)
        return false;
    resetQueueBuffers(gravity);
    return true;
}

bool ActorFrameManager::DelActorBuffer(std::size_t actor)
{
    // Keeps the low 32 bits to match the map keys: 0x100000001 deletes actor 1. Erasing an id that
    // is absent does nothing, and the call still reports a change and returns true.
    const uint32_t id = static_cast<uint32_t>(actor & 0xffffffffu);
    std::unique_lock<std::shared_mutex> lock(m_lock);
    m_frames.erase(id);
    m_gravity.erase(id);
    m_contacts.erase(id);
    m_joints.erase(id);
    changed();
    return true;
}

}  // namespace FrameExchange

#pragma once
// One buffer per actor and kind: the latest values only. A write copies exactly the
// values it is given (growing the storage when needed); a read copies into storage of a
// size the caller states.
#include "external/bvhtypes/bvh_records.h"


#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <list>
#include <mutex>
#include <shared_mutex>

namespace FrameExchange {

// The 8 bytes stored beside a frame and handed back untouched.
struct FrameRecord {
    int32_t dataFormat;    // BVH data format code
    uint8_t displacement;  // non-zero: frames carry displacement
    uint8_t reserved[3];
};
static_assert(sizeof(FrameRecord) == 8, "FrameRecord layout");

// Largest number of values one buffer takes.
constexpr std::size_t kMaxBufferValues = 65536;

enum BufferState {
    BufferEmpty = 0,
    BufferReading = 1,
    BufferRead = 2,
    BufferWriting = 3,
    BufferWritten = 4,
};

template <typename T>
class BaseReadWriteBuffer {
public:
    using Tag = std::intptr_t;

    BaseReadWriteBuffer() = default;
    BaseReadWriteBuffer(const BaseReadWriteBuffer&) = delete;
    BaseReadWriteBuffer& operator=(const BaseReadWriteBuffer&) = delete;

    // Fresh storage for n values; capacity and count become n.
    virtual bool Allocate(std::size_t n, int state)
    {
        if (n > kMaxBufferValues)
            return false;
        std::unique_lock<std::shared_mutex> lock(m_lock);
        reallocate(n);
        m_count = n;
        m_state.store(state);
        return true;
    }

    virtual ~BaseReadWriteBuffer()
    {
        if (m_values) {
            std::unique_lock<std::shared_mutex> lock(m_lock);
            delete[] m_values;
            m_values = nullptr;
        }
    }

    virtual int GetState() const { return m_state.load(); }
    virtual bool SetState(int state) { m_state.store(state); return true; }

    virtual bool Write(const T* values, std::size_t n, Tag tag, const FrameRecord* /*record*/)
    {
        return Write(values, n, tag);
    }
    virtual bool Write(const T* values, std::size_t n, Tag tag) { return WriteData(values, n, tag); }

    // Copies exactly n values; grows when n exceeds the capacity, never shrinks.
    virtual bool WriteData(const T* values, std::size_t n, Tag tag)
    {
        if (n > kMaxBufferValues || (n && !values))
            return false;
        std::unique_lock<std::shared_mutex> lock(m_lock);
        if (n > m_capacity)
            reallocate(n);
        m_state.store(BufferWriting);
        if (n)
            std::memcpy(static_cast<void*>(m_values), values, n * sizeof(T));
        m_count = n;
        m_state.store(BufferWritten);
        m_tag = tag;
        return true;
    }

    virtual bool Read(T** destination, Tag tag, std::size_t& count, FrameRecord* /*record*/)
    {
        return ReadData(destination, tag, count);
    }

    // *destination null: size query (count out = stored count, false, state stays
    // "reading"). Otherwise count in is the destination's capacity: min(capacity, stored)
    // values are copied and count out is the stored count.
    virtual bool ReadData(T** destination, Tag tag, std::size_t& count)
    {
        if (!destination)
            return false;
        std::shared_lock<std::shared_mutex> lock(m_lock);
        m_state.store(BufferReading);
        m_tag = tag;
        if (!*destination) {
            count = m_count;
            return false;
        }
        const std::size_t n = std::min(count, m_count);
        if (n)
            std::memcpy(static_cast<void*>(*destination), m_values, n * sizeof(T));
        count = m_count;
        m_state.store(BufferRead);
        return true;
    }

    virtual bool SetTag(Tag tag) { m_tag = tag; return true; }
    virtual Tag GetTag() const { return m_tag; }
    virtual std::size_t GetCapacity() const { return m_capacity; }
    std::size_t GetCount() const { return m_count; }

protected:
    void reallocate(std::size_t n)
    {
        delete[] m_values;
        m_values = n ? new T[n]() : nullptr;
        m_capacity = n;
    }

    T* m_values = nullptr;
    std::size_t m_capacity = 0;
    std::size_t m_count = 0;
    std::atomic<int> m_state{BufferEmpty};
    std::shared_mutex m_lock;  // taken inside the manager lock
    Tag m_tag = 0;
};

template <typename T>
class BaseFrame : public BaseReadWriteBuffer<T> {
public:
    using Tag = typename BaseReadWriteBuffer<T>::Tag;

    bool Allocate(std::size_t n, int state) override
    {
        if (!BaseReadWriteBuffer<T>::Allocate(n, state))
            return false;
        m_record = FrameRecord{2, 1, {0, 0, 0}};
        return true;
    }

    // A null record refuses the write.
    bool Write(const T* values, std::size_t n, Tag tag, const FrameRecord* record) override
    {
        if (!record)
            return false;
        if (n > kMaxBufferValues || (n && !values))
            return false;
        m_record = *record;
        return this->WriteData(values, n, tag);
    }

    bool Read(T** destination, Tag tag, std::size_t& count, FrameRecord* record) override
    {
        if (!record)
            return false;
        *record = m_record;
        return this->ReadData(destination, tag, count);
    }

private:
    FrameRecord m_record{2, 1, {0, 0, 0}};
};

template <typename T>
class BaseGravity : public BaseReadWriteBuffer<T> {};

template <typename T>
class BaseLightenJoint : public BaseReadWriteBuffer<T> {};

template <typename T>
class BaseStickContack : public BaseReadWriteBuffer<T> {};

// The buffers of one actor and kind (one buffer in this system).
template <typename T, typename B>
class FrameQueue {
public:
    FrameQueue() = default;
    FrameQueue(const FrameQueue&) = delete;
    FrameQueue& operator=(const FrameQueue&) = delete;
    virtual ~FrameQueue()
    {
        for (B* b : m_buffers)
            delete b;
    }

    bool created() const { return m_created; }

    bool create(std::size_t n)
    {
        if (m_created)
            return true;
        for (unsigned i = 0; i < m_bufferCount; ++i) {
            B* b = new B();
            b->Allocate(n, BufferEmpty);
            b->SetTag(static_cast<std::intptr_t>(i));
            m_buffers.push_back(b);
        }
        m_created = true;
        return true;
    }

    B* first() const { return m_buffers.empty() ? nullptr : m_buffers.front(); }
    B* last() const { return m_buffers.empty() ? nullptr : m_buffers.back(); }
    const std::list<B*>& buffers() const { return m_buffers; }

private:
    std::list<B*> m_buffers;
    unsigned m_bufferCount = 1;
    bool m_created = false;
};

}  // namespace FrameExchange

// A peer's sending state of one replicated object: the version last sent (0: to be sent), the
// object's id on the wire (0 until first sent), its class, its priority and the object itself
// (none once the object left the peer's interest; its removal is then sent).
#pragma once
#include <cstdint>
#include <vector>

#include "net/messages/NetMessage.h"

class CNetSlot : public CCloneable {
public:
    static constexpr int kPriorities = 11;

    void Reset() override { m_Object.Release(); }
    CCloneable* Clone() const override { return NewSharedObject<CNetSlot>(*this); }

    int GetPriority() const { return m_Flags >> 1; }
    void SetPriority(int priority) { m_Flags = static_cast<uint8_t>(priority << 1); }
    uint32_t GetKey() const { return static_cast<uint32_t>(m_Class) << 16 | m_Id; }

    int32_t m_VersionSent = 0;
    uint16_t m_Id = 0;
    uint8_t m_Class = 0;
    uint8_t m_Flags = 0;
    CSharedRef<CNetMessage> m_Object;

    // Slots are ordered within their priority by when they were made, so that every run sends in
    // the same order.
    uint64_t m_Order = 0;
    // The interest pass that last found the object listed.
    uint32_t m_SeenPass = 0;
    bool m_Queued = false;
};

// The ids of one class on one peer: released ids are handed out again first, else the next one.
class CNetIdPool {
public:
    // 0 when all 65535 ids are in use.
    uint16_t Take()
    {
        if (!m_Released.empty()) {
            uint16_t id = m_Released.back();
            m_Released.pop_back();
            return id;
        }
        if (m_Last == UINT16_MAX) {
            return 0;
        }
        return ++m_Last;
    }
    void Give(uint16_t id) { m_Released.push_back(id); }

private:
    std::vector<uint16_t> m_Released;
    uint16_t m_Last = 0;
};

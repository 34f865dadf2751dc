// Records of the item exchange between players: an offer (a list of item descriptions and money),
// one item description, and the pairing of two offers.
#pragma once
#include <vector>

#include "core/streams/MemoryStream.h"
#include "net/messages/NetMessage.h"

// A player's offer (class 15).
class CObjectListMessage : public CNetMessageOf<CObjectListMessage> {
public:
    void Reset() override;
    void Write(CNetWriter& writer) const override;
    void Read(CNetReader& reader) override;

    // The offered items, each a CPacketMessage.
    std::vector<CSharedRef<CNetMessage>> m_Items;
    int32_t m_Money = 0;
    uint8_t m_Confirmed = 0;
    int32_t m_ConfirmedSerial = 0;
    int32_t m_OfferSerial = 1;
    CSharedRef<CNetMessage> m_OwnerEntry;
    CSharedRef<CNetMessage> m_TargetEntry;
    // Local.
    uint8_t m_Paired = 0;
};

// A raw block: a 16-bit length and the content of its payload (class 16).
class CPacketMessage : public CNetMessageOf<CPacketMessage> {
public:
    static constexpr int kMaxPayload = 65535;

    CPacketMessage() = default;
    // The clone's payload is exactly as long as the source's.
    CPacketMessage(const CPacketMessage& other);
    CPacketMessage& operator=(const CPacketMessage& other) = delete;

    void Reset() override;
    // A payload longer than 65535 bytes cannot travel: only its first 65535 bytes are sent.
    void Write(CNetWriter& writer) const override;
    void Read(CNetReader& reader) override;

    CMemoryStream m_Payload;
};

// Two offers paired for an exchange (class 17).
class CExchangeMessage : public CNetMessageOf<CExchangeMessage> {
public:
    void Reset() override;
    void Write(CNetWriter& writer) const override;
    void Read(CNetReader& reader) override;

    CSharedRef<CNetMessage> m_FirstEntry;
    CSharedRef<CNetMessage> m_SecondEntry;
    uint8_t m_State = 0;
    int32_t m_FirstSerial = 0;
    int32_t m_SecondSerial = 0;
    // Local.
    CSharedRef<CNetMessage> m_FirstOffer;
    CSharedRef<CNetMessage> m_SecondOffer;
};

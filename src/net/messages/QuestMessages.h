// Records of the network game's quests: the quest played, named values, quest files sent in
// 64-byte blocks on request, and party operations for one player.
#pragma once
#include <vector>

#include "net/messages/NetMessage.h"

// The quest being played (class 9); the text is the quest's name.
class CCurrentQuestMessage : public CTextOnlyMessage<CCurrentQuestMessage> {};

// A named value of the network game (class 10).
class CQuestVariableMessage : public CNetMessageOf<CQuestVariableMessage> {
public:
    void Reset() override;
    void Write(CNetWriter& writer) const override;
    void Read(CNetReader& reader) override;

    std::string m_Name;
    float m_Value = 0.0f;
    int32_t m_Serial = 0;
};

// A quest file: its number of 64-byte blocks, its length in bytes and its name (class 11).
class CIndexedTextMessage : public CNetMessageOf<CIndexedTextMessage> {
public:
    void Reset() override;
    void Write(CNetWriter& writer) const override;
    void Read(CNetReader& reader) override;

    uint16_t m_BlockCount = 0;
    int32_t m_Length = 0;
    std::string m_Name;
    // Local: the file's blocks.
    std::vector<CSharedRef<CNetMessage>> m_Blocks;
};

// One 64-byte block of a quest file, the last one padded (class 12).
class CSlotDataMessage : public CNetMessageOf<CSlotDataMessage> {
public:
    static constexpr size_t kBlockSize = 64;

    void Reset() override;
    void Write(CNetWriter& writer) const override;
    void Read(CNetReader& reader) override;

    CSharedRef<CNetMessage> m_File;
    uint16_t m_BlockIndex = 0;
    uint8_t m_Data[kBlockSize] = {};
};

// A client's request for the blocks of a file (class 13).
class CReplyMessage : public CNetMessageOf<CReplyMessage> {
public:
    void Reset() override;
    void Write(CNetWriter& writer) const override;
    void Read(CNetReader& reader) override;

    CSharedRef<CNetMessage> m_Subject;
    // Local.
    CSharedRef<CSharedObject> m_Peer;
};

// A party operation for one player: type, value and text (class 14).
class CValueTextMessage : public CNetMessageOf<CValueTextMessage> {
public:
    void Reset() override;
    void Write(CNetWriter& writer) const override;
    void Read(CNetReader& reader) override;

    int32_t m_Type = 0;
    int32_t m_Value = 0;
    std::string m_Text;
    // Local.
    CSharedRef<CSharedObject> m_TargetPeer;
};

// The record by which a game server describes itself to the master server, alone in one datagram
// (the advertisement) and, after each server's address, in the server list the master returns.
#pragma once
#include <cstdint>
#include <string>

class CBufferStream;

class CSessionInfo {
public:
    static constexpr size_t kMaxText = 256;
    static constexpr uint32_t kTag = 0xDEC0AD07;

    // Installation id, assigned value, name, quest, players, maximum players, password, kind and
    // tag; each text as its length (one byte 2n below 128 characters, else four bytes 2n + 1)
    // and its characters.
    void Write(CBufferStream& stream) const;
    // False when the stream ends early or a text is longer than 256 characters; control
    // characters in the texts are read as "|".
    bool Read(CBufferStream& stream);

    std::string m_Name;
    std::string m_Quest;
    uint8_t m_Players = 0;
    uint8_t m_MaxPlayers = 0;
    uint8_t m_Kind = 0;
    uint8_t m_Password = 0;
    int32_t m_InstallationId = 0;
    int32_t m_AssignedValue = 0;
    uint32_t m_Tag = kTag;
};

// What the briefings and the mercenaries need of the server world, its players' server ends, its
// item manager and the network game: the server world answers it (WorldServerBriefings.cpp), the
// tests record it. Party money and heroes are changed on the player's party directly.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "core/base/StringHelpers.h"

class CPlayer;
struct CBriefingRecord;

class CBriefingWorld {
public:
    virtual ~CBriefingWorld() = default;
    virtual bool IsNetworkGame() = 0;
    // The quest message of a network game (the middle part of a briefing name).
    virtual void SendQuestMessage(const std::string& quest) = 0;
    virtual std::vector<CPlayer*> GetPlayers() = 0;
    virtual const CBriefingRecord* FindBriefing(const std::string& key) = 0;
    virtual void GiveExperience(CPlayer& player, float experience) = 0;
    // Makes an item of every name through the world's item manager (names that make nothing are
    // skipped) and gives the player those made, in one list.
    virtual void GiveItems(CPlayer& player, const CStringArray& names) = 0;
    // Every name that makes a quest item takes the player's quest item of that key away.
    virtual void RemoveQuestItems(CPlayer& player, const CStringArray& names) = 0;
    // Named values of the player: written through its server end (sent to its client also when the
    // value does not change), read from its party.
    virtual void SetVariable(CPlayer& player, const std::string& name, float value) = 0;
    virtual void RaiseVariable(CPlayer& player, const std::string& name, float value) = 0;
    virtual float GetVariable(CPlayer& player, const std::string& name) = 0;
    // The unit under the key: whether it is in the world and alive, and its prototype's name ("" when
    // it is not in the world).
    virtual bool IsUnitAlive(int32_t key) = 0;
    virtual std::string GetUnitPrototypeName(int32_t key) = 0;
    virtual void RemoveUnit(int32_t key) = 0;
    virtual std::string GetZoneName() = 0;
    virtual int32_t GetGameMode() = 0;
    // Compiles the text into the zone script machine, its world scripts started.
    virtual void CompileZoneScript(const std::string& text) = 0;
    virtual void RunZoneScript() = 0;
};

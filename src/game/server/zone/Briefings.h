// Briefings and mercenaries: completing a briefing pays the rewards of its record, changes quest
// and zone values and tells the zone script; ten hireable mercenaries keep a few briefing values in
// step with the parties.
//
// A completion comes from a peer (the client's conversation screen), so the briefing name is
// checked before it is used: it must name a known briefing record (by its middle part) or a
// mercenary's briefing value, be written in a safe character set (the script language has no escape
// for quotes, so nothing that could end a string or a line reaches the script text), and the
// briefing must have been offered to that player (its value is 1) and not completed before.
#pragma once
#include <cstdint>
#include <string>

#include "game/server/zone/BriefingWorld.h"

class CBriefings {
public:
    static constexpr int kMercenaries = 10;
    static constexpr int kGameModeBriefing = 3;
    // How often a completion runs the zone script at once in a briefing zone.
    static constexpr int kBriefingScriptRuns = 5;
    static constexpr size_t kLongestName = 96;

    explicit CBriefings(CBriefingWorld& world) : m_World(world) {}

    // False (a line on the event stream, nothing paid, no script text) when the name or the player is
    // refused.
    bool CompleteBriefing(int32_t playerId, const std::string& name);
    void CompleteMercenaryBriefing(CPlayer& player, const std::string& name);
    void UpdateMercenaryBriefings();

    // Letters, digits, blanks and "._-" only, not empty, not longer than kLongestName.
    static bool IsSafeName(const std::string& name);
    // The mercenary values of mercenary i (1 to 10).
    static std::string MercenaryName(int i);
    static std::string BriefingValue(int n, int i);
    static std::string HireValue(int i);
    static const char* MercenaryZone(int i);
    // The text the zone script receives for a completion.
    static std::string CompletionScript(int32_t playerId, const std::string& name);

private:
    bool IsKnownName(const std::string& name, std::string& recordKey);
    void PayRewards(CPlayer& player, const struct CBriefingRecord& record);
    void UpdateMercenary(CPlayer& player, int i, int livingExtra);

    CBriefingWorld& m_World;
};

/*
 * Completes briefings by name and keeps the mercenary values in step with the parties. Outside a
 * network game, CompleteBriefing checks the name, the player and the offer, marks the value
 * completed, applies the mercenary changes, pays the record and last hands a text to the zone
 * script. The state lives in named values of the player and in the party's heroes, reached through
 * CBriefingWorld; this class stores none itself. The mercenary values are worked out again after
 * each such completion, for all players.
 */
#include "game/server/zone/Briefings.h"

#include <cmath>
#include <cstdio>

#include "runtime/ConsoleStream.h"
#include "core/objects/NameObjectId.h"
#include "game/players/Player.h"
#include "game/server/QuestDatabase.h"
#include "platform/NoCase.h"

namespace {

constexpr float kOffered = 1.0f;
constexpr float kCompleted = 2.0f;
constexpr const char* kDefaultMercenaryPrototype = "Human Hero";

// The zone of each mercenary, where a hired one may be sent away with its dismissal briefing
// (mercenaries 1 and 2, 5 and 6, and 7, 8 and 10 share theirs).
constexpr const char* kMercenaryZones[CBriefings::kMercenaries] = {
    "Tz1T", "Tz1T", "Tz2T", "TcampT", "Tz1N", "Tz1N", "Dz1D", "Dz1D", "TbriefT", "Dz1D",
};

bool IsSafeCharacter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ' ' || c == '.' ||
           c == '_' || c == '-';
}

void Refuse(const std::string& name, const char* why)
{
    // A name that fails the character check is printed as "?", so its raw characters never reach
    // the event stream.
    EventOut() << "Briefing completion refused (" << why << "): " << (CBriefings::IsSafeName(name) ? name : "?")
               << "\n";
    EventOut().flush();
}

} // namespace

bool CBriefings::IsSafeName(const std::string& name)
{
    if (name.empty() || name.size() > kLongestName)
        return false;
    for (char c : name)
        if (!IsSafeCharacter(c))
            return false;
    return true;
}

std::string CBriefings::MercenaryName(int i)
{
    return "merc" + std::to_string(i);
}

std::string CBriefings::BriefingValue(int n, int i)
{
    // For n = 8 and i = 3 this gives "b.merc3.n8_3", which splits at its dots into three parts
    // like other briefing names.
    char text[64];
    std::snprintf(text, sizeof text, "b.%s.n%i_%i", MercenaryName(i).c_str(), n, i);
    return text;
}

std::string CBriefings::HireValue(int i)
{
    return "amerc_" + std::to_string(i);
}

const char* CBriefings::MercenaryZone(int i)
{
    // The table starts at mercenary 1 and i is not checked, so it must lie between 1 and
    // kMercenaries.
    return kMercenaryZones[i - 1];
}

std::string CBriefings::CompletionScript(int32_t playerId, const std::string& name)
{
    const std::string id = std::to_string(playerId);
    // Player 7 and "b.a.c" give WorldScript( GSSetVar( 7,"b.a.c",2 ) #OnBriefingComplete( 7,
    // "b.a.c" ) ). The name goes in unescaped, so it must have passed IsSafeName first.
    return "WorldScript( GSSetVar( " + id + ",\"" + name + "\",2 ) #OnBriefingComplete( " + id + ", \"" + name +
           "\" ) )";
}

bool CBriefings::IsKnownName(const std::string& name, std::string& recordKey)
{
    CStringArray parts;
    SplitString(name, parts, '.');
    if (parts.size() == 3 && m_World.FindBriefing(parts[1]) != nullptr) {
        recordKey = parts[1];
        return true;
    }
    // The conversation screen offers "b.<character>.<topic>" and shows the rewards of the topic's
    // record: a name whose middle part names no record is paid by its topic's.
    if (parts.size() == 3 && m_World.FindBriefing(parts[2]) != nullptr) {
        recordKey = parts[2];
        return true;
    }
    // A mercenary value without a record is known too, but recordKey then stays empty, which tells
    // CompleteBriefing that there is nothing to pay. The list of n must hold each value that a
    // player may complete.
    for (int i = 1; i <= kMercenaries; ++i)
        for (int n : {1, 2, 3, 8, 9, 10, 11})
            if (platform::EqualNoCase(name, BriefingValue(n, i)))
                return true;
    return false;
}

bool CBriefings::CompleteBriefing(int32_t playerId, const std::string& name)
{
    if (!IsSafeName(name)) {
        Refuse(name, "not a briefing name");
        return false;
    }
    CStringArray parts;
    SplitString(name, parts, '.');
    if (m_World.IsNetworkGame()) {
        // A network game only hands the quest on to the host: a network briefing's value is
        // "b.<speaker>.<quest>_<step>", and the host answers the quest with its step.
        if (parts.size() != 3)
            return false;
        // True here means only that the quest was handed on; no offer is checked and nothing is
        // paid.
        m_World.SendQuestMessage(parts[2]);
        return true;
    }
    std::string recordKey;
    if (!IsKnownName(name, recordKey)) {
        Refuse(name, "no such briefing");
        return false;
    }
    CPlayer* player = nullptr;
    for (CPlayer* candidate : m_World.GetPlayers())
        if (candidate->playerId == playerId)
            player = candidate;
    if (player == nullptr) {
        Refuse(name, "no such player");
        return false;
    }
    // Paid once, and only what was offered: the value is 1 while the briefing is on offer.
    if (m_World.GetVariable(*player, name) != kOffered) {
        Refuse(name, "not offered");
        return false;
    }
    // This comes before the mercenary step, which reads the values back: a completed n10 stands at
    // 2 there, and UpdateMercenary takes that as the end of the hire. It also comes before the
    // payment, so a repeated completion no longer finds the value at 1.
    m_World.SetVariable(*player, name, kCompleted);
    CompleteMercenaryBriefing(*player, name);
    if (const CBriefingRecord* record = recordKey.empty() ? nullptr : m_World.FindBriefing(recordKey))
        PayRewards(*player, *record);
    m_World.CompileZoneScript(CompletionScript(playerId, name));
    if (m_World.GetGameMode() == kGameModeBriefing)
        for (int i = 0; i < kBriefingScriptRuns; ++i)
            m_World.RunZoneScript();
    return true;
}

void CBriefings::PayRewards(CPlayer& player, const CBriefingRecord& record)
{
    if (record.experience != 0.0f)
        m_World.GiveExperience(player, record.experience);
    // The fraction is cut towards zero: 12.9 adds 12 and -12.9 takes 12 away. The sum is not held
    // at zero here.
    player.party.money += static_cast<int32_t>(std::trunc(record.money));
    if (!record.giveItems.empty())
        m_World.GiveItems(player, record.giveItems);
    m_World.RemoveQuestItems(player, record.removeItems);
    for (const std::string& quest : record.giveQuests)
        m_World.RaiseVariable(player, quest, kOffered);
    for (const std::string& quest : record.completeQuests)
        m_World.SetVariable(player, quest, kCompleted);
    for (const std::string& zone : record.availableZones)
        m_World.RaiseVariable(player, zone, kOffered);
    for (const std::string& zone : record.completeZones)
        m_World.SetVariable(player, zone, kCompleted);
}

void CBriefings::CompleteMercenaryBriefing(CPlayer& player, const std::string& name)
{
    for (int i = 1; i <= kMercenaries; ++i) {
        const int32_t key = NameToObjectId(MercenaryName(i).c_str());
        if (platform::EqualNoCase(name, BriefingValue(8, i)))
            m_World.SetVariable(player, BriefingValue(8, i), 0.0f);
        // Value 10 takes the hero out of the party and the unit out of the world, while value 2
        // below only takes it out of the party.
        if (platform::EqualNoCase(name, BriefingValue(10, i))) {
            player.party.RemoveHero(key);
            m_World.RemoveUnit(key);
        }
        if (platform::EqualNoCase(name, BriefingValue(2, i)))
            player.party.RemoveHero(key);
        if (platform::EqualNoCase(name, BriefingValue(1, i)) || platform::EqualNoCase(name, BriefingValue(3, i))) {
            // The 2 marks a mercenary that has been hired before: once it is out of the party,
            // UpdateMercenary offers n3 for it instead of n1.
            m_World.SetVariable(player, HireValue(i), 2.0f);
            // The name comes from the unit standing in the world; without one the hero gets the
            // default prototype.
            std::string prototype = m_World.GetUnitPrototypeName(key);
            player.party.AddHero(MercenaryName(i), prototype.empty() ? kDefaultMercenaryPrototype : prototype, "");
        }
    }
    // This runs after the party has changed, because the values depend on who is in it now.
    UpdateMercenaryBriefings();
}

void CBriefings::UpdateMercenaryBriefings()
{
    for (CPlayer* player : m_World.GetPlayers()) {
        int living = 0;
        for (const CPartyHero& hero : player->party.heroes)
            if (m_World.IsUnitAlive(hero.unitKey))
                ++living;
        // One living hero is left out of the number: four living heroes pass 3, and a party with
        // none passes -1.
        for (int i = 1; i <= kMercenaries; ++i)
            UpdateMercenary(*player, i, living - 1);
    }
}

// Chooses one mercenary's values from party membership first, then n10, the hire value, n8 and the
// party's size. The order matters, as an earlier case hides the later ones. n11 is cleared at the
// start and comes back only for a mercenary who is neither in the party nor hired, with n10 at 0
// and n8 not at 1.
void CBriefings::UpdateMercenary(CPlayer& player, int i, int livingExtra)
{
    auto set = [&](int n, float value) { m_World.SetVariable(player, BriefingValue(n, i), value); };
    auto get = [&](int n) { return m_World.GetVariable(player, BriefingValue(n, i)); };
    const int32_t key = NameToObjectId(MercenaryName(i).c_str());
    const bool sameZone = platform::EqualNoCase(m_World.GetZoneName(), MercenaryZone(i));
    bool inParty = false;
    for (const CPartyHero& hero : player.party.heroes)
        inParty = inParty || hero.unitKey == key;

    set(11, 0.0f);
    if (inParty) {
        // In the party, n2 is the only value that can be on offer, and only in the mercenary's own
        // zone; a set n10 switches it off as well.
        if (get(10) != 0.0f) {
            for (int n : {8, 1, 2, 3, 9})
                set(n, 0.0f);
        } else {
            for (int n : {8, 1, 3, 9})
                set(n, 0.0f);
            set(2, sameZone ? 1.0f : 0.0f);
        }
        return;
    }
    const float hired = m_World.GetVariable(player, HireValue(i));
    // Clearing n10 together with the hire value makes this case happen once; the next update finds
    // the mercenary not hired and can set n11.
    if (get(10) != 0.0f) {
        for (int n : {8, 1, 2, 3, 9, 10})
            set(n, 0.0f);
        m_World.SetVariable(player, HireValue(i), 0.0f);
    } else if (hired != 0.0f) {
        // While n8 is on offer it holds back the others, and it is itself left alone.
        if (get(8) == 1.0f) {
            for (int n : {1, 2, 3, 9, 10})
                set(n, 0.0f);
        } else if (livingExtra > 1) {
            // More than one extra means at least three living heroes: n9 then replaces the offers
            // n1 and n3. With two living heroes the extra is 1 and the offer stands.
            for (int n : {1, 3, 8, 2})
                set(n, 0.0f);
            set(9, 1.0f);
        } else {
            set(1, hired == 1.0f ? 1.0f : 0.0f);
            set(3, hired == 1.0f ? 0.0f : 1.0f);
            for (int n : {8, 2, 9})
                set(n, 0.0f);
        }
    } else if (get(8) != 1.0f) {
        set(11, 1.0f);
    }
}

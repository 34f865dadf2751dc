// The party's way in and out of the server world: how a login finds its party by the server mode,
// party uploads, travel to other zones, leaving, briefings and the fall of the party leader.
#include <cctype>
#include <cmath>
#include <string>

#include "runtime/ConsoleStream.h"
#include "runtime/GameRules.h"
#include "game/players/PacketFields.h"
#include "game/players/PartyStore.h"
#include "game/players/Player.h"
#include "game/players/PlayerServer.h"
#include "game/players/PlayerWorld.h"
#include "game/players/MapList.h"
#include "world/objects/MapObject.h"

namespace {

// Zone and briefing names from a client are at most this long.
constexpr int kMaxNameLength = 63;
// The unit key that a lone hero of a party travelling in server mode 2 takes.
constexpr int32_t kTravellingHeroKey = 1000011214;
// The acknowledgement kind of a fallen party leader.
constexpr int32_t kLeaderFallenAck = 255;
// Game kinds of the game flow in which the party leader's death ends the journey.
constexpr int32_t kGameKindSingle = 1;
constexpr int32_t kGameKindCampaign = 3;

bool IsSafeName(const std::string& name)
{
    if (name.empty())
        return false;
    for (char c : name) {
        auto u = static_cast<unsigned char>(c);
        if (!(std::isalnum(u) || c == '_' || c == '-' || c == '.' || c == ' '))
            return false;
    }
    return name.find("..") == std::string::npos;
}

} // namespace

bool ReadName(CDataStream& in, std::string& name)
{
    name = ReadText(in, kMaxNameLength);
    return in.IsOk();
}

bool CPlayerServer::FindLoginParty()
{
    CParty& party = player->party;
    switch (m_world.GetServerMode()) {
    case 1:
        g_partyStore.LoadNamedParty(party);
        party.MarkReachableZones(g_mapList);
        return true;
    case 2:
    case 3:
        if (player->accountKey < 0 || !g_partyStore.FindParty(static_cast<uint32_t>(player->accountKey), party)) {
            NetOut() << "Player " << player->playerId << " logs in with an unknown account\n";
            return false;
        }
        return true;
    default:
        party.Clear(true);
        return true;
    }
}

int CPlayerServer::OnPartyUpload(CStateStream& in)
{
    CParty party;
    if (!party.Load(in, true) || party.heroes.size() != 1)
        return 0;
    // The party is stored in every server mode, though only modes 2 and 3 log in with it.
    // A connection keeps one party in the store: a new upload replaces its earlier one. A new
    // entry is made only while the store has room.
    uint32_t key = static_cast<uint32_t>(player->accountKey);
    if (player->accountKey <= 0 || !g_partyStore.HasParty(key)) {
        if (g_partyStore.parties.size() >= CPartyStore::kMaxStoredParties) {
            NetOut() << "Party store is full, the party of player " << player->playerId << " is not kept\n";
            return 1;
        }
        g_partyStore.NewAccountKey(key);
        player->accountKey = static_cast<int32_t>(key);
    }
    // The hero gets a key of the server's choosing: a client cannot pick the key of an object of
    // the world.
    party.heroes[0].unitKey = NextFreeObjectKey(m_world);
    g_partyStore.StoreParty(key, party);
    return 1;
}

bool CPlayerServer::IsKnownZone(const std::string& zone) const
{
    if (!IsSafeName(zone))
        return false;
    return g_mapList.Zones().empty() || g_mapList.FindZone(zone) != nullptr;
}

int CPlayerServer::OnUseExit(CStateStream& in)
{
    const int32_t exit = in.ReadInt32();
    if (!in.IsOk())
        return 0;
    std::string zone;
    int32_t entrance = 0;
    if (!m_world.GetZoneExit(exit, zone, entrance))
        return 0;
    Travel(zone, entrance);
    return 1;
}

int CPlayerServer::OnTravel(CStateStream& in)
{
    std::string zone;
    if (!ReadName(in, zone))
        return 0;
    const int32_t entrance = in.ReadInt32();
    if (!in.IsOk())
        return 0;
    if (!IsKnownZone(zone)) {
        NetOut() << "Player " << player->playerId << " asks to travel to an unknown zone\n";
        return 1;
    }
    Travel(zone, entrance);
    return 1;
}

int CPlayerServer::OnBriefingDone(CStateStream& in)
{
    std::string name;
    if (!ReadName(in, name))
        return 0;
    if (IsSafeName(name))
        m_world.CompleteBriefing(player->playerId, name);
    return 1;
}

void CPlayerServer::Travel(const std::string& zone, int32_t entrance)
{
    if (state != kInWorld)
        return;
    const int32_t kind = m_world.GetGameKind();
    if (kind == kGameKindSingle || kind == kGameKindCampaign) {
        CMapObject* leader = player->party.heroes.empty() ? nullptr : m_world.FindObject(player->party.heroes[0].unitKey);
        if (leader == nullptr || leader->IsDead()) {
            OnLeaderLost();
            if (!m_world.IsNetworkGame())
                return;
        }
    }
    if (deployed) {
        m_world.CollectParty(*player, nullptr);
        deployed = false;
    }
    state = kDropped;
    player->party.zone = zone;
    player->party.entrance = entrance;
    switch (m_world.GetServerMode()) {
    case 1:
        g_partyStore.StoreNamedParty(player->party);
        break;
    case 2:
        if (player->party.heroes.size() == 1)
            player->party.heroes[0].unitKey = kTravellingHeroKey;
        SendParty();
        break;
    default:
        break;
    }
    m_out.WriteUInt8(8);
    m_out.WriteString(zone.c_str());
    m_out.WriteInt32(entrance);
    Send();
}

void CPlayerServer::Leave()
{
    if (state == kInWorld && deployed) {
        m_world.CollectParty(*player, nullptr);
        deployed = false;
        if (m_world.GetServerMode() == 2)
            SendParty();
    }
    if (state != kDropped) {
        state = kDropped;
        m_out.WriteUInt8(1);
    }
    Send();
}

void CPlayerServer::ResendParty()
{
    if (state != kInWorld || !deployed)
        return;
    NetOut() << "Resending party of player " << player->playerId << "\n";
    m_world.PrepareResend(*player);
    SendParty();
    m_world.FinishResend(*player);
}

void CPlayerServer::StepResendCountdown()
{
    --resendCountdown;
    if (resendCountdown <= 0 && danger == 0)
        ResendParty();
}

void CPlayerServer::OnLeaderLost()
{
    CParty& party = player->party;
    CMapObject* leader = party.heroes.empty() ? nullptr : m_world.FindObject(party.heroes[0].unitKey);
    if (!m_world.IsNetworkGame()) {
        m_out.WriteUInt8(9);
        if (leader != nullptr)
            SendUnitValue(leader->GetKey(), kLeaderFallenAck);
        return;
    }
    const bool oneHero = party.heroes.size() == 1;
    const int32_t fallenKey = oneHero ? party.heroes[0].unitKey : -1;
    int32_t newKey = fallenKey;
    if (oneHero) {
        const auto loss = static_cast<int32_t>(std::lround(party.money * g_gameRules.lostMoney));
        party.money -= loss;
        if (leader != nullptr)
            SendUnitValue(leader->GetKey(), kLeaderFallenAck);
        // The hero comes back under a new key: a million above the fallen one, then the first key
        // that no object of the world uses.
        newKey = fallenKey <= 1000999999 ? fallenKey + 1000000 : fallenKey;
        while (m_world.IsObjectKeyUsed(newKey))
            ++newKey;
        // What the hero lost lies with its corpse.
        m_world.DropFallenHeroGoods(*player, fallenKey, loss);
        player->ClearItems();
    }
    if (deployed) {
        m_world.CollectParty(*player, nullptr);
        deployed = false;
    }
    if (oneHero) {
        party.heroes[0].unitKey = newKey;
        m_world.ApplyDeathPenalty(party.heroes[0]);
    }
    SendParty();
    viewPoint.z = -1313.0f;
    if (!deployed) {
        m_world.DeployParty(*player, nullptr);
        deployed = true;
    }
    if (oneHero)
        m_world.ShareKnownCorpses(fallenKey, newKey);
}

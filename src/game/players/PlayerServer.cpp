#include "game/players/PlayerServer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "runtime/ConsoleStream.h"
#include "core/base/PrintableText.h"
#include "core/math/IsaacRandom.h"
#include "core/ports/MessagePort.h"
#include "game/players/PacketFields.h"
#include "game/players/Party.h"
#include "game/players/Player.h"
#include "game/players/PlayerWorld.h"
#include "net/packets/PacketBlock.h"
#include "world/objects/MapObject.h"
#include "world/objects/MapObjectServer.h"
#include "world/units/Unit.h"

namespace {

// Every server half expands its blocks into this one stream, one dispatch at a time.
CStateStream& SharedIncoming()
{
    static CStateStream stream;
    return stream;
}

} // namespace

void CLoginRecord::Write(CDataStream& stream) const
{
    stream.WriteInt32(version);
    stream.Write(name, kTextSize);
    stream.Write(passPhrase, kTextSize);
    stream.WriteInt32(accountKey);
}

void CLoginRecord::Read(CDataStream& stream)
{
    version = stream.ReadInt32();
    stream.Read(name, kTextSize);
    stream.Read(passPhrase, kTextSize);
    accountKey = stream.ReadInt32();
}

int32_t NextFreeObjectKey(CPlayerServerWorld& world)
{
    // Counted from the bottom of the name-made keys: the hero stays a named unit, that is a hero
    // under the full character rules (maximum hit points and mana from its experience and stats,
    // its armour, its skills), as it is in its own zone.
    constexpr int32_t kFirstNameKey = 1000000000;
    static int32_t counter = 16;
    while (world.IsObjectKeyUsed(kFirstNameKey + counter))
        ++counter;
    return kFirstNameKey + counter++;
}

std::vector<CVector> FormationOffsets(const std::vector<CVector>& positions)
{
    std::vector<CVector> offsets(positions.size(), CVector{0.0f, 0.0f, 0.0f});
    if (positions.size() < 2)
        return offsets;
    float cx = 0.0f;
    float cy = 0.0f;
    for (const CVector& p : positions) {
        cx += p.x;
        cy += p.y;
    }
    cx /= static_cast<float>(positions.size());
    cy /= static_cast<float>(positions.size());
    for (size_t i = 0; i < positions.size(); ++i) {
        float dx = positions[i].x - cx;
        float dy = positions[i].y - cy;
        float length = std::sqrt(dx * dx + dy * dy);
        offsets[i] = length > 0.0f ? CVector{dx / length, dy / length, 0.0f} : CVector{dx, dy, 0.0f};
    }
    return offsets;
}

CPlayerServer::CPlayerServer(CPlayerServerWorld& world) : m_world(world)
{
    DrawResendCountdown();
}

void CPlayerServer::DrawResendCountdown()
{
    resendCountdown = static_cast<int32_t>(GetIsaacRandom().Next() % 901) + 900;
}

void CPlayerServer::Reset()
{
    CPlayerConnection::Reset();
    ForgetTables();
    state = kNew;
    viewOverride = -1;
    deployed = false;
    deployment.clear();
    danger = 0;
    ClearExtraView();
    AllowRequests();
    m_deferred.Reset();
    DrawResendCountdown();
}

void CPlayerServer::ForgetTables()
{
    described.ReleaseAll();
    ForgetEffects();
    extraView.Clear();
    visible.Clear();
}

int CPlayerServer::Send()
{
    return PostOutgoing("server to client, size = ", " squeezed to ") ? 1 : 0;
}

int CPlayerServer::Receive()
{
    if (state == kDropped)
        return 0;
    CMessagePort* port = GetPort();
    if (port == nullptr)
        return 0;
    CStateStream& in = SharedIncoming();
    if (m_deferred.GetSize() > 0) {
        // What waited from the last tick comes first, in its order.
        in.Reset();
        in.Write(m_deferred.GetBuffer(), m_deferred.GetSize());
        in.Seek(0);
        in.SetOk(true);
        m_deferred.Reset();
        if (!DispatchIncoming(in))
            return 0;
    }
    while (m_deferred.GetSize() == 0 && port->HasMessage()) {
        if (!ExpandNext(*port, in)) {
            NetOut() << "Serv damaged block from player " << player->playerId << "\n";
            return 0;
        }
        if (!DispatchIncoming(in))
            return 0;
    }
    return 1;
}

bool CPlayerServer::DispatchIncoming(CStateStream& in)
{
    static const char* const texts[3] = {"Serv packet has no handler prevID=%x curID=%x",
                                         "Serv error during parsing command prevID=%x curID=%x",
                                         "Serv pkt read error prevID=%x curID=%x"};
    bool deferred = false;
    if (!DispatchBlock(in, texts, &deferred) || state == kDropped)
        return false;
    if (deferred)
        m_deferred.Write(in.GetBuffer() + in.GetPosition(), in.GetRemaining());
    return true;
}

CPlayerConnection::Handled CPlayerServer::Handle(uint8_t id, CStateStream& in)
{
    // Before login only the login and the party upload are taken; the rest of such a block is
    // dropped without failure.
    if (state == kNew && id != 0 && id != 8)
        return Handled::Skip;
    // Requests that cost the server much (a whole party to read, everything to describe again) are
    // counted before anything of them is read; beyond the allowance they wait for the next tick.
    if ((id == 2 || id == 8 || id == 80) && !TakeCostlyRequest())
        return Handled::Defer;
    int result = 0;
    switch (id) {
    case 0:
        result = OnLogin(in);
        break;
    case 1:
        Leave();
        result = 1;
        break;
    case 3:
        result = OnUseExit(in);
        break;
    case 6:
        result = OnTravel(in);
        break;
    case 7:
        result = OnBriefingDone(in);
        break;
    case 2:
        result = OnForgetKnown();
        break;
    case 4:
        result = OnLeaveWorld(in);
        break;
    case 5:
        result = OnEnterWorld();
        break;
    case 8:
        result = OnPartyUpload(in);
        break;
    case 9:
        result = OnReady();
        break;
    case 16:
        result = OnPause(in);
        break;
    case 48:
    case 49:
    case 50:
    case 51:
    case 52:
    case 53:
    case 54:
    case 55:
    case 56:
    case 57:
    case 58:
    case 59:
        result = OnUnitOrder(id, in);
        break;
    case 64:
        result = OnViewPoint(in);
        break;
    case 80:
        result = OnPartyReturn(in);
        break;
    default:
        return Handled::NoHandler;
    }
    if (!in.IsOk() || result == 0)
        return Handled::Failed;
    // A player dropped by this packet (refused, left, travelled) is handled no further: the rest
    // of its block is not carried out.
    return state == kDropped ? Handled::Skip : Handled::Ok;
}

int CPlayerServer::OnPartyReturn(CStateStream& in)
{
    // The party comes back from the client's screens; it replaces the player's only when read
    // completely, and without named values: the server's own stay.
    CStateStream block;
    if (!in.ReadBlock(block))
        return 1;
    block.Seek(0);
    CParty returned;
    if (!returned.Load(block, false))
        return 1;
    // The heroes' units are the world's objects: the client brings back the heroes the server
    // gave it, under their keys, and never heroes or keys of its own choosing.
    const auto& mine = player->party.heroes;
    const auto& theirs = returned.heroes;
    const bool sameHeroes = mine.size() == theirs.size() &&
                            std::equal(mine.begin(), mine.end(), theirs.begin(),
                                       [](const CPartyHero& a, const CPartyHero& b) { return a.unitKey == b.unitKey; });
    if (!sameHeroes) {
        NetOut() << "Player " << player->playerId << " returns a party with heroes the server did not give\n";
        return 1;
    }
    returned.values = player->party.values;
    player->party.Assign(returned);
    return 1;
}

int CPlayerServer::OnLogin(CStateStream& in)
{
    CLoginRecord record;
    record.Read(in);
    if (!in.IsOk() || state != kNew)
        return 0;
    if (record.version != CLoginRecord::kVersion) {
        std::string format = m_world.GetServerMessage("SrvErrMsg", "WrongClientVersion");
        // The message file's text is a format with two integers; only %i/%d are let through, so a
        // damaged file cannot make the formatter read what is not there.
        char text[256] = {};
        std::string safe;
        int arguments = 0;
        for (size_t i = 0; i < format.size(); ++i) {
            if (format[i] == '%' && i + 1 < format.size() && (format[i + 1] == 'i' || format[i + 1] == 'd') &&
                arguments < 2) {
                safe += arguments++ == 0 ? "%1$d" : "%2$d";
                ++i;
            } else if (format[i] == '%') {
                safe += "%%";
            } else {
                safe += format[i];
            }
        }
        std::snprintf(text, sizeof text, safe.c_str(), 1, 0);
        m_out.WriteUInt8(17);
        m_out.WriteString(text);
        state = kDropped;
        return 1;
    }
    // Each over its first 63 bytes, at least one character before the end.
    if (!IsPrintableText(record.name, CLoginRecord::kTextSize - 1, 1) ||
        !IsPrintableText(record.passPhrase, CLoginRecord::kTextSize - 1, 1))
        return 0;
    record.name[CLoginRecord::kTextSize - 1] = 0;
    record.passPhrase[CLoginRecord::kTextSize - 1] = 0;
    if (!FindLoginParty())
        return 0;
    SendLoginAnswer(player->GetKey());
    SendParty();
    state = kInWorld;
    return 1;
}

bool CPlayerServer::TakeCostlyRequest()
{
    return m_costlyRequests++ < kCostlyRequestsPerTick;
}

int CPlayerServer::OnForgetKnown()
{
    player->ForgetKnown();
    SendParty();
    return 1;
}

int CPlayerServer::OnLeaveWorld(CStateStream& in)
{
    int32_t value = in.ReadInt32();
    if (!in.IsOk() || state != kInWorld)
        return 0;
    player->mode = value;
    // The heroes come back from the camp or the exchange screen where they stood.
    if (deployed) {
        m_world.CollectParty(*player, &deployment);
        deployed = false;
    }
    SendParty();
    SendMode(player->mode, m_world.GetWorldTick());
    player->pendingUpdates &= ~static_cast<uint32_t>(CPlayer::kPendingStatus);
    state = kOutOfWorld;
    return 1;
}

int CPlayerServer::OnEnterWorld()
{
    if (state != kOutOfWorld)
        return 0;
    state = kInWorld;
    player->mode = m_world.GetGameMode();
    m_world.DeployParty(*player, &deployment);
    deployed = true;
    player->pendingUpdates |= CPlayer::kPendingStatus;
    return 1;
}

int CPlayerServer::OnReady()
{
    if (state != kAwaitReady)
        return 0;
    state = kInWorld;
    if (!deployed) {
        m_world.DeployParty(*player, nullptr);
        deployed = true;
    }
    return 1;
}

int CPlayerServer::OnPause(CStateStream& in)
{
    uint8_t request = in.ReadUInt8();
    if (!in.IsOk())
        return 0;
    if (request != 0 && m_world.IsNetworkGame() && m_world.HasLiveServerLink()) {
        // Only the first ready peer's player pauses a hosted zone; while no peer is ready, nobody.
        const int32_t peer = m_world.GetFirstReadyPeerKey();
        if (peer == -1 || player->party.heroes.empty() || player->party.heroes[0].unitKey != peer)
            return 1;
        m_world.AnnouncePause(peer);
    }
    m_world.SetPausedByPlayer(request != 0);
    return 1;
}

int CPlayerServer::OnViewPoint(CStateStream& in)
{
    float x = in.ReadFloat();
    float y = in.ReadFloat();
    if (!in.IsOk())
        return 0;
    if (std::isfinite(x) && std::isfinite(y)) {
        viewPoint.x = x;
        viewPoint.y = y;
    }
    return 1;
}

void CPlayerServer::SendLoginAnswer(int32_t playerKey)
{
    m_out.WriteUInt8(0);
    m_out.WriteInt32(playerKey);
}

void CPlayerServer::SendZoneBlock(CMemoryStream& block)
{
    m_out.WriteUInt8(2);
    WritePacketBlock(m_out, block);
}

void CPlayerServer::SendCameraSetup(const CVector& point, float heading, int32_t viewKind)
{
    viewPoint = point;
    m_out.WriteUInt8(4);
    WriteVector(m_out, point);
    m_out.WriteFloat(heading);
    m_out.WriteInt32(viewKind);
}

void CPlayerServer::SendMode(int32_t mode, int32_t tick)
{
    m_out.WriteUInt8(7);
    m_out.WriteInt32(mode);
    m_out.WriteInt32(tick);
}

void CPlayerServer::SendAppear(CMapObject* object)
{
    m_out.WriteUInt8(64);
    m_out.WriteInt32(object->GetKey());
    m_out.WriteInt32(static_cast<int32_t>(object->GetClassId()));
    m_out.WriteInt32(object->GetUserValue());
    m_out.WriteInt32(static_cast<int32_t>(object->GetState()));
    for (int i = 0; i < 3; ++i)
        m_out.WriteFloat(object->GetMorphParameters()[i]);
    m_out.WriteString(object->questName.c_str());
    m_out.WriteString(object->GetModelName().c_str());
    // The two skins are the names that the object's map record gave its server half; "none" is
    // no skin, as for an object without such a half or one made without a record.
    const auto* half = dynamic_cast<const CMapObjectServer*>(object->GetMapHalf());
    auto skin = [](const std::string& name) { return name.empty() ? "none" : name.c_str(); };
    m_out.WriteString(half != nullptr ? skin(half->firstText) : "none");
    m_out.WriteString(half != nullptr ? skin(half->secondText) : "none");
    const auto& parts = object->GetPartNames();
    m_out.WriteUInt16(static_cast<uint16_t>(parts.size()));
    for (const std::string& part : parts)
        m_out.WriteString(part.c_str());
    // A unit's name and the index of its unit prototype, which the client's copy takes its base
    // values from.
    const auto* unit = dynamic_cast<const CUnit*>(object);
    m_out.WriteString(unit != nullptr ? object->GetName() : "");
    m_out.WriteInt32(unit != nullptr ? unit->voicePrototype : 0);
    // The block against the creation state; an object never coded since its creation codes its
    // (empty) delta first, so that the block exists.
    if ((object->GetState() & CMapObject::kChanged) || object->GetUpdateState().GetPackedA().GetSize() == 0)
        object->WriteDeltaUpdate();
    WriteStreamBytes(m_out, object->GetUpdateState().GetPackedA());
    player->AddKnown(object);
}

void CPlayerServer::SendUpdate(CMapObject* object)
{
    m_out.WriteUInt8(65);
    m_out.WriteInt32(object->GetKey());
    WriteStreamBytes(m_out, object->GetUpdateState().GetPackedB());
}

void CPlayerServer::SendDisappear(int32_t key)
{
    player->ForgetKnownObject(key);
    m_out.WriteUInt8(66);
    m_out.WriteInt32(key);
}

void CPlayerServer::ForgetObject(CMapObject* object)
{
    if (player->ForgetKnownObject(object->GetKey())) {
        int kept = 0;
        for (CBaseObject* entry : described) {
            if (entry == object)
                entry->Release();
            else
                described[kept++] = entry;
        }
        described.SetSize(kept);
        m_out.WriteUInt8(66);
        m_out.WriteInt32(object->GetKey());
    }
    extraView.RemoveObject(object);
    visible.RemoveObject(object);
}

void CPlayerServer::SendStatus(bool paused)
{
    // The group is ordered by key.
    std::vector<CMapObject*> shown;
    for (const auto& member : visible.Members())
        shown.push_back(static_cast<CMapObject*>(member.Get()));
    danger = m_world.AssessDanger(*player, shown);
    std::vector<int32_t> group;
    m_world.CollectHeroGroup(*player, group);
    m_out.WriteUInt8(96);
    m_out.WriteUInt8(paused ? 1 : 0);
    m_out.WriteInt32(viewOverride);
    m_out.WriteInt32(static_cast<int32_t>(shown.size()));
    for (CMapObject* object : shown)
        m_out.WriteInt32(object->GetKey());
    m_out.WriteInt32(danger);
    m_out.WriteInt32(static_cast<int32_t>(group.size()));
    for (int32_t key : group)
        m_out.WriteInt32(key);
}

void CPlayerServer::SendWeather(uint8_t kind, uint16_t strength)
{
    m_out.WriteUInt8(112);
    m_out.WriteUInt8(kind);
    m_out.WriteUInt16(strength);
}

void CPlayerServer::SendTime(float hour, float rate)
{
    m_out.WriteUInt8(113);
    m_out.WriteFloat(hour);
    // A stopped clock reports an infinite rate; the wire carries 0, the rate that stops the
    // client's clock, never an infinity.
    m_out.WriteFloat(std::isfinite(rate) ? rate : 0.0f);
}

void CPlayerServer::SendWind(const CVector& direction, float force)
{
    m_out.WriteUInt8(114);
    WriteVector(m_out, direction);
    m_out.WriteFloat(force);
}

void CPlayerServer::SendFaderBytes(CMemoryStream& fader)
{
    m_out.WriteUInt8(115);
    WriteStreamBytes(m_out, fader);
}

CPlayerServer* ServerEnd(CPlayer& player)
{
    return dynamic_cast<CPlayerServer*>(player.GetConnection());
}

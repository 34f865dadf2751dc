/*
 * Runs the client's end of the game protocol: it logs in, sends what was queued and turns the
 * server's packets into changes of the player and the client world. Requests such as Travel or
 * SendPause only append to m_out, and Update sends the collected bytes. Receive expands a message
 * into m_in for dispatch, and Handle picks the reader by packet id. The state goes from not logged
 * in over login sent to in world, and from there out of the world and back. Objects are found
 * through the player's known map, which has to agree with what the server believes the client
 * holds.
 */
#include "game/players/PlayerClient.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "runtime/ConsoleStream.h"
#include "core/ports/MessagePort.h"
#include "game/players/PacketFields.h"
#include "game/players/Player.h"
#include "game/players/PlayerManager.h"
#include "game/players/PlayerServer.h"
#include "game/players/PlayerWorld.h"
#include "net/packets/PacketBlock.h"
#include "world/effects/Effect.h"
#include "world/items/Item.h"
#include "world/items/ItemManager.h"
#include "world/objects/MapObject.h"
#include "world/units/Unit.h"
#include "world/units/UnitSpecific.h"
#include "world/rules/UnitsDatabase.h"

namespace {

// Texts read from the server are at most this long; a longer one fails the packet.
constexpr int kMaxName = 255;

std::string ReadText(CDataStream& in)
{
    return ReadText(in, kMaxName);
}

} // namespace

void CPlayerClient::Reset()
{
    CPlayerConnection::Reset();
    m_in.Reset();
    // SetPort calls this last, so the first Update that finds the new port connected logs in
    // again.
    state = kNotLoggedIn;
    hold = false;
    viewKeys.clear();
    heroGroupKeys.clear();
}

int CPlayerClient::Send()
{
    CMessagePort* port = GetPort();
    if (port == nullptr)
        return 1;
    // A lost connection is a failure, and the queued bytes are dropped instead of waiting for
    // another connection. Having no port at all counts as success.
    if (!port->IsConnected()) {
        m_out.Reset();
        return 0;
    }
    return PostOutgoing("client to server, size = ", " squeezed size = ") ? 1 : 0;
}

int CPlayerClient::Update()
{
    switch (state) {
    case kNotLoggedIn: {
        CMessagePort* port = GetPort();
        if (port == nullptr || !port->IsConnected())
            return 1;
        // An uploaded party goes into the block ahead of the login record, so it is read before
        // the login.
        if (uploadParty != 0) {
            m_out.WriteUInt8(8);
            player->party.Save(m_out, true);
        }
        CLoginRecord record;
        std::strcpy(record.name, kLoginName);
        std::strcpy(record.passPhrase, kLoginPassPhrase);
        record.accountKey = player->accountKey;
        m_out.WriteUInt8(0);
        record.Write(m_out);
        // The state moves on before the send, so a failed send is not followed by a second login
        // record. Only Reset brings the state back to kNotLoggedIn.
        state = kLoginSent;
        return Send();
    }
    // Until the login answer arrives Update sends nothing; whatever other methods queue meanwhile
    // stays in m_out and goes out once OnLoginAnswer has set kInWorld.
    case kLoginSent:
        return 1;
    case kInWorld:
        // With a known focus the block is never empty here, so each update in the world sends.
        // Without one, only queued messages cause a send.
        if (focusKnown) {
            m_out.WriteUInt8(64);
            m_out.WriteFloat(focus.x);
            m_out.WriteFloat(focus.y);
        }
        return m_out.GetSize() == 0 ? 1 : Send();
    // Out of the world no focus is written, but queued bytes still go out, among them the packet 4
    // with which LeaveWorld announced the departure.
    default:
        if (m_out.GetSize() == 0)
            return 1;
        return Send();
    }
}

int CPlayerClient::Receive()
{
    static const char* const texts[3] = {"Packet has no handler prevID=%x curID=%x\n",
                                         "Error during parsing update prevID=%x curID=%x\n",
                                         "Pkt read error prevID=%x curID=%x\n"};
    CMessagePort* port = GetPort();
    if (port == nullptr)
        return 0;
    // No waiting message is a success, while a missing port is a failure here, unlike in Send. At
    // most one block is handled per call.
    if (!port->HasMessage())
        return 1;
    if (!ExpandNext(*port, m_in)) {
        NetOut() << "Damaged block from the server\n";
        lastFailure = "Damaged block from the server";
        return 0;
    }
    return DispatchBlock(m_in, texts) ? 1 : 0;
}

void CPlayerClient::OnUnitChanged(CMapObject* unit)
{
    if (unit == nullptr || player == nullptr)
        return;
    // CPlayer changes its unit map before it calls this, so OwnsUnit already gives the new state.
    // For a network party of one hero with unit key 12, gaining that unit sets the hero key to 12
    // and losing it sets -1; larger parties leave the hero key alone.
    const bool owned = player->OwnsUnit(unit->GetKey());
    m_world.OnUnitOwnerChanged(unit, owned);
    const CParty& party = player->party;
    if (m_world.IsNetworkGame() && party.heroes.size() == 1 && party.heroes[0].unitKey == unit->GetKey())
        m_world.SetNetworkHeroKey(owned ? unit->GetKey() : -1);
}

void CPlayerClient::LeaveWorld(int32_t value)
{
    m_out.WriteUInt8(4);
    m_out.WriteInt32(value);
    state = kOutOfWorld;
}

// Brings a player who is out of the world back in before another request, and does nothing in any
// other state. After LeaveWorld, Travel therefore queues packets 80, 5 and 6 in that order; from
// inside the world it queues only 6. The result tells whether the prefix was written.
bool CPlayerClient::WriteReturnPrefix()
{
    if (state != kOutOfWorld)
        return false;
    m_world.SaveNetworkProfile();
    SendPartyData();
    m_out.WriteUInt8(5);
    state = kInWorld;
    return true;
}

void CPlayerClient::EnterWorld()
{
    WriteReturnPrefix();
}

void CPlayerClient::UseExit(int32_t exit)
{
    WriteReturnPrefix();
    m_out.WriteUInt8(3);
    m_out.WriteInt32(exit);
}

void CPlayerClient::Travel(const std::string& zone, int32_t entrance)
{
    WriteReturnPrefix();
    m_out.WriteUInt8(6);
    m_out.WriteString(zone.c_str());
    m_out.WriteInt32(entrance);
}

void CPlayerClient::SendPartyData()
{
    m_out.WriteUInt8(80);
    // The party is saved into a stream of its own because it travels as a block, unlike the upload
    // before the login, which is written straight into m_out.
    CStateStream party;
    player->party.Save(party, false);
    m_out.WriteBlock(party);
}

void CPlayerClient::StartRecording(const std::string& file)
{
    CMessagePort* port = GetPort();
    if (port == nullptr)
        return;
    // The server describes everything anew: what the client holds goes first, so that the new
    // descriptions do not meet keys it still knows.
    ForgetEverything();
    m_out.WriteUInt8(2);
    port->StartRecording(file);
}

void CPlayerClient::StopRecording()
{
    if (CMessagePort* port = GetPort())
        port->StopRecording();
}

void CPlayerClient::AppendIncoming(CMemoryStream& stream)
{
    // Reading and writing share one position in m_in. The new bytes go to the end, and the reader
    // is then put back where it stood, so unread packets still come first.
    const int position = m_in.GetPosition();
    m_in.Seek(m_in.GetSize());
    m_in.Write(stream.GetBuffer(), stream.GetSize());
    m_in.Seek(position);
}

void CPlayerClient::SendReady()
{
    m_out.WriteUInt8(9);
}

void CPlayerClient::SendPause(bool flag)
{
    m_out.WriteUInt8(16);
    m_out.WriteUInt8(flag ? 1 : 0);
}

CPlayerConnection::Handled CPlayerClient::Handle(uint8_t id, CStateStream& in)
{
    int result = 0;
    switch (id) {
    case 0:
        result = OnLoginAnswer(in);
        break;
    case 1:
        // The player is reset and its port let go, so GetPort gives null from here on. The case
        // returns at once, past the stream check at the end.
        player->ReleasePort();
        m_world.OnDropped();
        return Handled::Skip;
    case 2:
        result = OnZone(in);
        break;
    case 4:
        result = OnCamera(in);
        break;
    case 7:
        result = OnMode(in);
        break;
    case 17:
        result = OnRefused(in);
        break;
    case 3:
    case 5:
    case 6:
    case 12:
    case 20:
        result = OnItems(id, in);
        break;
    case 8:
    case 9:
    case 10:
    case 11:
    case 13:
    case 14:
    case 15:
    case 18:
    case 19:
    case 21:
    case 22:
    case 23:
    case 24:
    case 25:
    case 67:
    case 129:
    case 130:
    case 131:
        result = OnEvent(id, in);
        break;
    case 64:
        result = OnObjectAppears(in);
        break;
    case 65:
        result = OnObjectUpdate(in);
        break;
    case 66:
        result = OnObjectGone(in);
        break;
    case 80:
    case 81:
    case 82:
        result = OnEffect(id, in);
        break;
    case 96:
        result = OnStatus(in);
        break;
    // Packets 112 to 114 set the result to 1 even when they are cut short. The world is then left
    // as it was, and the stream check after the switch turns the outcome into Failed.
    case 112: {
        uint8_t kind = in.ReadUInt8();
        uint16_t strength = in.ReadUInt16();
        if (in.IsOk())
            m_world.SetRain(kind, static_cast<float>(strength));
        result = 1;
        break;
    }
    case 113: {
        float hour = in.ReadFloat();
        float rate = in.ReadFloat();
        if (in.IsOk())
            m_world.SetClock(hour, rate);
        result = 1;
        break;
    }
    case 114: {
        CVector direction;
        direction.x = in.ReadFloat();
        direction.y = in.ReadFloat();
        direction.z = in.ReadFloat();
        float force = in.ReadFloat();
        if (in.IsOk())
            m_world.SetWindFromServer(direction, force);
        result = 1;
        break;
    }
    case 115:
        result = m_world.ReadFader(in) ? 1 : 0;
        break;
    case 128:
        result = OnParty(in);
        break;
    default:
        return Handled::NoHandler;
    }
    // A handler's 1 does not count when the stream ran out while it was reading, so a reader may
    // leave its last check to this line.
    if (!in.IsOk())
        return Handled::Failed;
    return result != 0 ? Handled::Ok : Handled::Failed;
}

int CPlayerClient::OnLoginAnswer(CStateStream& in)
{
    int32_t key = in.ReadInt32();
    if (!in.IsOk())
        return 0;
    state = kInWorld;
    // The local player takes the key the server knows it by; a key of another player of this
    // world is refused and the player keeps its own.
    if (auto* manager = dynamic_cast<CPlayerManager*>(player->GetManager()); manager != nullptr &&
                                                                             !manager->ChangeKey(player, key))
        NetOut() << "The server's player key " << key << " belongs to another player\n";
    return 1;
}

int CPlayerClient::OnRefused(CStateStream& in)
{
    NetOut() << ReadText(in) << "\n";
    return 1;
}

int CPlayerClient::OnZone(CStateStream& in)
{
    CStateStream block;
    // The block is read before the reset, so a packet without a readable block leaves the player's
    // tables alone. The reset must precede the new zone's objects, because OnObjectAppears refuses
    // a key that is still known.
    if (!ReadPacketBlock(in, block))
        return 0;
    player->Reset();
    return m_world.LoadZone(block) ? 1 : 0;
}

int CPlayerClient::OnCamera(CStateStream& in)
{
    CVector point;
    point.x = in.ReadFloat();
    point.y = in.ReadFloat();
    point.z = in.ReadFloat();
    float heading = in.ReadFloat();
    int32_t viewKind = in.ReadInt32();
    if (!in.IsOk())
        return 0;
    m_world.SetLookAt(point, heading, viewKind);
    return 1;
}

int CPlayerClient::OnMode(CStateStream& in)
{
    int32_t mode = in.ReadInt32();
    int32_t tick = in.ReadInt32();
    if (!in.IsOk())
        return 0;
    player->previousMode = player->mode;
    // While hold is set, the packet is accepted but the mode stays. With mode 1 and an incoming 3,
    // previousMode becomes 1 and mode remains 1, and the world hears nothing.
    if (hold)
        return 1;
    player->mode = mode;
    m_world.SetScreen(mode, tick);
    if (mode == kDialogueMode)
        m_world.ReloadMouthTextures();
    // Reports each owned unit to the world again under the new mode. The map is being walked, so
    // nothing called from here may remove an owned unit.
    for (auto& [key, unit] : player->ownedUnits)
        OnUnitChanged(unit);
    if (m_world.IsNetworkGame())
        m_world.InitNetworkQuests();
    return 1;
}

int CPlayerClient::OnObjectAppears(CStateStream& in)
{
    constexpr uint32_t kStateKeptFromServer = 0x8;
    int32_t key = in.ReadInt32();
    int32_t classId = in.ReadInt32();
    int32_t prototypeValue = in.ReadInt32();
    uint32_t stateWord = in.ReadUInt32();
    float morph[3];
    for (float& m : morph)
        m = in.ReadFloat();
    std::string questName = ReadText(in);
    if (!in.IsOk())
        return 0;
    CObjectLook look;
    look.model = ReadText(in);
    look.firstSkin = ReadText(in);
    look.secondSkin = ReadText(in);
    uint16_t partCount = in.ReadUInt16();
    // Each name takes at least its terminating byte.
    if (!in.IsOk() || partCount > in.GetRemaining())
        return 0;
    look.parts.reserve(partCount);
    for (uint16_t i = 0; i < partCount && in.IsOk(); ++i)
        look.parts.push_back(ReadText(in));
    look.unitName = ReadText(in);
    look.prototypeIndex = in.ReadInt32();
    if (!in.IsOk())
        return 0;
    if (player->FindKnown(key) != nullptr)
        return 0;
    CMapObject* object = m_world.CreateObject(classId, key, look);
    if (object == nullptr)
        return 0;
    // The known map holds the object from here on, so that a failure below lets it go too.
    player->AddKnown(object);
    // Gives up the count that came with the creation, now that the known map holds its own. From
    // here the map keeps the object alive.
    object->Release();
    object->SetUserValue(prototypeValue);
    object->SetMorphParameters(morph[0], morph[1], morph[2]);
    object->SetQuestName(questName.c_str());
    // Only bit 0x8 is taken from the server, and it is added to the bits already set: a state word
    // of 0xB contributes 0x8 and its lower two bits are ignored.
    object->SetState(object->GetState() | (stateWord & kStateKeptFromServer));
    if (auto* unit = dynamic_cast<CUnit*>(object)) {
        // An index the client's units database lacks leaves the unit without a prototype. The
        // summaries keep their cleared creation state: the server coded them against the one it
        // wrote when it made the unit, and a word it left unchanged is taken from ours.
        const CUnitPrototype* prototype = g_unitsDatabase.GetPrototype(look.prototypeIndex);
        unit->SetVoicePrototype(prototype != nullptr ? look.prototypeIndex : -1);
    }
    if (!m_world.DressObject(*object, look))
        return 0;
    // The creation state is the baseline of the first update, as on the server.
    object->WriteFullUpdate();
    if (object->ReadUpdate(0, in) == 0 || !in.IsOk())
        return 0;
    // The object enters the world only after its look and first update were read in full, so a
    // failed packet adds nothing half described to it.
    m_world.AddObject(object);
    // OnMode reloads the mouth textures when a dialogue begins. A unit that appears during the
    // dialogue comes too late for that and loads its own.
    if (player->mode == kDialogueMode)
        if (auto* unit = dynamic_cast<CUnit*>(object); unit != nullptr && unit->GetHalf() != nullptr)
            unit->GetHalf()->LoadMouthTexture();
    return 1;
}

int CPlayerClient::OnObjectUpdate(CStateStream& in)
{
    int32_t key = in.ReadInt32();
    if (!in.IsOk())
        return 0;
    CMapObject* object = player->FindKnown(key);
    // An unknown key fails the packet, since only the object itself can read the bytes that
    // follow.
    if (object == nullptr)
        return 0;
    if (object->ReadUpdate(1, in) == 0 || !in.IsOk())
        return 0;
    // A building or lever that moved or changed its figure carries its decks along.
    const ClassId classId = object->GetClassId();
    if (classId == ClassId::CBuilding || classId == ClassId::CLeverObject)
        m_world.RebuildObjectBridges(object);
    return 1;
}

int CPlayerClient::OnObjectGone(CStateStream& in)
{
    int32_t key = in.ReadInt32();
    if (!in.IsOk())
        return 0;
    CMapObject* object = player->FindKnown(key);
    if (object == nullptr)
        return 0;
    ForgetObject(object);
    return 1;
}

void CPlayerClient::ForgetObject(CMapObject* object)
{
    const int32_t key = object->GetKey();
    // An owned unit leaves the player through its owner, so that it points at no player after.
    if (auto* unit = dynamic_cast<CUnit*>(object); unit != nullptr && unit->GetOwnerPlayer() == player)
        unit->SetOwner(nullptr);
    // Does nothing when the owner change above already took the unit out of the map, and otherwise
    // drops it here. The known map's count is given back last, because it keeps the object alive
    // through these steps; the key is fetched at the start for the same reason.
    player->RemoveUnit(object);
    object->SetState(object->GetState() | 1);
    m_world.RemoveObject(key);
    player->ForgetKnownObject(key);
}

void CPlayerClient::ForgetEverything()
{
    // In key order, so that the objects leave the world alike on every client and in every run.
    for (int32_t key : player->KnownObjectKeys())
        if (CMapObject* object = player->FindKnown(key))
            ForgetObject(object);
    for (int32_t key : player->KnownEffectKeys()) {
        CEffect* effect = player->FindKnownEffect(key);
        if (effect == nullptr)
            continue;
        // The effect is marked finished while the known map's count still holds it; after the next
        // line the pointer must not be used.
        effect->SetState(effect->GetState() | CEffect::kFinished);
        player->ForgetKnownEffect(key);
    }
}

bool CPlayerClient::ReadKeys(CStateStream& in, std::vector<int32_t>& keys)
{
    int32_t n = 0;
    if (!ReadCount(in, 4, n))
        return false;
    keys.resize(static_cast<size_t>(n));
    for (int32_t& key : keys)
        key = in.ReadInt32();
    return in.IsOk();
}

int CPlayerClient::OnStatus(CStateStream& in)
{
    constexpr uint32_t kInView = 0x400000;
    // The player's mode while the party plays in a game zone.
    constexpr int32_t kPlayingMode = 1;
    bool paused = in.ReadUInt8() != 0;
    // The value is not used, but it has to be read to reach the key list behind it.
    in.ReadInt32(); // view override
    std::vector<int32_t> keys;
    if (!ReadKeys(in, keys))
        return 0;
    int32_t dangerLevel = in.ReadInt32();
    std::vector<int32_t> group;
    if (!ReadKeys(in, group))
        return 0;
    // Both lists were read in full before this first change, so a short packet leaves the old view
    // standing. With old keys 3 and 5 and new keys 5 and 7, object 3 loses the bit, 5 loses it and
    // gets it back, and 7 gains it; only 7 can raise an alert.
    for (int32_t key : viewKeys)
        if (CMapObject* object = player->FindKnown(key))
            object->SetState(object->GetState() & ~kInView);
    const std::vector<int32_t> before = std::move(viewKeys);
    viewKeys = std::move(keys);
    for (int32_t key : viewKeys) {
        CMapObject* object = player->FindKnown(key);
        if (object == nullptr)
            continue;
        object->SetState(object->GetState() | kInView);
        // Only a unit that was not in view before alerts: a repeated list sounds nothing.
        auto* unit = dynamic_cast<CUnit*>(object);
        // The alert is for units without an owner and only in playing mode, so the party's own
        // units and units seen in a dialogue raise none.
        if (unit != nullptr && !unit->HasOwner() && player->mode == kPlayingMode &&
            std::find(before.begin(), before.end(), key) == before.end())
            m_world.OnUnitCameIntoView(unit);
    }
    danger = dangerLevel;
    heroGroupKeys = std::move(group);
    m_world.SetStatus(paused, dangerLevel);
    return 1;
}

int CPlayerClient::OnParty(CStateStream& in)
{
    // Copied before the load, which may replace the named values, so that a network game can put
    // them back even after a load that failed halfway.
    const CVarMap kept = player->party.values;
    CStateStream block;
    bool loaded = in.ReadBlock(block);
    if (loaded) {
        block.Seek(0);
        loaded = player->party.Load(block, true);
    }
    if (loaded) {
        // Every item still charging keeps being followed.
        player->recharging.clear();
        CBaseManagerIterator walk;
        // An item with charge 3 of capacity 10 is listed and one with 10 of 10 is not. The list
        // was emptied first because its keys belonged to the items of the replaced party.
        for (CBaseObject* o = walk.First(player->party.GetItemManager()); o != nullptr; o = walk.Next())
            if (auto* item = dynamic_cast<CItem*>(o); item != nullptr && item->charge < item->chargeCapacity)
                player->recharging.push_back(item->GetKey());
    }
    // In a network game the client's own named values win. The rest follows even a failed read,
    // which then ends the block.
    if (m_world.IsNetworkGame())
        player->party.values = kept;
    m_world.RefreshQuestStates();
    NetOut() << "party received on client\n";
    m_world.OnPartyReceived();
    return loaded ? 1 : 0;
}

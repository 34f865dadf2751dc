/*
 * Answers script functions and carries out script commands against the server's world. RunCommand
 * sorts a command by its word into a player, world, presentation or unit path, and the unit path
 * narrows in stages from any object to a lever, then a unit's server half, then its brain.
 * Functions that find no object, player or loaded map mostly answer a neutral number, and commands
 * in the same position mostly do nothing. The paths share the world reference, an optional
 * presentation and the global party store, quest database and server link, so one variable word
 * can act on a hosted session or on a single player's party.
 */
#include "game/server/ServerScriptWorld.h"
#include "platform/FileSystem.h"

#include <cmath>
#include <cstdlib>
#include <ostream>
#include <vector>

#include "ai/brain/AggressionMotivation.h"
#include "ai/brain/CorpseWatcherMotivation.h"
#include "ai/brain/FearMotivation.h"
#include "ai/brain/FollowMotivation.h"
#include "ai/brain/GuardMotivation.h"
#include "ai/brain/PatrolMotivation.h"
#include "ai/brain/PlayerMotivation.h"
#include "ai/brain/SentryMotivation.h"
#include "ai/brain/SuspectionMotivation.h"
#include "ai/brain/UnitBrain.h"
#include "core/objects/BaseManager.h"
#include "core/objects/NameObjectId.h"
#include "runtime/Settings.h"
#include "world/items/Item.h"
#include <algorithm>
#include <strings.h>
#include "game/players/PartyStore.h"
#include "game/players/Player.h"
#include "game/players/PlayerManager.h"
#include "game/players/PlayerServer.h"
#include "game/server/AppPaths.h"
#include "game/server/GameFlow.h"
#include "game/server/QuestDatabase.h"
#include "game/server/WorldServer.h"
#include "net/Network.h"
#include "script/KeywordTable.h"
#include "script/Script.h"
#include "world/objects/MapObjectServer.h"
#include "world/objects/statics/LeverObject.h"
#include "world/rules/DamageRecord.h"
#include "world/units/Unit.h"
#include "world/units/server/UnitServer.h"

namespace {

constexpr uint32_t kHiddenBit = 0x10000;
// One bit with two opposite uses: ActivateTrap sets it to switch a trap on, while EnableLever
// clears it to switch a lever on.
constexpr uint32_t kTrapOrLeverBit = 0x80000;
constexpr uint32_t kLootedBit = 0x100000;
constexpr uint32_t kBlockedBit = 0x800000;
// The distance of a missing object: the single-precision float nearest to 10^30.
constexpr float kNoDistance = 1.0e30f;
// The object GetLeader names when the first player has no hero.
constexpr int32_t kDefaultLeaderKey = 1000011214;
// The client camera's state bit while a camera path plays.
constexpr uint32_t kCameraPlaying = 0x20;

// A colour component of SetBackGroundColor: through the 0..1 scale and back in single precision,
// then kept to its byte (a larger value would spill into the neighbouring component).
uint32_t ColourByte(float component)
{
    const float scaled = component * (1.0f / 255.0f) * 255.0f;
    // As the green component, 300 is 0x12C, and shifted left by 8 it would set bit 16, the lowest
    // bit of red. Here it becomes 255, and a negative component becomes 0.
    return static_cast<uint32_t>(std::clamp(ScriptRound(scaled), 0, 255));
}

// Script functions answer in floats, so a truth value has to become 1 or 0 before it is returned.
float Bool(bool value) { return value ? 1.0f : 0.0f; }

// A null object stays null through the cast, so callers can pass a missing script argument
// straight in and test the result once.
CMapObject* AsMapObject(CBaseObject* object) { return dynamic_cast<CMapObject*>(object); }

// Points into the server half itself, so the values are the live ones. The result is null for a
// missing object, one that is no map object, and one whose half is not a server half.
const CDefenceRecord* DefenceOf(CBaseObject* object)
{
    CMapObject* map = AsMapObject(object);
    auto* half = map != nullptr ? dynamic_cast<CMapObjectServer*>(map->GetMapHalf()) : nullptr;
    return half != nullptr ? &half->defence : nullptr;
}

// Reads the whole state word, changes one bit and writes it back, so the other bits survive. A
// missing object is ignored, which is why the callers do not test for it.
void SetStateBit(CBaseObject* object, uint32_t bit, bool on)
{
    if (object == nullptr)
        return;
    object->SetState(on ? object->GetState() | bit : object->GetState() & ~bit);
}

// The blow of InflictDamage: electrical damage of the amount, at the body, with skill 100.
CDamageRecord InflictedDamage(float amount)
{
    CDamageRecord record;
    for (float& share : record.amounts)
        share = 0.0f;
    // The loop above clears every share first, so this 1 makes the whole blow electrical.
    // InflictDamage of 30 gives a power of 30 with an electrical share of 1 and 0 in all the
    // others.
    record.amounts[kDamageElectrical] = 1.0f;
    record.weaponValue = 0;
    record.attackValue = 100.0f;
    record.power = amount;
    record.armourFactor = 1.0f;
    record.location = 1;
    record.extraWord = 0;
    record.extraMultiplier = 0.0f;
    record.sourceValue = 0;
    return record;
}

} // namespace

// The class id is compared before the cast, so an object that reports another id is not taken for
// a unit, even if its class derives from CUnit.
CUnit* CServerScriptWorld::AsUnit(CBaseObject* object)
{
    return object != nullptr && object->GetClassId() == ClassId::CUnit ? dynamic_cast<CUnit*>(object) : nullptr;
}

// Separates a unit that has a server half from one that has none or has a half of another kind. A
// non-null result also proves that AsUnit succeeds for the same object, and callers rely on that.
CUnitServer* CServerScriptWorld::ServerHalf(CBaseObject* object)
{
    CUnit* unit = AsUnit(object);
    return unit != nullptr ? dynamic_cast<CUnitServer*>(unit->GetHalf()) : nullptr;
}

// Goes through MakeBrain, whereas GetBrainState goes through GetBrain, so asking for a state does
// not ask for a brain to be made. The result is null when there is no server half or when the link
// is no unit brain.
CUnitBrain* CServerScriptWorld::Brain(CBaseObject* object)
{
    CUnitServer* half = ServerHalf(object);
    if (half == nullptr)
        return nullptr;
    CUnitBrainLink* link = half->MakeBrain();
    return link != nullptr ? link->AsUnitBrain() : nullptr;
}

CPlayer* CServerScriptWorld::Player(float id)
{
    return m_world.GetPlayer(ScriptTrunc(id));
}

// Null stands both for an unknown player and for a player whose connection is not a CPlayerServer;
// the functions that use it treat the two alike.
CPlayerServer* CServerScriptWorld::PlayerEnd(float id)
{
    CPlayer* player = Player(id);
    return player != nullptr ? dynamic_cast<CPlayerServer*>(player->GetConnection()) : nullptr;
}

// The answer 0 also covers a missing object, a unit without a server half and a half without a
// brain.
int32_t CServerScriptWorld::GetBrainState(CBaseObject* object)
{
    CUnitServer* half = ServerHalf(object);
    CUnitBrainLink* brain = half != nullptr ? half->GetBrain() : nullptr;
    return brain != nullptr ? brain->GetState() : 0;
}

CBaseObject* CServerScriptWorld::FindObject(int32_t key)
{
    return m_world.GetObject(key);
}

CBaseObject* CServerScriptWorld::FindEffect(int32_t key)
{
    return m_world.FindEffectObject(key);
}

// The command's id is the key handed to ReportOnce, so reports are told apart by word and not by
// the object or the arguments.
void CServerScriptWorld::NotCarriedOut(CScript& script, int32_t id)
{
    script.ReportOnce(id, std::string("Script command ") + GetKeywordText(id) + " is not carried out by this world");
}

// ---- functions ----

float CServerScriptWorld::CalcFunction(CScript& script, SSCCmd& cmd)
{
    // The first object and the first two numbers are fetched before the word is looked at. Cases
    // that take no such argument leave them unused, and a or b means something different in each
    // case.
    CBaseObject* object = cmd.Object(0);
    CMapObject* map = AsMapObject(object);
    CUnit* unit = AsUnit(object);
    const float a = cmd.Float(0);
    const float b = cmd.Float(1);
    switch (cmd.id) {
    case ScriptWord::HP:
    case ScriptWord::MaxHP:
    case ScriptWord::Mana:
    case ScriptWord::MaxMana: {
        // One lookup serves all four words. A missing object answers 0, so a script cannot tell it
        // from a unit with no hit points by HP alone.
        const CDefenceRecord* defence = DefenceOf(object);
        if (defence == nullptr)
            return 0.0f;
        return cmd.id == ScriptWord::HP      ? defence->hitPoints
               : cmd.id == ScriptWord::MaxHP ? defence->maxHitPoints
               : cmd.id == ScriptWord::Mana  ? defence->mana
                                             : defence->maxMana;
    }
    // IsAlive and IsDead are not opposites: a missing object answers 0 to both, and so does an
    // object that is not dead but has no map half.
    case ScriptWord::IsAlive: return Bool(map != nullptr && map->GetMapHalf() != nullptr && !map->IsDead());
    case ScriptWord::IsDead: return Bool(map != nullptr && map->IsDead());
    case ScriptWord::GetX: return map != nullptr ? map->m_LocalPosition.x : 0.0f;
    case ScriptWord::GetY: return map != nullptr ? map->m_LocalPosition.y : 0.0f;
    case ScriptWord::GetZ: {
        if (map == nullptr)
            return 0.0f;
        const CVector& at = map->m_LocalPosition;
        // The stored z is a height above the ground, so the ground's height is added: 0.5 over
        // ground at 12 answers 12.5. A unit is asked for its own ground height, while other
        // objects use the world's.
        return at.z + (unit != nullptr ? unit->GetGroundHeight(at.x, at.y) : m_world.GetHeight(at.x, at.y));
    }
    case ScriptWord::GetFutureX:
    case ScriptWord::GetFutureY: {
        if (map == nullptr)
            return 0.0f;
        // The argument is an offset in ticks from now: at tick 1000, an argument of 50 asks for
        // the position predicted for tick 1050.
        const float when = static_cast<float>(m_world.tick) + a;
        const CVector at = map->GetPredictedPosition(ScriptRound(when));
        return cmd.id == ScriptWord::GetFutureX ? at.x : at.y;
    }
    case ScriptWord::DistanceUnitUnit: {
        CMapObject* other = AsMapObject(cmd.Object(1));
        // The huge distance makes a script's "nearer than" test fail when either object is
        // missing, where 0 would make it succeed.
        if (map == nullptr || other == nullptr)
            return kNoDistance;
        const float dx = map->m_LocalPosition.x - other->m_LocalPosition.x;
        const float dy = map->m_LocalPosition.y - other->m_LocalPosition.y;
        // Distances are measured on the map plane and height is left out: offsets of 3 and 4 give
        // 5, whatever the two z values are.
        return std::sqrt(dx * dx + dy * dy);
    }
    case ScriptWord::DistanceUnitPoint: {
        if (map == nullptr)
            return kNoDistance;
        const float dx = map->m_LocalPosition.x - a;
        const float dy = map->m_LocalPosition.y - b;
        return std::sqrt(dx * dx + dy * dy);
    }
    case ScriptWord::UnitInSquare: {
        if (map == nullptr)
            return 0.0f;
        const float x = map->m_LocalPosition.x;
        const float y = map->m_LocalPosition.y;
        // The borders belong to the square, and the lower corner has to come first. With 10 to 20
        // an x of 20 is inside, but with 20 to 10 no x can pass.
        return Bool(a <= x && x <= cmd.Float(2) && b <= y && y <= cmd.Float(3));
    }
    case ScriptWord::GetObjectID: return object != nullptr ? static_cast<float>(object->GetKey()) : 0.0f;
    case ScriptWord::GetPlayer: return unit != nullptr ? static_cast<float>(unit->side) : 0.0f;
    // The class the AI map moves the unit in.
    case ScriptWord::GetAIClass: return unit != nullptr ? static_cast<float>(unit->movementClass) : -1.0f;
    case ScriptWord::IsEnemy: {
        const int32_t side = ScriptTrunc(a);
        // The side becomes a shift count for a 32-bit mask, so a number outside 0 to 31 has to be
        // turned away before the shift.
        if (unit == nullptr || side < 0 || side > 31)
            return 0.0f;
        const uint32_t bit = 1u << side;
        // The side's bit must be present in both masks. For side 3 the bit is 0x8, so hostileSides
        // of 0x8 with a hostileFilter of 0 still answers 0.
        return Bool((unit->hostileSides & bit) != 0 && (unit->hostileFilter & bit) != 0);
    }
    case ScriptWord::IsUnitInWater:
        // The map is asked about water after it is known to be loaded; without a loaded map every
        // object counts as dry.
        return Bool(map != nullptr && m_world.zoneMap.Map().IsLoaded() &&
                    m_world.zoneMap.Map().IsWater(map->m_LocalPosition));
    case ScriptWord::IsUnitBlocked: return Bool(object != nullptr && (object->GetState() & kBlockedBit) != 0);
    // Unlike the state query above, a missing object counts as true here, so a script waiting for
    // something to be looted also goes on once the object is gone.
    case ScriptWord::WasLooted: return Bool(object == nullptr || (object->GetState() & kLootedBit) != 0);
    case ScriptWord::GetLeverState: {
        auto* lever = object != nullptr && object->GetClassId() == ClassId::CLeverObject
                          ? dynamic_cast<CLeverObject*>(object)
                          : nullptr;
        return lever != nullptr ? static_cast<float>(lever->state) : 0.0f;
    }
    case ScriptWord::IsUnitVisible: {
        // Visibility is judged for player 0 alone and needs that player's server connection;
        // without one the answer is 0.
        CPlayerServer* end = PlayerEnd(0.0f);
        return Bool(map != nullptr && end != nullptr && end->visible.Contains(map));
    }
    case ScriptWord::GetDiplomacy: {
        const int32_t i = ScriptTrunc(a);
        const int32_t j = ScriptTrunc(b);
        if (i < 0 || i > 31 || j < 0 || j > 31)
            return 0.0f;
        const SideRelation relation = m_world.relations.GetRelation(i, j);
        // The signs match what SetDiplomacy accepts: positive for friendly, negative for hostile
        // and 0 for anything between, so a value read here can be passed back there.
        return relation == SideRelation::Friendly ? 1.0f : relation == SideRelation::Hostile ? -1.0f : 0.0f;
    }
    case ScriptWord::HaveItem: {
        CPlayer* player = Player(a);
        return Bool(player != nullptr && player->HasQuestItem(ScriptTrunc(b)));
    }
    case ScriptWord::GSGetVar: {
        // An open hosted session answers first, and the player number in the command is then
        // ignored. Otherwise the value comes from that player's own party.
        if (CNetServer* session = SessionVariables())
            return session->GetQuestVariable(cmd.String(0));
        CPlayer* player = Player(a);
        return player != nullptr ? player->party.values.Get(cmd.String(0)) : 0.0f;
    }
    case ScriptWord::GetMoney: {
        CPlayer* player = Player(a);
        return player != nullptr ? static_cast<float>(player->party.money) : 0.0f;
    }
    case ScriptWord::GetLootItemsCount: {
        CPlayer* player = Player(a);
        return player != nullptr ? static_cast<float>(player->items.size()) : 0.0f;
    }
    case ScriptWord::GetMercsNumber:
        // The player is looked up just to confirm that it exists; the count itself is made by the
        // world from the same number.
        return Player(a) != nullptr ? static_cast<float>(m_world.CountLivingHeroes(ScriptTrunc(a))) : 0.0f;
    case ScriptWord::IsPlayerInDanger:
    case ScriptWord::IsPlayerInSafety: {
        CPlayerServer* end = PlayerEnd(a);
        if (end == nullptr)
            return 0.0f;
        // Danger 2 answers IsPlayerInDanger and 0 answers IsPlayerInSafety, so a player with
        // danger 1 is neither in danger nor in safety.
        return Bool(end->danger == (cmd.id == ScriptWord::IsPlayerInDanger ? 2 : 0));
    }
    case ScriptWord::IsAlarm:
    case ScriptWord::AlarmTime:
    case ScriptWord::AlarmPosX:
    case ScriptWord::AlarmPosY: {
        // Slots 0 to 4 exist; any other number answers as an alarm that is not raised.
        const int32_t slot = ScriptRound(a);
        if (slot < 0 || slot >= CWorldServer::kAlarmSlots)
            return 0.0f;
        const CWorldServer::SAlarm& alarm = m_world.GetAlarm(slot);
        switch (cmd.id) {
        case ScriptWord::IsAlarm: return Bool(alarm.active);
        case ScriptWord::AlarmTime: return static_cast<float>(alarm.tick);
        case ScriptWord::AlarmPosX: return alarm.x;
        default: return alarm.y;
        }
    }
    case ScriptWord::IsCameraPlaying:
        // The masked bit goes back as a number, so a playing camera answers 32 and not 1. Scripts
        // have to test it against 0.
        return m_presentation != nullptr ? static_cast<float>(m_presentation->GetCameraState() & kCameraPlaying) : 0.0f;
    // The darkness the last weather pass left: it rises after 20:00 and is whole before 8:00.
    case ScriptWord::IsNight: return m_world.nightFactor;
    case ScriptWord::GetWorldTime: return m_world.GetHour();
    case ScriptWord::GetZValue:
    case ScriptWord::GetBSZValue: {
        CAIMap& aiMap = m_world.zoneMap.Map();
        if (!aiMap.IsLoaded())
            return 0.0f;
        // A cell is half a unit wide: column round(2x - 0.5), row round(2y - 0.5).
        const int column = ScriptRound(2.0f * a - 0.5f);
        // With b at 10.3 the sum is 20.6 - 0.5 = 20.1, which gives row 20. That row covers 10.0 to
        // 10.5.
        const int row = ScriptRound(2.0f * b - 0.5f);
        if (!aiMap.InMap(column, row))
            return 0.0f;
        if (cmd.id == ScriptWord::GetZValue)
            return aiMap.GetCellHeight(column, row);
        // The surface is taken at the centre of the cell and not at the point given, so all points
        // that fall in one cell get the same answer. Row 20 is sampled at (20 + 0.5) * 0.5 =
        // 10.25.
        return aiMap.GetSurfaceHeight(CVector{(static_cast<float>(column) + 0.5f) * 0.5f,
                                              (static_cast<float>(row) + 0.5f) * 0.5f, 0.0f});
    }
    default: break;
    }
    // Reached by a word that has no case above. The script still gets a usable 0, and the report
    // names the word.
    script.ReportOnce(cmd.id, std::string("Script function ") + GetKeywordText(cmd.id) + " is not answered by this world");
    return 0.0f;
}

// An unknown word, a missing player or an index outside the party returns without touching the
// result, which then keeps whatever the caller put in it.
void CServerScriptWorld::CalcObjectFunction(CScript& script, SSCCmd& cmd, CInstanceRef<CBaseObject>& result)
{
    switch (cmd.id) {
    case ScriptWord::GetObject: result = m_world.GetObject(ScriptTrunc(cmd.Float(0))); return;
    // The name is hashed or mapped to a key by the same call that AddUnitToServer uses, so a unit
    // created under a name is found under it here.
    case ScriptWord::GetObjectByName: result = m_world.GetObject(NameToObjectId(cmd.String(0).c_str())); return;
    case ScriptWord::GetObjectByID:
        // A key given as text keeps all its digits, whereas a single-precision number holds each
        // whole number exactly only up to 16777216. Text without leading digits gives key 0, and
        // reading stops at the first character that is no digit.
        result = m_world.GetObject(static_cast<int32_t>(std::strtol(cmd.String(0).c_str(), nullptr, 10)));
        return;
    case ScriptWord::GetUnitOfPlayer: {
        CPlayer* player = Player(cmd.Float(0));
        const int32_t index = ScriptRound(cmd.Float(1));
        // The negative test has to come before the cast, since a negative index turned into a
        // size_t would become a very large number.
        if (player == nullptr || index < 0 || static_cast<size_t>(index) >= player->party.heroes.size())
            return;
        result = m_world.GetUnit(player->party.heroes[static_cast<size_t>(index)].unitKey);
        return;
    }
    case ScriptWord::GetLeader: {
        // A hosted game's leader is the administrator's leading unit, whoever player 0 is here.
        if (CNetServer* server = g_serverLink.Get(); server != nullptr && !server->IsClosed()) {
            result = m_world.GetObject(server->GetAdminKey());
            return;
        }
        CPlayer* player = m_world.GetPlayer(0);
        CMapObject* leader = player != nullptr && !player->party.heroes.empty()
                                 ? m_world.GetUnit(player->party.heroes.front().unitKey)
                                 : nullptr;
        // The default is used in two further cases: when player 0 does not exist, and when the
        // first hero is listed in the party but has no unit in the world.
        result = leader != nullptr ? leader : m_world.GetObject(kDefaultLeaderKey);
        return;
    }
    default:
        script.ReportOnce(cmd.id, std::string("Script function ") + GetKeywordText(cmd.id) +
                                      " is not answered by this world");
        return;
    }
}

void CServerScriptWorld::CalcGroupFunction(CScript& script, SSCCmd& cmd, CObjectGroup& result)
{
    // Adds what one unit perceives to the result without clearing it, so calling it for several
    // units gathers their combined view. Anything but a unit with a server half adds nothing.
    auto insertSeen = [this, &result](CBaseObject* object) {
        CUnit* unit = AsUnit(object);
        if (unit == nullptr || ServerHalf(unit) == nullptr)
            return;
        std::vector<CUnit*> seen;
        m_world.GetPerceivedUnits(unit, seen);
        for (CUnit* other : seen)
            result.Insert(other);
    };
    switch (cmd.id) {
    case ScriptWord::UnitSee: insertSeen(cmd.Object(0)); return;
    case ScriptWord::GroupSee:
        if (CObjectGroup* group = cmd.Group(0)) {
            // Copied first: the result may be the group itself when a script passes its result.
            std::vector<CBaseObject*> members;
            group->ToList(members);
            // The list may hold objects that are no units; insertSeen passes over them, so no
            // filter is needed here.
            for (CBaseObject* member : members)
                insertSeen(member);
        }
        return;
    case ScriptWord::PlayerSee: {
        CPlayer* player = Player(cmd.Float(0));
        if (player == nullptr)
            return;
        // This assignment replaces the whole result, so it has to come before the loop that
        // inserts the player's units. Below it, the units would be lost.
        if (auto* end = dynamic_cast<CPlayerServer*>(player->GetConnection()))
            result = end->extraView;
        for (auto& [key, unit] : player->ownedUnits) {
            result.Insert(unit);
            insertSeen(unit);
        }
        return;
    }
    case ScriptWord::GetPlayerUnits: {
        // The sides are compared as floats without dropping the fraction, so 1.5 matches no unit.
        // The search runs over all objects of the world, not over the units a player owns.
        const float side = cmd.Float(0);
        for (auto& [key, object] : m_world.objects)
            if (CUnit* unit = AsUnit(object); unit != nullptr && static_cast<float>(unit->side) == side)
                result.Insert(unit);
        return;
    }
    default:
        script.ReportOnce(cmd.id, std::string("Script function ") + GetKeywordText(cmd.id) +
                                      " is not answered by this world");
        return;
    }
}

// ---- commands ----

void CServerScriptWorld::RunCommand(CScript& script, SSCCmd& cmd)
{
    // A word that is not listed here goes to RunUnitCommand. A new player, world or presentation
    // command therefore needs an entry here as well as a case in its own handler, or it would be
    // tried as a unit command.
    switch (cmd.id) {
    case ScriptWord::GSSetVar:
    case ScriptWord::GSSetVarMax:
    case ScriptWord::GSDelVar:
    case ScriptWord::GiveMoney:
    case ScriptWord::GiveItem:
    case ScriptWord::GiveQuestItem:
    case ScriptWord::GiveUnitQuestItem:
    case ScriptWord::GiveUnitSpell:
    case ScriptWord::EraseQuestItem:
    case ScriptWord::RemoveQuestItem:
    case ScriptWord::FixItems:
    case ScriptWord::QuestComplete:
    case ScriptWord::GodMode:
    case ScriptWord::AddUnitToParty:
    case ScriptWord::RemoveUnitFromParty:
    case ScriptWord::CopyStats:
    case ScriptWord::CopyItems:
    case ScriptWord::CreateParty:
    case ScriptWord::RemoveParty:
    case ScriptWord::SetCurrentParty:
    case ScriptWord::CopyLoot:
    case ScriptWord::AddLoot:
    case ScriptWord::RedeployParty:
    case ScriptWord::LeaveToZone:
    case ScriptWord::PlayMusic:
    case ScriptWord::SendEvent:
    case ScriptWord::SendStringEvent:
    case ScriptWord::RecalcMercBriefings:
    case ScriptWord::AddMob:
        RunPlayerCommand(script, cmd);
        return;
    case ScriptWord::SetWind:
    case ScriptWord::SetWaterLevel:
    case ScriptWord::RunWorldTime:
    case ScriptWord::FixWorldTime:
    case ScriptWord::InvokeAlarm:
    case ScriptWord::SetDiplomacy:
    case ScriptWord::CastSpellPoint:
    case ScriptWord::CastSpellUnit:
    case ScriptWord::RemoveUnitFromServer:
    case ScriptWord::RemoveObjectFromServer:
    case ScriptWord::AddUnitToServer:
        RunWorldCommand(script, cmd);
        return;
    case ScriptWord::PlayCamera:
    case ScriptWord::PlayMovie:
    case ScriptWord::SetBackGroundColor:
        RunPresentationCommand(script, cmd);
        return;
    default:
        RunUnitCommand(script, cmd);
        return;
    }
}

// Runs through stages that each need more of the object: any object or unit, a lever, a unit with
// a server half, and a unit with a brain. A word is finished in the stage that knows it, so a case
// placed too late would miss objects that lack what the later stage demands.
void CServerScriptWorld::RunUnitCommand(CScript& script, SSCCmd& cmd)
{
    CBaseObject* object = cmd.Object(0);
    const float a = cmd.Float(0);
    const float b = cmd.Float(1);
    switch (cmd.id) {
    // Commands on any object.
    case ScriptWord::HideObject: SetStateBit(object, kHiddenBit, IsScriptTrue(a)); return;
    case ScriptWord::ActivateTrap: SetStateBit(object, kTrapOrLeverBit, IsScriptTrue(a)); return;
    case ScriptWord::KillUnit:
        // Only units take a blow here: other objects' map halves ignore it in the server world.
        if (CUnit* unit = AsUnit(object))
            unit->ApplyHit(CDamageRecord(), nullptr, nullptr);
        return;
    case ScriptWord::SetCP:
    case ScriptWord::SetCPFast:
        if (CMapObject* map = AsMapObject(object))
            SetPlacement(*map, CVector{a, b, cmd.Float(2)}, cmd.id == ScriptWord::SetCP);
        return;
    // Commands on any unit, with or without a server half.
    case ScriptWord::BlockUnit:
        // The object is tested first because SetStateBit would put the bit on any kind of object.
        if (AsUnit(object) != nullptr)
            SetStateBit(object, kBlockedBit, IsScriptTrue(a));
        return;
    case ScriptWord::SetPlayer:
        if (CUnit* unit = AsUnit(object)) {
            const int32_t side = ScriptTrunc(a);
            // The unit takes the hostile mask of its new side from the relations table together
            // with the side, so it does not go on with the old side's enemies.
            unit->SetHostileSides(m_world.relations.GetHostileMask(side));
            unit->SetSide(side);
        }
        return;
    // Adds to the enemies the unit already has and removes none: for side 3 the bit 0x8 is joined
    // to the existing mask.
    case ScriptWord::SetEnemy:
        // Sides are 0 to 31; another number has no bit to set.
        if (CUnit* unit = AsUnit(object); unit != nullptr && ScriptTrunc(a) >= 0 && ScriptTrunc(a) <= 31)
            unit->AddHostileSides(unit->hostileSides | (1u << ScriptTrunc(a)));
        return;
    case ScriptWord::AddUnitUnderControl:
        // An unknown player leaves the present owner in place. Clearing the owner is the separate
        // command below.
        if (CUnit* unit = AsUnit(cmd.Object(0)))
            if (CPlayer* player = Player(a))
                unit->SetOwner(player);
        return;
    case ScriptWord::RemoveUnitFromControl:
        if (CUnit* unit = AsUnit(cmd.Object(0)))
            unit->SetOwner(nullptr);
        return;
    case ScriptWord::SetSpellAggression: return;
    default: break;
    }

    // Levers.
    auto* lever = object != nullptr && object->GetClassId() == ClassId::CLeverObject
                      ? dynamic_cast<CLeverObject*>(object)
                      : nullptr;
    switch (cmd.id) {
    case ScriptWord::SwitchLeverState:
    case ScriptWord::SwitchLeverStateEx:
        // Both words share this path; the plain one has no second number to give and passes a
        // fixed -10 in its place.
        if (lever != nullptr)
            lever->SetState(ScriptTrunc(a), cmd.id == ScriptWord::SwitchLeverState ? -10.0f : b);
        return;
    case ScriptWord::EnableLever:
        if (lever != nullptr) {
            // The sense is turned round: the bit marks a lever as disabled, so enabling it clears
            // the bit.
            SetStateBit(lever, kTrapOrLeverBit, !IsScriptTrue(a));
            lever->SetChanged(5);
        }
        return;
    case ScriptWord::SetScience:
        if (lever != nullptr) {
            // Works on a copy that starts from the present lock, so fields the script does not
            // name keep their values when the record is set as a whole.
            CLockRecord lock = lever->lock;
            // Numbers 2 to 5 are four yes-or-no flags packed into bits 1, 2, 4 and 8. Yes, no,
            // yes, no gives 1 + 4 = 5.
            lock.kindMask = (IsScriptTrue(cmd.Float(2)) ? 1 : 0) | (IsScriptTrue(cmd.Float(3)) ? 2 : 0) |
                            (IsScriptTrue(cmd.Float(4)) ? 4 : 0) | (IsScriptTrue(cmd.Float(5)) ? 8 : 0);
            lock.keyId = ScriptTrunc(a);
            lock.level = ScriptTrunc(b);
            lever->SetLock(lock);
            lever->SetChanged(5);
        }
        return;
    default: break;
    }

    // Commands on a unit with its server half.
    CUnitServer* half = ServerHalf(object);
    if (half == nullptr)
        return;
    // Needs no null test: a server half was found, and ServerHalf finds one only through AsUnit.
    CUnit* unit = AsUnit(object);
    switch (cmd.id) {
    case ScriptWord::PlayAnimation: half->OrderPlayAnimation(cmd.String(0).c_str()); return;
    case ScriptWord::Lie: half->SetMoveMode(0); return;
    case ScriptWord::Crawl: half->SetMoveMode(1); return;
    case ScriptWord::Stand:
    // Stand and Walk share mode 2. The modes rise from 0 for lying through 1 for crawling to 3 for
    // running.
    case ScriptWord::Walk: half->SetMoveMode(2); return;
    case ScriptWord::Run: half->SetMoveMode(3); return;
    case ScriptWord::Rest: half->OrderPosture4(); return;
    case ScriptWord::InflictDamage: half->TakeHit(InflictedDamage(a), nullptr, nullptr); return;
    case ScriptWord::GiveStrength:
    case ScriptWord::GiveDexterity:
    case ScriptWord::GiveIntelligence:
    case ScriptWord::GiveSkill: {
        CUnitParams& params = half->GetParams();
        if (cmd.id == ScriptWord::GiveSkill) {
            // The skill is named by the text argument, while the three attributes are told apart
            // by the command word itself.
            params.GiveSkillByWord(cmd.String(0), ScriptTrunc(cmd.Float(0)), unit);
        } else {
            const int amount = ScriptTrunc(a);
            if (cmd.id == ScriptWord::GiveStrength)
                params.GiveStrength(amount, unit);
            else if (cmd.id == ScriptWord::GiveDexterity)
                params.GiveDexterity(amount, unit);
            else
                params.GiveIntelligence(amount, unit);
        }
        // Shared by all four words and placed after the change, so that the recalculation works
        // with the raised values.
        half->RecalculateParameters(true);
        return;
    }
    default: break;
    }

    // Orders and motivations of the unit's brain.
    CUnitBrain* brain = Brain(object);
    if (brain == nullptr) {
        // Without a brain, a word that the keyword table knows as a command is reported; any other
        // word ends quietly.
        if (FindScriptKeyword(cmd.id) != nullptr && FindScriptKeyword(cmd.id)->command != nullptr)
            NotCarriedOut(script, cmd.id);
        return;
    }
    const CVector& at = unit->m_LocalPosition;
    switch (cmd.id) {
    case ScriptWord::MoveToPoint: brain->OrderMoveTo(CVector{a, b, 0.0f}, false, false); return;
    case ScriptWord::MoveToObject:
        // The target's position is read once, so the unit walks to where the target stands now.
        // Follow below passes the object itself instead of a point.
        if (CMapObject* target = AsMapObject(cmd.Object(1)))
            brain->OrderMoveTo(CVector{target->m_LocalPosition.x, target->m_LocalPosition.y, 0.0f}, false, false);
        return;
    // The order takes a direction and not a point, so the unit's own position is subtracted, with
    // the target taken at height 0. From (10, 5, 0), turning to (10, 8) gives (0, 3, 0).
    case ScriptWord::RotateTo: brain->OrderRotateTo(CVector{a - at.x, b - at.y, -at.z}, 0.0f); return;
    case ScriptWord::Follow: brain->OrderFollow(AsMapObject(cmd.Object(1))); return;
    case ScriptWord::Attack:
        if (CMapObject* target = AsMapObject(cmd.Object(1)))
            brain->OrderAttack(target);
        return;
    // The script gives just x and y, so the aim's height is taken from the world at that point.
    case ScriptWord::Cast: brain->OrderUseAt(0, CVector{a, b, m_world.GetHeight(a, b)}, 0); return;
    case ScriptWord::ResetTarget: brain->SetTarget(static_cast<CMapObject*>(nullptr)); return;
    case ScriptWord::Guard: brain->SetGuardMode(CVector{a, b, 0.0f}, cmd.Float(2)); return;
    case ScriptWord::Sentry: brain->SetSentryMode(CVector{a, b, 0.0f}); return;
    case ScriptWord::Idle:
        brain->RemoveAllMotivations();
        // Removing the motivations does not by itself end the action under way. UMClear leaves it
        // at that, while Idle and UMPlayer also stop the action.
        brain->StopAction();
        return;
    case ScriptWord::UMClear: brain->RemoveAllMotivations(); return;
    case ScriptWord::UMPlayer:
        brain->RemoveAllMotivations();
        brain->AddMotivation(new CPlayerMotivation());
        brain->StopAction();
        return;
    default: RunMotivationCommand(cmd, *brain); return;
    }
}

// Motivations are created here and handed to the brain, and nothing in this method keeps or
// deletes them. Most words add to what the brain already has, so a script that wants a fresh start
// sends UMClear first.
void CServerScriptWorld::RunMotivationCommand(SSCCmd& cmd, CUnitBrain& brain)
{
    const float a = cmd.Float(0);
    const float b = cmd.Float(1);
    // Looked up before the switch for the patrol words. It is null until UMPatrol has given the
    // brain a patrol, so points and looks sent before that are dropped.
    auto* patrol = dynamic_cast<CPatrolMotivation*>(brain.FindPatrolMotivation());
    switch (cmd.id) {
    case ScriptWord::UMSentry: brain.AddMotivation(new CSentryMotivation(CVector{a, b, 0.0f})); return;
    // The plain form passes -1 in the place where UMGuardEx passes the script's fourth number.
    case ScriptWord::UMGuard: brain.AddMotivation(new CGuardMotivation(CVector{a, b, 0.0f}, cmd.Float(2), -1.0f)); return;
    case ScriptWord::UMGuardEx:
        brain.AddMotivation(new CGuardMotivation(CVector{a, b, 0.0f}, cmd.Float(2), cmd.Float(3)));
        return;
    case ScriptWord::UMPatrol: brain.AddMotivation(new CPatrolMotivation()); return;
    case ScriptWord::UMPatrolClear:
        if (patrol != nullptr)
            patrol->Reset();
        return;
    case ScriptWord::UMPatrolAddPoint:
        if (patrol != nullptr)
            patrol->AddPoint(CVector{a, b, 0.0f});
        return;
    case ScriptWord::UMPatrolAddPointLook:
        // A look belongs to the point added last, so the script's order matters: UMPatrol, then a
        // point, then that point's looks. With no point yet, the look is dropped.
        if (patrol != nullptr && patrol->GetLastPoint() != nullptr) {
            // The look record keeps the arguments as {a, c, b}.
            patrol->GetLastPoint()->looks.push_back(SLookStep{a, cmd.Float(2), b, 0});
        }
        return;
    case ScriptWord::UMFollow: brain.AddMotivation(new CFollowMotivation(AsMapObject(cmd.Object(1)))); return;
    case ScriptWord::UMAggression: brain.AddMotivation(new CAggressionMotivation(false)); return;
    case ScriptWord::UMRevenge: brain.AddMotivation(new CAggressionMotivation(true)); return;
    case ScriptWord::UMSuspection: brain.AddMotivation(new CSuspectionMotivation()); return;
    case ScriptWord::UMCorpseWatcher: brain.AddMotivation(new CCorpseWatcherMotivation()); return;
    case ScriptWord::UMFear: brain.AddMotivation(new CFearMotivation(IsScriptTrue(a))); return;
    // Adds three kinds without removing any first, which is where it differs from UMAg.
    case ScriptWord::UMStandard:
        brain.AddMotivation(new CAggressionMotivation(false));
        brain.AddMotivation(new CSuspectionMotivation());
        brain.AddMotivation(new CCorpseWatcherMotivation());
        return;
    case ScriptWord::UMAg: {
        // The four kinds that UMAg deals in are removed first, so a change of mode replaces the
        // earlier set. Patrol, guard and other kinds stay. This happens before the mode is
        // checked, so a mode outside 0 to 3 leaves the unit without these four.
        for (MotivationType type : {MotivationType::Suspection, MotivationType::Aggression,
                                    MotivationType::CorpseWatcher, MotivationType::Fear})
            brain.RemoveMotivationType(type);
        const int32_t mode = ScriptRound(a);
        if (mode < 0 || mode > 3)
            return;
        // Modes 2 and 3 add aggression, 2 with the flag UMRevenge uses and 3 with the one
        // UMAggression uses. Modes 0 and 1 add none and differ in the fear flag, which is set for
        // 0 alone. Suspicion and corpse watching come with all four modes.
        if (mode >= 2)
            brain.AddMotivation(new CAggressionMotivation(mode == 2));
        brain.AddMotivation(new CFearMotivation(mode == 0));
        brain.AddMotivation(new CSuspectionMotivation());
        brain.AddMotivation(new CCorpseWatcherMotivation());
        return;
    }
    default: return;
    }
}

// Puts an object at a point for SetCP, with push, and SetCPFast, without it. Both move it through
// the grid, so the map's record and the position change together. A unit loses its orders in
// either form; any other object moved with push also makes room for itself among the units around
// it.
void CServerScriptWorld::SetPlacement(CMapObject& object, const CVector& point, bool push)
{
    // Kept before the move, since grid.Move changes the position this is compared with later.
    const float oldZ = object.m_LocalPosition.z;
    CZoneAIMap& grid = m_world.zoneMap;
    CUnitServer* half = ServerHalf(&object);
    if (!push) {
        // The coarse path graph is not brought up to date for this move, and units stay put.
        CAIMap& aiMap = grid.Map();
        // The earlier setting is saved and put back instead of being switched on, so a map that
        // was not live before stays that way.
        const bool live = aiMap.IsLive();
        aiMap.SetLive(false);
        grid.Move(&object, point);
        aiMap.SetLive(live);
        if (half != nullptr)
            half->ResetOrders();
        object.SetChanged(CMapObject::kChannelPlacement);
        return;
    }
    grid.Move(&object, point);
    if (half != nullptr) {
        half->ResetOrders();
        // A unit is marked as changed here just when its height differs, and it returns without
        // pushing others aside. The search for units in the way below is for objects that are not
        // units with a server half.
        if (object.m_LocalPosition.z != oldZ)
            object.SetChanged(CMapObject::kChannelPlacement);
        return;
    }
    std::vector<CMapObject*> units;
    // The search reaches twice the object's radius from its new position: with a radius of 1.5,
    // units within 3 are looked at.
    grid.FindUnitsInRadius(object.m_LocalPosition, 2.0f * object.GetRadius(), units);
    // All the units found leave the grid before any is tested, so they do not block one another.
    // They then go back one at a time, and each later unit is tested against those already placed.
    for (CMapObject* unit : units)
        grid.Remove(unit);
    for (CMapObject* unit : units) {
        // A unit that still has room keeps its place and its orders; the others get the nearest
        // free point.
        if (!grid.HasFreeNeighbour(unit)) {
            const CVector free = grid.FindNearestFreePoint(unit, unit->m_LocalPosition);
            // The position can be written directly because the unit is off the grid at this
            // moment; the Insert below enters it at the new place.
            unit->m_LocalPosition = free;
            unit->SetChanged(CMapObject::kChannelPlacement);
            if (CUnitServer* pushed = ServerHalf(unit))
                pushed->ResetOrders();
        }
        // Done for moved and unmoved units alike, because all of them were taken off the grid
        // above.
        grid.Insert(unit);
    }
    object.SetChanged(CMapObject::kChannelPlacement);
}

// Works in two steps. The first switch handles words that need no player, or that an open session
// or a network game takes over. What breaks out of it goes on to the second switch, which acts on
// the player named by the first number.
void CServerScriptWorld::RunPlayerCommand(CScript& script, SSCCmd& cmd)
{
    const float a = cmd.Float(0);
    switch (cmd.id) {
    case ScriptWord::RecalcMercBriefings: m_world.UpdateMercenaryBriefings(); return;
    case ScriptWord::AddMob: {
        // The name comes from a script: a plain file name of the maps folder that exists, or the
        // zone goes on without it (a missing objects file would otherwise end the game).
        const std::string& name = cmd.String(0);
        if (!platform::IsPlainFileName(name) || m_world.FindZoneFile(name).empty()) {
            script.Output() << "Script: AddMob: no objects file \"" << name << "\" in the maps folder" << std::endl;
            return;
        }
        m_world.LoadMap(name);
        return;
    }
    case ScriptWord::FixItems:
    {
        CBaseManagerIterator items;
        // Runs over all items of the world's item manager, whoever holds them, and not over one
        // player's belongings.
        for (CBaseObject* object = items.First(&m_world.itemManager); object != nullptr; object = items.Next())
            if (auto* item = dynamic_cast<CItem*>(object))
                item->durability = item->maxDurability;
        return;
    }
    case ScriptWord::GiveUnitQuestItem:
        if (CUnit* unit = AsUnit(cmd.Object(0))) {
            // Held while it is judged: an item that is no quest item goes again.
            CInstanceRef<CItem> item(m_world.CreateItemByName(cmd.String(0)));
            if (item && item->GetClassId() == ClassId::CItemQuest)
                unit->AddInventoryItem(item.Get());
        }
        return;
    case ScriptWord::GiveUnitSpell:
        if (CUnit* unit = AsUnit(cmd.Object(0)))
            if (CItem* spell = m_world.CreateSpellItem(cmd.String(0))) {
                // The spell is put in place before the half is told, so that the half finds it
                // when it reacts.
                unit->AddSpell(spell);
                if (CUnitServer* half = ServerHalf(unit))
                    half->OnItemsChanged();
            }
        return;
    case ScriptWord::RemoveQuestItem:
        if (CUnit* unit = AsUnit(cmd.Object(0))) {
            const int32_t id = ScriptTrunc(cmd.Float(0));
            const auto& items = unit->GetInventory();
            for (size_t n = 0; n < items.size(); ++n) {
                const auto* quest = dynamic_cast<const CItemQuest*>(items[n].Get());
                if (quest != nullptr && quest->useValue == id) {
                    // One matching item goes per command. The loop has to stop here, because the
                    // removal changes the list that items refers to.
                    unit->RemoveInventoryItem(static_cast<int>(n));
                    break;
                }
            }
        }
        return;
    case ScriptWord::GSSetVar:
    case ScriptWord::GSSetVarMax:
    case ScriptWord::GSDelVar:
        // The session's variables need no player.
        if (CNetServer* session = SessionVariables()) {
            // The session stands in for the player: whichever of the three words ran, the command
            // ends here and no party's own variable is touched.
            if (cmd.id == ScriptWord::GSSetVar)
                session->SetQuestVariable(cmd.String(0), cmd.Float(1));
            else if (cmd.id == ScriptWord::GSSetVarMax)
                session->RaiseQuestVariable(cmd.String(0), cmd.Float(1));
            else
                session->RemoveQuestVariable(cmd.String(0));
            return;
        }
        // Without an open session these words go on to the player's own variables further down.
        break;
    case ScriptWord::QuestComplete:
        if (m_world.IsNetworkGame()) {
            // The session's quest ends once; its experience is shared among every player's hero.
            if (g_gameFlow.QuestFinished(cmd.String(0)))
                if (const CQuestRecord* quest = g_questDatabase.FindQuest(cmd.String(0)))
                    m_world.GiveExperience(static_cast<CPlayer*>(nullptr), quest->experience);
            // Also reached when the quest had already ended or has no record, so a network game
            // does not go on to reward a single player below.
            return;
        }
        break;
    case ScriptWord::SendEvent:
    case ScriptWord::SendStringEvent:
        // Both words go out to all players through the manager. The first number is the event's
        // code and the second its value; a code of 260 is sent as 4.
        if (CPlayerManager* players = m_world.GetPlayerManager()) {
            // The packet keeps the code in one byte, and a text event keeps no code at all.
            if (cmd.id == ScriptWord::SendEvent)
                players->BroadcastValue(ScriptTrunc(cmd.Float(1)), static_cast<uint8_t>(ScriptTrunc(a) & 0xFF));
            else
                players->BroadcastText(cmd.String(0));
        }
        return;
    default: break;
    }

    CPlayer* player = Player(a);
    // The remaining words all need an existing player, and an unknown number ends the command
    // without a report.
    if (player == nullptr)
        return;
    // Null for a player without a server connection. Variables are then written straight to the
    // party, while music and travel are left out.
    auto* end = dynamic_cast<CPlayerServer*>(player->GetConnection());
    switch (cmd.id) {
    case ScriptWord::GSSetVar:
        if (end != nullptr)
            end->SetVariable(cmd.String(0), cmd.Float(1));
        else
            player->party.values.Set(cmd.String(0), cmd.Float(1));
        return;
    case ScriptWord::GSSetVarMax:
        // Raises a value and does not lower it: with 5 stored, 3 changes nothing and 8 makes it 8.
        // The connection does this itself when there is one; otherwise the branch below compares
        // first.
        if (end != nullptr)
            end->RaiseVariable(cmd.String(0), cmd.Float(1));
        else if (player->party.values.Get(cmd.String(0)) < cmd.Float(1))
            player->party.values.Set(cmd.String(0), cmd.Float(1));
        return;
    case ScriptWord::GSDelVar:
        if (end != nullptr)
            end->RemoveVariable(cmd.String(0));
        else
            player->party.values.Remove(cmd.String(0));
        return;
    case ScriptWord::GiveMoney:
        // A negative amount takes money away, and no lower limit is applied here.
        player->party.money += ScriptTrunc(cmd.Float(1));
        // The sum above is written straight into the party, so the call used for handing out items
        // follows it, this time with an empty list.
        player->AddItems(std::vector<CItem*>{}, 0);
        return;
    case ScriptWord::GiveItem:
    case ScriptWord::GiveQuestItem:
        // An item name the world cannot create gives null, and the player then receives nothing.
        if (CItem* item = m_world.CreateItemByName(cmd.String(0)))
            player->AddItems(std::vector<CItem*>{item}, 0);
        return;
    case ScriptWord::EraseQuestItem: player->RemoveQuestItem(ScriptTrunc(cmd.Float(1))); return;
    // The level is kept in one byte, so just its low eight bits count: 256 would be stored as 0.
    case ScriptWord::GodMode: player->protectionLevel = static_cast<uint8_t>(ScriptTrunc(cmd.Float(1)) & 0xFF); return;
    case ScriptWord::QuestComplete:
        if (const CQuestRecord* quest = g_questDatabase.FindQuest(cmd.String(0))) {
            m_world.GiveExperience(player, quest->experience);
            // The named parties kept aside have missed the quest's completion.
            g_partyStore.MarkAllChanged();
        }
        return;
    case ScriptWord::AddUnitToParty:
    case ScriptWord::RemoveUnitFromParty:
    case ScriptWord::CopyStats:
    case ScriptWord::CopyItems:
    case ScriptWord::CreateParty:
    case ScriptWord::RemoveParty:
    case ScriptWord::SetCurrentParty:
    case ScriptWord::CopyLoot:
    case ScriptWord::AddLoot:
    // The player is known to exist by now, so the party commands take it by reference.
    case ScriptWord::RedeployParty: RunPartyCommand(cmd, *player); return;
    case ScriptWord::PlayMusic:
        if (end != nullptr)
            end->SendMusic(cmd.String(0));
        return;
    case ScriptWord::LeaveToZone:
        if (end != nullptr)
            end->Travel(cmd.String(0), ScriptTrunc(cmd.Float(1)));
        return;
    // Catches a word that RunCommand sends here but that has no case in either switch.
    default: NotCarriedOut(script, cmd.id); return;
    }
}

// Null is the sign to use a player's own variables. It takes a network game together with an open
// server link to get a session, and both are checked again on each call.
CNetServer* CServerScriptWorld::SessionVariables() const
{
    CNetServer* server = g_serverLink.Get();
    return m_world.IsNetworkGame() && server != nullptr && !server->IsClosed() ? server : nullptr;
}

// An empty name stands for the player's party in play; any other name is looked up among the
// stored parties and may give null. The result points at the party itself, so changes made through
// it take effect there.
CParty* CServerScriptWorld::FindParty(CPlayer& player, const std::string& name)
{
    return name.empty() ? &player.party : g_partyStore.playerList.FindPartyByName(name);
}

// Reads "Party::Hero" or plain "Hero". "Rangers::Anna" looks for Anna in the stored party Rangers,
// and "Anna" looks in the player's own party. The party is handed back even when the hero is not
// in it, and is null when the party does not exist.
CPartyHero* CServerScriptWorld::FindHero(CPlayer& player, const std::string& reference, CParty** party)
{
    const size_t split = reference.find("::");
    CParty* found = FindParty(player, split == std::string::npos ? std::string() : reference.substr(0, split));
    if (party != nullptr)
        *party = found;
    if (found == nullptr)
        return nullptr;
    const std::string hero = split == std::string::npos ? reference : reference.substr(split + 2);
    return found->FindHero(NameToObjectId(hero.c_str()));
}

void CServerScriptWorld::RunPartyCommand(SSCCmd& cmd, CPlayer& player)
{
    switch (cmd.id) {
    case ScriptWord::AddUnitToParty:
    case ScriptWord::RemoveUnitFromParty: {
        const std::string& reference = cmd.String(0);
        // Split here instead of through FindHero because a hero to be added is not in the party
        // yet; what is needed is the party and the bare name.
        const size_t split = reference.find("::");
        CParty* party = FindParty(player, split == std::string::npos ? std::string() : reference.substr(0, split));
        if (party == nullptr)
            return;
        const std::string hero = split == std::string::npos ? reference : reference.substr(split + 2);
        if (cmd.id == ScriptWord::AddUnitToParty)
            party->AddHero(hero, cmd.String(1), "");
        else
            party->RemoveHero(NameToObjectId(hero.c_str()));
        return;
    }
    case ScriptWord::CopyStats:
    case ScriptWord::CopyItems: {
        CPartyHero* source = FindHero(player, cmd.String(0));
        CParty* party = nullptr;
        CPartyHero* destination = FindHero(player, cmd.String(1), &party);
        // A hero copied onto itself stays as it is (its item lists would be emptied first).
        if (source == nullptr || destination == nullptr || source == destination)
            return;
        if (cmd.id == ScriptWord::CopyItems) {
            // The party is not null here, since the destination hero was found in it.
            destination->CopyItemsFrom(*source, *party);
            return;
        }
        // Copies the name, parameters and morph values. Items are the business of CopyItems, and
        // the hero's unit key is left alone.
        destination->name = source->name;
        destination->params = source->params;
        std::copy(std::begin(source->morph), std::end(source->morph), std::begin(destination->morph));
        return;
    }
    case ScriptWord::CreateParty: g_partyStore.playerList.AddPlayerInfo(cmd.String(0)); return;
    case ScriptWord::RemoveParty: g_partyStore.playerList.RemovePlayerInfo(cmd.String(0)); return;
    case ScriptWord::SetCurrentParty:
        g_partyStore.playerList.currentName = cmd.String(0);
        // The party in play is stored before the load, because the load puts another party's
        // content in its place.
        g_partyStore.StoreNamedParty(player.party);
        g_partyStore.LoadNamedParty(player.party);
        return;
    case ScriptWord::CopyLoot:
    case ScriptWord::AddLoot: {
        // Both names are looked up among the stored parties. An empty name does not mean the
        // player's own party here, as it does in FindParty.
        CParty* from = g_partyStore.playerList.FindPartyByName(cmd.String(0));
        CParty* to = g_partyStore.playerList.FindPartyByName(cmd.String(1));
        if (from == nullptr || to == nullptr)
            return;
        if (cmd.id == ScriptWord::CopyLoot) {
            // A party copied onto itself already holds its loot; emptying it first would lose it.
            if (from == to)
                return;
            while (!to->inventory.empty()) {
                CItem* item = to->inventory.front().Get();
                if (item == nullptr) {
                    // RemoveItem needs an item, so an empty reference is erased by hand. Without
                    // this the loop would meet the same front entry forever.
                    to->inventory.erase(to->inventory.begin());
                    continue;
                }
                to->RemoveItem(item, true);
            }
            // CopyLoot replaces the money and AddLoot adds to it: with 100 in the source and 40 in
            // the target, the first gives 100 and the second 140.
            to->money = from->money;
        } else {
            to->money += from->money;
        }
        // Taken first: adding to the same party grows the list being read.
        std::vector<CInstanceRef<CItem>> items = from->inventory;
        for (CInstanceRef<CItem>& item : items)
            if (item)
                to->AddItem(item.Get(), true, true);
        return;
    }
    case ScriptWord::RedeployParty: {
        // The party may be one the script swapped in, whose heroes are not in the zone yet: it is
        // deployed whole, and the heroes it replaced leave for their own party.
        CDeploymentRecord collected;
        // Has to run while the player's party still lists the old heroes, since the store and load
        // below exchange its content.
        m_world.CollectPartyForRedeploy(player, collected);
        g_partyStore.StoreNamedParty(player.party);
        g_partyStore.LoadNamedParty(player.party);
        // When one hero replaces one hero, the collected record takes the new hero's unit key and
        // so fits the party now loaded. With other counts there is no plain pairing, and the keys
        // stay as collected.
        if (collected.size() == 1 && player.party.heroes.size() == 1)
            collected.front().unitKey = player.party.heroes.front().unitKey;
        auto* end = dynamic_cast<CPlayerServer*>(player.GetConnection());
        // The party is sent and the view marked before the deployment. A player without a server
        // connection skips both and is deployed all the same.
        if (end != nullptr) {
            end->SendParty();
            end->viewPoint.z = CWorldServer::kRespawnMark;
        }
        m_world.DeployParty(&player, &collected, false);
        return;
    }
    default: return;
    }
}

void CServerScriptWorld::RunPresentationCommand(CScript& script, SSCCmd& cmd)
{
    // The presentation is optional, and without one these commands end quietly, just as
    // IsCameraPlaying then answers 0.
    if (m_presentation == nullptr)
        return;
    switch (cmd.id) {
    case ScriptWord::PlayCamera: m_presentation->PlayCamera(cmd.String(0)); return;
    case ScriptWord::PlayMovie:
        if (!platform::IsPlainFileName(cmd.String(0))) {
            script.Output() << "Script: PlayMovie: \"" << cmd.String(0) << "\" is no movie of the movies folder"
                            << std::endl;
            return;
        }
        m_presentation->PlayMovie(g_appPaths.cdromPath + "Movies\\" + cmd.String(0));
        return;
    case ScriptWord::SetBackGroundColor:
        // The first number goes to the highest colour byte and the third to the lowest, under a
        // full top byte: 255, 128, 0 gives 0xFFFF8000.
        m_presentation->SetBackgroundColor(0xFF000000u | ColourByte(cmd.Float(0)) << 16 | ColourByte(cmd.Float(1)) << 8 |
                                           ColourByte(cmd.Float(2)));
        return;
    default: return;
    }
}

void CServerScriptWorld::RunWorldCommand(CScript& script, SSCCmd& cmd)
{
    (void)script;
    const float a = cmd.Float(0);
    const float b = cmd.Float(1);
    switch (cmd.id) {
    case ScriptWord::SetWind: m_world.SetWindForce(CVector{a, b, cmd.Float(2)}, cmd.Float(3)); return;
    case ScriptWord::SetWaterLevel:
        // The last argument is kept at 1 or more, so 0 or a negative number from the script counts
        // as 1.
        m_world.SetWorldParameter(ScriptRound(a), b, std::max(ScriptRound(cmd.Float(2)), 1));
        return;
    case ScriptWord::RunWorldTime:
        m_world.SetTimeSpeed(g_settings.defaultTimeScale);
        m_world.SetTimeOfDay(a);
        return;
    case ScriptWord::FixWorldTime:
        // A speed of 0 holds the clock at the given time, whereas RunWorldTime sets the time and
        // lets it run on at the default speed from the settings.
        m_world.SetTimeSpeed(0.0f);
        m_world.SetTimeOfDay(a);
        return;
    case ScriptWord::InvokeAlarm: m_world.InvokeAlarm(ScriptTrunc(a), CVector{b, cmd.Float(2), 0.0f}, true); return;
    case ScriptWord::SetDiplomacy: {
        const int32_t i = ScriptTrunc(a);
        const int32_t j = ScriptTrunc(b);
        const float value = cmd.Float(2);
        if (i < 0 || i > 31 || j < 0 || j > 31)
            return;
        // Just the sign of the value counts: 0.1 and 5 both pass 0, a value of 0 passes 1, and -3
        // passes 2.
        m_world.relations.SetRelation(i, j, value > 0.0f ? 0 : value < 0.0f ? 2 : 1, true);
        return;
    }
    case ScriptWord::RemoveUnitFromServer:
    case ScriptWord::RemoveObjectFromServer:
        // Both words do the same: the object is removed by its key, and a missing one is passed
        // over.
        if (CBaseObject* object = cmd.Object(0))
            m_world.RemoveObject(object->GetKey());
        return;
    // A unit without owner from a prototype, keyed by its name so that scripts find it again.
    case ScriptWord::AddUnitToServer:
        m_world.CreateHeroUnit(NameToObjectId(cmd.String(0).c_str()), cmd.String(1), cmd.String(2),
                               CVector{cmd.Float(0), cmd.Float(1), cmd.Float(2)});
        return;
    case ScriptWord::CastSpellPoint:
    case ScriptWord::CastSpellUnit: {
        CMapObject* target = nullptr;
        // The first two numbers are where the spell starts and the next two where it is aimed; the
        // aim is replaced below when a target object is given.
        CVector aim{cmd.Float(2), cmd.Float(3), 0.0f};
        if (cmd.id == ScriptWord::CastSpellUnit) {
            // The target is settled before the spell is created, so a missing target returns with
            // no spell left to let go.
            target = AsMapObject(cmd.Object(0));
            if (target == nullptr)
                return;
            aim = target->m_LocalPosition;
        }
        CObjectSpell* spell = m_world.CreateSpell(cmd.String(0));
        if (spell == nullptr)
            return;
        m_world.CastSpell(spell, nullptr, CVector{a, b, 0.0f}, target, aim, 0);
        // Comes after CastSpell, which has to receive the spell while its object is still held.
        spell->GetSpellObject().Release();
        return;
    }
    default: return;
    }
}

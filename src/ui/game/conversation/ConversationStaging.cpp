// The stage of a talk: who takes part, where the hero and the one or two partners stand and face,
// their walks and turns, the camera shots and the talking animations. Everything is ordered on the
// server world's units and the camera moves by a packet of the local player's server end, so that
// one path serves single-player and network games.
#include "ui/game/conversation/ConversationScreen.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "ai/brain/UnitBrain.h"
#include "api/ClientAPI.h"
#include "api/ServerAPI.h"
#include "client/WorldClient.h"
#include "core/math/IsaacRandom.h"
#include "core/math/Quaternion.h"
#include "core/objects/NameObjectId.h"
#include "core/resources/TextManager.h"
#include "game/players/PartyStore.h"
#include "game/players/Player.h"
#include "game/players/PlayerProfile.h"
#include "game/players/PlayerServer.h"
#include "game/server/WorldServer.h"
#include "platform/NoCase.h"
#include "world/rules/UnitsDatabase.h"
#include "world/units/Unit.h"
#include "world/units/UnitClientSpecific.h"
#include "world/units/server/UnitServer.h"
#include "ui/framework/Interface3D.h"

namespace {

// Used by SetCameraPreset to write its camera angles as fractions of a half turn.
constexpr float kStagePi = 3.1415927f;
// Compared with squared lengths, so 0.01 means a distance of 0.1. StepWalkOrders uses it both for
// ground distance and for the gap between two unit facing vectors, where 0.1 is a little under six
// degrees.
constexpr float kArrived = 0.01f;

CVector StageAdd(const CVector& a, const CVector& b)
{
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}

CVector StageSub(const CVector& a, const CVector& b)
{
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}

CVector StageScale(const CVector& v, float s)
{
    return {v.x * s, v.y * s, v.z * s};
}

// A zero vector comes back unchanged, which avoids a division by zero, so callers can't count on
// unit length for coinciding points.
CVector Normalised(CVector v)
{
    const float length = v.Length();
    return length != 0.0f ? StageScale(v, 1.0f / length) : v;
}

// The height is dropped before normalising, so the result has unit length on the ground plane.
// Normalising first would leave a shorter vector whenever the two points differ in height.
CVector Flat(CVector v)
{
    v.z = 0.0f;
    return Normalised(v);
}

// Returns the object's local Y axis, which points out of its back. Code that wants the direction a
// unit looks in negates the result, and code that wants a point in front of it subtracts the axis.
CVector ForwardOf(const CPlacedObject& object)
{
    CVector axis;
    CQuaternion::GetAxisY(object.m_LocalOrientation, axis);
    return axis;
}

// A missing unit counts as dead, so the caller needs no null test of its own.
bool ServerUnitDead(CUnit* unit)
{
    return unit == nullptr || unit->IsDead();
}

} // namespace

// True while OnAnimationEnd restarts an animation. WatchAnimationEnd reads it and leaves the
// running callback in place.
bool CConversationScreen::s_InAnimationEnd = false;

float CConversationScreen::TalkRadius(int32_t key) const
{
    // The two words after the prototype's size hold the talk radius and the eye height.
    CUnit* unit = ClientUnit(key);
    const CUnitPrototype* prototype = unit != nullptr ? unit->GetPrototype() : nullptr;
    // The field is an integer word holding the bits of a float. They are reinterpreted, not
    // converted, since a numeric conversion would give a wholly different value. A unit without a
    // prototype gets radius 0.
    return prototype != nullptr ? std::bit_cast<float>(prototype->kept37) : 0.0f;
}

float CConversationScreen::EyeHeight(int32_t key) const
{
    CUnit* unit = ClientUnit(key);
    const CUnitPrototype* prototype = unit != nullptr ? unit->GetPrototype() : nullptr;
    return prototype != nullptr ? std::bit_cast<float>(prototype->kept38) : 0.0f;
}

// A talk runs through here in two passes. With briefing false the cast walks to its places and the
// screen waits; with true the cast is read again, put in place at once, and the briefing begins.
// Each way out without a talk leaves the state free.
void CConversationScreen::StartTopic(bool briefing)
{
    briefingMode = briefing;
    if (hero < 0 || ClientUnit(hero) == nullptr) {
        state = STATE_FREE;
        return;
    }
    // This is the entry that TalkTo adds to each menu itself; it has no staging and just closes
    // the talk.
    if (platform::EqualNoCase(currentTopic, "goodbye")) {
        state = STATE_FREE;
        return;
    }
    if (currentTopic.size() >= 6 && platform::EqualNoCase(currentTopic.substr(0, 6), "constr")) {
        int32_t number = 0;
        // Digits are read from index 7, one character past the six-letter prefix, so "constr_12"
        // gives 1, then 1 * 10 + 2 = 12. Reading stops at the first non-digit, and no digits leave
        // 0.
        for (size_t i = 7; i < currentTopic.size() && currentTopic[i] >= '0' && currentTopic[i] <= '9'; ++i)
            number = number * 10 + (currentTopic[i] - '0');
        // The party leaves for the camp only when a profile with that number exists. Otherwise the
        // topic ends with nothing changed but the state.
        if (FindPlayerProfile(g_partyStore.profiles, number) != nullptr) {
            CServerAPI::SetCurrentConstruction(static_cast<float>(number));
            CClientAPI::LeaveWorld(kCampScreen);
        }
        state = STATE_FREE;
        return;
    }

    partner = -1;
    secondPartner = -1;
    if (CTextManager* texts = g_worldClient.GetTextManager(); texts != nullptr && texts->OpenEntry("briefing " + currentTopic)) {
        CStringArray words;
        // The second word of a "#show" line names a unit. The hero and units the client doesn't
        // have are passed over, the first one left becomes the partner, and a later different one
        // replaces the second partner. Lines naming A, B and C thus give A and C.
        while (texts->FindLine("#show") != 0 && texts->ReadWords(words, true) != 0) {
            if (words.size() < 2)
                continue;
            const int32_t id = NameToObjectId(words[1].c_str());
            if (id == hero || ClientUnit(id) == nullptr)
                continue;
            if (partner < 0)
                partner = id;
            else if (id != partner)
                secondPartner = id;
        }
        texts->CloseEntry();
    }
    if (partner < 0) {
        state = STATE_FREE;
        autoBriefing = false;
        return;
    }

    CUnit* heroUnit = ClientUnit(hero);
    CUnit* partnerUnit = ClientUnit(partner);
    // The gap between the two speakers grows with the partner's radius: a radius of 0.5 sets them
    // 3.0 apart.
    const float s = TalkRadius(partner) + 2.5f;
    CVector& p1 = standPoints[0];
    CVector& p2 = standPoints[1];
    CVector& p3 = standPoints[2];
    // One speaker is the anchor and keeps its place, and the other is put in front of it: the hero
    // on a fixed stage, the partner otherwise. The axis points backwards, hence the subtraction.
    if (fixedStage) {
        const CVector axis = ForwardOf(*heroUnit);
        p2 = heroUnit->m_LocalPosition;
        p1 = StageSub(p2, StageScale(axis, s));
    } else {
        const CVector axis = ForwardOf(*partnerUnit);
        p1 = partnerUnit->m_LocalPosition;
        p2 = StageSub(p1, StageScale(axis, s));
    }
    const CVector m = StageScale(StageAdd(p1, p2), 0.5f);
    // The second partner stands at the partner's place turned a quarter about the middle.
    p3 = CVector{m.x + (p1.y - m.y), m.y + (m.x - p1.x), m.z};

    if (!fixedStage)
        PlaceUnit(hero, p2, StageSub(p1, p2), true, briefingMode, false);
    // Positions and facings are noted before the PlaceUnit calls below, because a teleport
    // overwrites both. Negating the backward axis turns it into a facing.
    if (briefingMode) {
        if (fixedStage)
            partnerHome = partnerUnit->m_LocalPosition, partnerHomeFacing = ForwardOf(*partnerUnit).Negated();
        if (CUnit* second = ClientUnit(secondPartner))
            secondHome = second->m_LocalPosition, secondHomeFacing = ForwardOf(*second).Negated();
    }
    // Slot 0 belongs to the partner, 1 to the hero and 2 to the second partner, matching
    // standPoints. SetCameraShot uses these instead of the units' momentary orientation.
    facings[0] = Flat(StageSub(p2, p1));
    facings[1] = Flat(StageSub(p1, p2));
    facings[2] = Flat(StageSub(m, p3));

    // A walk of this talk's partner still under way is replaced; a walk home becomes its home.
    auto takeOrder = [this](int32_t unit, CVector& home, CVector& homeFacing) {
        auto it = std::find_if(walkOrders.begin(), walkOrders.end(), [unit](const SWalkOrder& o) { return o.unit == unit; });
        if (it == walkOrders.end())
            return;
        if (!it->waits)
            home = it->target, homeFacing = it->facing;
        // The old order has to go, or the unit would have two entries in the list once PlaceUnit
        // adds the new walk.
        walkOrders.erase(it);
    };
    if (secondPartner >= 0)
        takeOrder(secondPartner, secondHome, secondHomeFacing);
    if (fixedStage)
        takeOrder(partner, partnerHome, partnerHomeFacing);
    // These calls must follow takeOrder, which would otherwise erase the very orders that
    // PlaceUnit appends.
    if (secondPartner >= 0)
        PlaceUnit(secondPartner, p3, StageSub(m, p3), true, briefingMode, false);
    if (fixedStage)
        PlaceUnit(partner, p1, StageSub(p2, p1), true, briefingMode, false);

    // The first pass ends here with the walks under way. A call with briefing true goes on from
    // this state, as Space and Escape do in OnKeyDown.
    if (!briefingMode) {
        state = STATE_WAITING;
        return;
    }
    state = STATE_PHRASE;
    BeginBriefing();
}

// Puts a unit on its mark either at once or by a walk that StepWalkOrders follows to its end. The
// facing may have any length, since it is normalised before use.
void CConversationScreen::PlaceUnit(int32_t unit, CVector target, const CVector& facing, bool waits, bool teleport,
                                    bool run)
{
    CUnit* server = ServerUnit(unit);
    CUnitServer* half = ServerHalf(unit);
    if (server == nullptr || half == nullptr)
        return;
    // Stage points carry the height of the speaker they were derived from, so the unit keeps its
    // own height.
    target.z = server->m_LocalPosition.z;
    if (teleport) {
        if (!g_worldServer.zoneMap.Move(server, target))
            server->m_LocalPosition = target;
        const CVector face = Normalised(facing);
        server->FaceDirection(face);
        server->SetChanged(2);
        // The client's copy is turned too, because the staging code reads orientation from client
        // units.
        if (CUnit* client = ClientUnit(unit))
            client->FaceDirection(face);
        // Earlier orders are dropped, so a walk still under way can't carry the unit off its new
        // place.
        half->ResetOrders();
        return;
    }
    // A dead unit gets no entry in walkOrders, so nothing waits for a walk it can't make.
    if (ServerUnitDead(server))
        return;
    // An entry starts in state 1, walking. State 2 is turning on the spot and 0 is done.
    walkOrders.push_back(SWalkOrder{target, facing, 1, unit, waits, 0.0f});
    if (auto* brain = dynamic_cast<CUnitBrain*>(half->GetBrain()))
        brain->OrderMoveTo(target, run, false);
    else
        half->OrderMoveTo(target, run, false, 1000000.0f);
}

// Moves each order from walking to turning to done. Orders go to the server unit, but progress is
// measured on the client's copy, so a step ends when the local world shows it.
void CConversationScreen::StepWalkOrders(float elapsed)
{
    for (SWalkOrder& order : walkOrders) {
        order.elapsed += elapsed;
        const CVector face = Normalised(order.facing);
        if (order.elapsed > kWalkTimeout) {
            // A walker that is blocked or never turns is put in place: no talk waits longer.
            if (CUnit* server = ServerUnit(order.unit)) {
                CVector target = order.target;
                if (!g_worldServer.zoneMap.Move(server, target))
                    server->m_LocalPosition = target;
                server->FaceDirection(face);
                server->SetChanged(2);
                if (CUnitServer* half = ServerHalf(order.unit))
                    half->ResetOrders();
            }
            if (CUnit* client = ClientUnit(order.unit))
                client->FaceDirection(face);
            order.state = 0;
            continue;
        }
        CUnit* client = ClientUnit(order.unit);
        if (client == nullptr) {
            order.state = 0;
            continue;
        }
        if (order.state == 1) {
            const float dx = client->m_LocalPosition.x - order.target.x, dy = client->m_LocalPosition.y - order.target.y;
            // Only the ground distance counts. Offsets of 0.06 and 0.07 give 0.0036 + 0.0049 =
            // 0.0085, which is close enough.
            if (dx * dx + dy * dy < kArrived) {
                order.state = 2;
                // A unit without a brain gets no turn order here. Its entry ends when its facing
                // happens to match, or by the timeout above.
                CUnitServer* half = ServerHalf(order.unit);
                if (auto* brain = half != nullptr ? dynamic_cast<CUnitBrain*>(half->GetBrain()) : nullptr)
                    brain->OrderRotateTo(face, 1.0f);
            }
        } else if (order.state == 2) {
            const CVector f = ForwardOf(*client).Negated();
            const float dx = f.x - face.x, dy = f.y - face.y;
            if (dx * dx + dy * dy < kArrived)
                order.state = 0;
        }
    }
    // Finished orders are only marked inside the loop and removed here, since erasing during the
    // loop would invalidate its iteration.
    walkOrders.erase(std::remove_if(walkOrders.begin(), walkOrders.end(), [](const SWalkOrder& o) { return o.state == 0; }),
                     walkOrders.end());
}

// Aims at a unit's face, or at the middle of the stage when the unit is negative. At angle 0 the
// camera stands straight ahead of the face: looking along (0, 1) from distance 4, it is offset by
// (0, 4).
void CConversationScreen::SetCameraShot(int32_t unit, float angle, float distance, float height)
{
    const float c = std::cos(angle), s = std::sin(angle);
    const CVector& p1 = standPoints[0];
    const CVector& p2 = standPoints[1];
    CVector target;
    float a = 0.0f, b = 0.0f;
    if (unit < 0) {
        target = StageScale(StageAdd(p1, p2), 0.5f);
        // This picks the direction across the line between the speakers. With p1 at (4, 0) and p2
        // at (0, 0) the camera goes to the positive y side, opposite the second partner's place at
        // (2, -2).
        a = p1.x - p2.x;
        b = p2.y - p1.y;
    } else {
        CUnit* client = ClientUnit(unit);
        if (client == nullptr)
            return;
        CVector base = client->m_LocalPosition;
        CVector f = ForwardOf(*client).Negated();
        // Members of the cast are framed at their marks, not where they stand now, so a shot is
        // right even before they arrive.
        if (unit == hero)
            base = p2, f = facings[1];
        else if (unit == partner)
            base = p1, f = facings[0];
        else if (unit == secondPartner)
            base = standPoints[2], f = facings[2];
        const float r = TalkRadius(unit), e = EyeHeight(unit);
        target = CVector{base.x + r * f.x, base.y + r * f.y, base.z + e};
        a = f.y;
        b = f.x;
    }
    const float length = std::sqrt(a * a + b * b);
    // If the direction is zero the division is skipped, and the camera ends up straight above its
    // target.
    if (length != 0.0f)
        a /= length, b /= length;
    const CVector position{target.x + distance * (a * s + b * c), target.y + distance * (a * c - b * s), target.z + height};
    CPlayer* player = g_worldServer.GetPlayer(0);
    if (auto* end = player != nullptr ? dynamic_cast<CPlayerServer*>(player->GetConnection()) : nullptr)
        end->SendCameraMove(position, target, 0);
}

// Presets 1, 5 and 9 take in the whole stage, with distances that scale with the gap between the
// speakers: a gap of 3 puts preset 1 at 9. The others frame one person from a fixed distance.
void CConversationScreen::SetCameraPreset(int preset)
{
    const float dx = standPoints[0].x - standPoints[1].x, dy = standPoints[0].y - standPoints[1].y;
    const float d = std::sqrt(dx * dx + dy * dy);
    // Hiding sinks the unit far below the ground on the server, so that it doesn't block the view
    // of the other speaker.
    auto hide = [](int32_t unit) {
        if (unit >= 0)
            CServerAPI::SetUnitZ(unit, -100.0f);
    };
    auto shot = [this](int32_t unit, float angle, float distance, float height) {
        // A preset whose subject is absent leaves the camera where it is.
        if (unit == -2 || (unit >= 0 && ClientUnit(unit) == nullptr))
            return;
        SetCameraShot(unit, angle, distance, height);
    };
    // An absent person becomes -2, because -1 already means the middle of the stage in
    // SetCameraShot.
    const int32_t second = secondPartner >= 0 ? secondPartner : -2;
    const int32_t first = partner >= 0 ? partner : -2;
    const int32_t self = hero >= 0 ? hero : -2;
    switch (preset) {
    case 1: shot(-1, 0.0f, 3.0f * d, 1.5f); break;
    case 2: hide(partner); shot(self, -kStagePi / 6, 4.0f, 1.5f); break;
    case 3: hide(hero); shot(first, kStagePi / 6, 4.0f, 1.5f); break;
    case 4: shot(second, 0.0f, 4.0f, 1.5f); break;
    case 5: shot(-1, kStagePi / 12, 2.7f * d, 3.0f); break;
    case 6: hide(partner); shot(self, -kStagePi / 4, 3.5f, 3.0f); break;
    case 7: hide(hero); shot(first, kStagePi / 4, 3.5f, 3.0f); break;
    case 8: shot(second, kStagePi / 12, 3.5f, 3.0f); break;
    case 9: shot(-1, -kStagePi / 12, 2.4f * d, 3.0f); break;
    case 10: shot(self, -kStagePi / 12, 3.0f, 1.0f); break;
    case 11: shot(first, kStagePi / 12, 3.0f, 1.0f); break;
    case 12: hide(partner); hide(hero); shot(second, -kStagePi / 12, 3.0f, 1.0f); break;
    default: break;
    }
}

void CConversationScreen::SetTalkAnimation(int32_t unit, bool talking)
{
    CUnit* client = ClientUnit(unit);
    if (client == nullptr)
        return;
    static constexpr uint32_t kTalking[4] = {1, 6, 7, 8};
    static constexpr uint32_t kIdle[4] = {2, 10, 12, 13};
    uint32_t number = talking ? 1 : 2;
    // This model has four variants of each kind. Masking the random number with 3 keeps it in 0 to
    // 3, the valid indices of both tables.
    if (client->GetModelName() == "unhuma")
        number = (talking ? kTalking : kIdle)[GetIsaacRandom().Next() & 3];
    CUnit* server = ServerUnit(unit);
    CUnitServer* half = ServerHalf(unit);
    if (server == nullptr || half == nullptr)
        return;
    half->BeginScriptedControl();
    // The end callback is set for idle animations as well as talking ones. When one finishes,
    // OnAnimationEnd starts an idle one, so the unit keeps moving until something else is ordered.
    WatchAnimationEnd(half, true);
    half->OrderPlayAnimationEntry(server->FindAnimationEntry(number));
}

void CConversationScreen::WatchAnimationEnd(CUnitServer* half, bool on)
{
    // The callback runs inside the unit's own call of it: it is replaced only from outside.
    if (half == nullptr || s_InAnimationEnd)
        return;
    if (on)
        half->SetSequenceEndCallback([](CUnit* unit) { OnAnimationEnd(unit); });
    else
        half->SetSequenceEndCallback(nullptr);
}

// The callback carries no screen, so the top screen is looked up. If another screen lies on top,
// or the unit isn't a participant, no new animation is started.
void CConversationScreen::OnAnimationEnd(CUnit* unit)
{
    auto* screen = dynamic_cast<CConversationScreen*>(g_interface.GetTopScreen());
    if (screen == nullptr || unit == nullptr)
        return;
    for (const SParticipant& participant : screen->participants)
        if (participant.unit == unit->GetKey()) {
            // The flag is raised only round this call, which would otherwise replace the callback
            // while it is still executing.
            s_InAnimationEnd = true;
            screen->SetTalkAnimation(participant.unit, false);
            s_InAnimationEnd = false;
            return;
        }
}

void CConversationScreen::SetLips(int32_t key, bool moving)
{
    CUnit* client = ClientUnit(key);
    auto* half = client != nullptr ? dynamic_cast<CUnitClientSpecific*>(client->GetHalf()) : nullptr;
    if (half == nullptr)
        return;
    half->SetLipsMoving(moving);
    if (!moving)
        half->UpdateMouth(true);
}

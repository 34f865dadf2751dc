// The input half of the battle screen: selection by click, band and keys, the orders that clicks
// on the world give the selected units, and the cursor shape that shows what a click would do.
#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>

#include "api/AppAPI.h"
#include "api/ClientAPI.h"
#include "api/ServerAPI.h"
#include "client/Camera.h"
#include "client/WorldClient.h"
#include "core/math/Quaternion.h"
#include "game/players/Player.h"
#include "game/players/PlayerClient.h"
#include "platform/DebugOutput.h"
#include "runtime/Settings.h"
#include "runtime/TickLength.h"
#include "ui/framework/Interface3D.h"
#include "ui/framework/MouseCursor.h"
#include "ui/framework/ScrollText.h"
#include "ui/game/BattlePanels.h"
#include "ui/game/BattleScreen.h"
#include "ui/game/BattleUnitInfoPanel.h"
#include "ui/game/BattleMinimapPanel.h"
#include "ui/game/BattleState.h"
#include "world/items/Item.h"
#include "world/items/Spell.h"
#include "world/units/Unit.h"
#include "platform/NoCase.h"

namespace {

// Bit 14 of the key flags, the previous-state bit of a Windows key message: it is set when the key
// was already down, as in the repeats of a held key.
constexpr uint32_t kAutoRepeat = 0x4000;
constexpr int kEscape = 27;
constexpr int kEnter = 13;
constexpr int kBackspace = 8;
// The prototype kind of an item that is used up by casting its spell.
constexpr int32_t kUsedUpKind = 8;
// Cursor shapes.
enum Cursor {
    BATTLE_CURSOR_DEFAULT = 0,
    BATTLE_CURSOR_ATTACK = 1,
    BATTLE_CURSOR_SPELL = 2,
    BATTLE_CURSOR_USE = 4,
    BATTLE_CURSOR_CANCEL = 13,
    BATTLE_CURSOR_MOVE = 15,
    BATTLE_CURSOR_ATTACK_PART = 16,
    BATTLE_CURSOR_SPELL_CANCEL = 23,
    BATTLE_CURSOR_STEAL = 24,
};
// The aimed parts of the keys cs_head .. cs_lhand (actions 17 to 22).
constexpr AimedPart kAimKeys[] = {AIM_HEAD, AIM_BODY, AIM_RLEG, AIM_LLEG, AIM_RHAND, AIM_LHAND};

bool IsLiving(CMapObject* object)
{
    return object != nullptr && !object->IsDead();
}

std::vector<int32_t> Keys(const std::vector<CUnit*>& units)
{
    std::vector<int32_t> keys;
    for (CUnit* unit : units)
        keys.push_back(unit->GetKey());
    return keys;
}


// Answers null for a null pointer as well as for an entry of another type, so callers need only
// one test.
CItem* ItemOf(CUnitItem* item)
{
    return dynamic_cast<CItem*>(item);
}

} // namespace

// Drops all half-finished input: held aim keys, the press on the world and the band. An aimed part
// left set would turn later clicks into attack orders, and a press left set would keep the next
// clicks from the panels.
void CBattleScreen::Cancel()
{
    aimedParts = {};
    m_WorldPress = false;
    m_BandShown = false;
    CInterfaceScreen::Cancel();
}

// Only notes where the press began, which is also the fixed corner of a possible band. Selection
// and orders wait for OnLButtonUp, when it is known whether the mouse was dragged.
void CBattleScreen::PressWorld(int x, int y)
{
    m_WorldPress = true;
    m_PressX = x;
    m_PressY = y;
    m_BandShown = false;
}

void CBattleScreen::OnLButtonDown(uint32_t keys, int x, int y)
{
    // Picking a player to kick or ban: only the portraits hear the click.
    if (m_PlayerPick != 0) {
        if (portraitsPanel != nullptr)
            portraitsPanel->OnLButtonDown(keys, x, y);
        return;
    }
    if (!m_WorldPress) {
        // The flag is cleared first so that IsHandled speaks for this click alone. A click that an
        // interface element takes does not become a press on the world.
        SetHandled(false);
        CInterfaceScreen::OnLButtonDown(keys, x, y);
        if (IsHandled())
            return;
    }
    PressWorld(x, y);
}

void CBattleScreen::OnLButtonDblClk(uint32_t keys, int x, int y)
{
    if (m_PlayerPick != 0) {
        // While a player is being picked, a double click reaches the portraits as a plain press.
        if (portraitsPanel != nullptr)
            portraitsPanel->OnLButtonDown(keys, x, y);
        return;
    }
    if (!m_WorldPress) {
        SetHandled(false);
        CInterfaceScreen::OnLButtonDblClk(keys, x, y);
        if (IsHandled())
            return;
    }
    // A double click begins a press just as a single one does; ClickWorld later asks the owner's
    // IsLeftDoubleClick to tell them apart.
    PressWorld(x, y);
}

void CBattleScreen::OnLButtonUp(uint32_t keys, int x, int y)
{
    if (m_PlayerPick != 0)
        return;
    // A release belongs to whoever got the press. If the press began on a panel, the release goes
    // to the interface even when the pointer is now over the world, and no order is given.
    if (!m_WorldPress) {
        CInterfaceScreen::OnLButtonUp(keys, x, y);
        return;
    }
    m_WorldPress = false;
    if (m_BandShown && !IsNetworkGame()) {
        std::vector<CUnit*> band;
        // The rectangle may hold any kind of object; IsPartyUnit keeps the party's own and gives
        // the index into m_Party.
        for (CMapObject* object : Client().ObjectsInScreenRect(m_Band)) {
            int index = -1;
            if (IsPartyUnit(object, &index))
                band.push_back(m_Party[static_cast<size_t>(index)]);
        }
        // A band that catches no party unit leaves the selection as it was. Either way the release
        // ends here and is not treated as a click as well.
        if (!band.empty()) {
            Client().DeselectObject(nullptr);
            // The old selection and the band and cursor highlights are removed from the whole
            // party before the caught units are shown as selected, so units outside the band do
            // not stay marked.
            for (CUnit* unit : m_Party) {
                unit->SetState(unit->GetState() & ~kBandHighlightBit);
                Client().HighlightObject(unit, CObjectHighlights::kCursor, false);
                ShowSelected(unit, false);
            }
            for (CUnit* unit : band)
                ShowSelected(unit, true);
            // One unit answers for the whole band, so that the voices do not overlap.
            OnSay(band.front()->GetKey(), 0, nullptr);
        }
        RefreshPanels();
        m_BandShown = false;
        return;
    }
    m_BandShown = false;
    CMapObject* object = Client().PickUnitAt(x, y);
    // An object without the pickable bit counts as bare ground. UpdateCursor applies the same
    // filter, so the cursor and the click agree on the target.
    if (object != nullptr && (object->GetState() & kPickableBit) == 0)
        object = nullptr;
    ClickWorld(object, x, y);
}

void CBattleScreen::OnMouseMove(uint32_t keys, int x, int y)
{
    if (m_PlayerPick != 0) {
        g_mouseCursor.SetCursor(BATTLE_CURSOR_CANCEL);
        if (portraitsPanel != nullptr)
            portraitsPanel->OnMouseMove(keys, x, y);
        return;
    }
    // Each move starts from the default shape, and the code below changes it only where a click
    // would do something particular.
    g_mouseCursor.SetCursor(BATTLE_CURSOR_DEFAULT);
    if (m_WorldPress) {
        const int area = g_settings.cameraFrameSelectionSensetiveArea;
        // The band begins once the pointer is more than this distance from the press on either
        // axis: with 5, a move of 5 pixels is still a click and 6 starts a band. Zero or less
        // turns bands off. Once shown, the band stays until release, even if the pointer comes
        // back.
        if (area > 0 && !IsNetworkGame() && (std::abs(x - m_PressX) > area || std::abs(y - m_PressY) > area))
            m_BandShown = true;
        if (m_BandShown) {
            // The band chooses units: the panel describes no unit under the pointer meanwhile.
            if (unitInfoPanel != nullptr && unitInfoPanel->GetHoveredUnit() != nullptr)
                unitInfoPanel->SetHoveredUnit(nullptr, 0.0f, 1.0f, std::string());
            // Sorting the corners gives a proper rectangle whichever way the mouse is dragged: a
            // press at (300, 200) moved to (100, 250) gives 100, 200, 300, 250.
            m_Band = {std::min(x, m_PressX), std::min(y, m_PressY), std::max(x, m_PressX), std::max(y, m_PressY)};
            return;
        }
    } else {
        SetHandled(false);
        CInterfaceScreen::OnMouseMove(keys, x, y);
        if (IsHandled())
            return;
    }
    UpdateCursor(Client().PickUnitAt(x, y), x, y);
}

int CBattleScreen::OnMouseWheel(uint32_t keys, int delta, int x, int y)
{
    if (m_PlayerPick != 0)
        return 1;
    // The panels under the pointer take the wheel first: the map zooms, the texts scroll.
    const std::array<CInterfaceElement*, 4> panels{minimapPanel, unitInfoPanel, messageLine, messagesPanel};
    for (CInterfaceElement* element : panels) {
        if (element == nullptr)
            continue;
        // Cleared for each panel in turn, so that an answer left from an earlier event does not
        // stop the search.
        element->SetHandled(false);
        element->OnMouseWheel(keys, delta, x, y);
        if (element->IsHandled())
            return 1;
    }
    // Nobody over the pointer took it: the camera hook zooms, and the panels, hidden for the
    // while, see it no second time.
    std::array<bool, 4> shown{};
    for (size_t i = 0; i < panels.size(); ++i)
        if (panels[i] != nullptr) {
            // The state of each panel is kept so that one that was already hidden is not shown by
            // the restoring loop below.
            shown[i] = panels[i]->IsVisible();
            panels[i]->SetVisible(false, false);
        }
    CInterfaceScreen::OnMouseWheel(keys, delta, x, y);
    for (size_t i = 0; i < panels.size(); ++i)
        if (panels[i] != nullptr)
            panels[i]->SetVisible(shown[i], false);
    return 1;
}

// Tells whether a point lies in an exit zone that the party may leave by. A zone named "none", in
// any letter case, is refused, and so is one whose variable is 1: for a zone "gate" that is
// "z.gate". The exit number is written only when the answer is true, and a caller that needs just
// the answer passes null.
bool CBattleScreen::ExitAllowsLeave(const CVector& point, int32_t* exit) const
{
    const int32_t found = Client().FindExitContaining(point);
    if (found < 0)
        return false;
    const std::string name = Client().GetExitZoneName(found);
    if (platform::LowerCase(name) == "none" || CClientAPI::GetVariable("z." + name) == 1.0f)
        return false;
    if (exit != nullptr)
        *exit = found;
    return true;
}

CMapObject* CBattleScreen::PickUsable(int x, int y) const
{
    return Client().PickObject(x, y);
}

// Decides what a finished click means, in a fixed order of precedence: without a selection it can
// only select; then Alt forces a move, an aim key or Ctrl forces an attack, and only after these
// does the pending action count. UpdateCursor tests in the same order, so a change here usually
// needs its match there.
void CBattleScreen::ClickWorld(CMapObject* object, int x, int y)
{
    const std::vector<CUnit*> selected = GetSelectedUnits();
    const bool twice = m_Owner->IsLeftDoubleClick();
    int index = -1;
    if (selected.empty()) {
        if (IsPartyUnit(object, &index)) {
            m_Owner->PlaySound("buttons\\battle\\on_off.wav", false);
            if (twice) {
                if (CCamera* camera = Client().GetCamera())
                    camera->SetTarget(object);
            } else {
                SelectPartyUnit(index);
            }
        }
        return;
    }
    const CVector ground = Client().ScreenToWorld(x, y);
    if (m_Owner->IsAlt()) {
        IssueMoveOrder(object != nullptr ? object->m_LocalPosition : ground, false, twice);
        return;
    }
    const bool aimed = std::any_of(aimedParts.begin(), aimedParts.end(), [](bool held) { return held; });
    if (aimed || m_Owner->IsCtrl()) {
        // A forced attack asks nothing about hostility: any living object is attacked, friends
        // included. Without a living target the order becomes the attacking kind of move to the
        // ground point.
        if (IsLiving(object))
            IssueAttackOrder(object, twice);
        else
            IssueMoveOrder(ground, true, twice);
        return;
    }
    CPlayerClient* end = PlayerClient();
    CUnit* first = selected.front();
    switch (pendingAction) {
    case BATTLE_ACTION_NONE:
        // Death is tested before party membership, so a click on a dead party member acts on the
        // body instead of selecting it.
        if (object != nullptr && object->IsDead()) {
            IssueBodyActionOrder(object, twice);
        } else if (IsPartyUnit(object, &index)) {
            m_Owner->PlaySound("buttons\\battle\\on_off.wav", false);
            if (twice) {
                if (CCamera* camera = Client().GetCamera())
                    camera->SetTarget(object);
            } else {
                SelectPartyUnit(index);
            }
        } else if (object != nullptr) {
            auto* target = dynamic_cast<CUnit*>(object);
            // Hostility is judged from the first member of the party, not from the selected units.
            // The test for an empty party has to come first because front() needs an element. An
            // object that is no hostile unit is simply walked to.
            if (!m_Party.empty() && target != nullptr && m_Party.front()->IsHostileTo(*target))
                IssueAttackOrder(object, twice);
            else
                IssueMoveOrder(object->m_LocalPosition, false, twice);
        } else {
            CMapObject* usable = PickUsable(x, y);
            // A usable object is worked only by a single unit and only while it is not moving.
            // With two units selected, the same click is a move order to the ground under the
            // pointer.
            if (usable != nullptr && usable->GetUseFlag() != 0 && usable->IsMoving() == 0 && selected.size() == 1) {
                if (end != nullptr)
                    end->SendInteract(first->GetKey(), usable->GetKey(), 0, -1, twice ? 1 : 0);
                Nod(first);
            } else {
                IssueMoveOrder(ground, false, twice);
                char line[96];
                std::snprintf(line, sizeof line, "Terrain Coords %g %g %g", ground.x, ground.y, ground.z);
                platform::OutputDebugText(std::string(line) + "\n");
            }
        }
        break;
    case BATTLE_ACTION_SPELL_ON_OBJECT:
        // A click on anything not living is ignored and the action stays pending, so the player
        // can aim again. A successful order ends it through CancelAction in IssueUseOnObject.
        if (IsLiving(object))
            IssueUseOnObject(object, false);
        break;
    case BATTLE_ACTION_SPELL_AT_POINT:
    case BATTLE_ACTION_ITEM_AT_POINT: {
        CMapObject* target = IsLiving(object) ? object : nullptr;
        const CVector point = target != nullptr ? target->m_LocalPosition : ground;
        // A point with x and y both 0 is taken as no target, and the action stays pending.
        if (point.x == 0.0f && point.y == 0.0f)
            break;
        IssueUseAtPoint(point, target, pendingAction == BATTLE_ACTION_ITEM_AT_POINT);
        break;
    }
    case BATTLE_ACTION_ITEM_ON_OBJECT: {
        if (!IsLiving(object))
            break;
        CItem* item = ItemOf(first->GetQuickItem(actionSlot));
        // An item that is used up by casting works only on the first selected unit itself; a click
        // on anyone else is ignored.
        if (item != nullptr && item->GetPrototypeKind() == kUsedUpKind && object != first)
            break;
        IssueUseOnObject(object, true);
        break;
    }
    case BATTLE_ACTION_QUEST_ITEM: {
        CMapObject* usable = object != nullptr ? object : PickUsable(x, y);
        // Only an object whose key id matches the quest item's target is accepted; a wrong click
        // changes nothing. The message carries actionValue where a plain use sends -1.
        if (usable != nullptr && usable->GetUseFlag() != 0 && usable->GetKeyId() == questItemTarget[1]) {
            if (end != nullptr)
                end->SendInteract(first->GetKey(), usable->GetKey(), 0, actionValue, twice ? 1 : 0);
            Nod(first);
            CancelAction();
        }
        break;
    }
    case BATTLE_ACTION_FOLLOW:
        if (IsLiving(object)) {
            // Each selected unit gets a leader message of its own, since SendLeader takes one unit
            // and not a list as the move orders do.
            for (CUnit* unit : selected) {
                if (end != nullptr)
                    end->SendLeader(unit->GetKey(), object->GetKey());
                OnSay(unit->GetKey(), 7, nullptr);
                Nod(unit);
            }
            CancelAction();
        }
        break;
    case BATTLE_ACTION_SCIENCE: {
        CMapObject* target = object != nullptr ? object : PickUsable(x, y);
        if (target == nullptr || IsPartyUnit(target))
            break;
        // An object from the unit pick is sent with 1 as third argument, and one found by
        // PickUsable with 0. In the second case it must also have its use flag set; if not, the
        // break skips the nod and keeps the action pending.
        if (object != nullptr) {
            if (end != nullptr)
                end->SendInteract(first->GetKey(), object->GetKey(), 1, -1, twice ? 1 : 0);
        } else if (target->GetUseFlag() != 0) {
            if (end != nullptr)
                end->SendInteract(first->GetKey(), target->GetKey(), 0, -1, twice ? 1 : 0);
        } else {
            break;
        }
        Nod(first);
        CancelAction();
        break;
    }
    default:
        break;
    }
}

void CBattleScreen::IssueMoveOrder(const CVector& point, bool attackMove, bool twice)
{
    // Each move order first forgets the wish to leave made by an earlier one. It is set again only
    // if the new point lies in an exit that may be used, so sending the party elsewhere calls the
    // leaving off.
    leavePending = false;
    const std::vector<CUnit*> selected = GetSelectedUnits();
    int32_t exit = -1;
    if (!selected.empty() && ExitAllowsLeave(point, &exit)) {
        leavePending = true;
        leaveExit = exit;
    }
    for (CUnit* unit : selected)
        Nod(unit);
    CPlayerClient* end = PlayerClient();
    // The units have nodded by now even if there is no player client to take the order.
    if (selected.empty() || end == nullptr)
        return;
    if (attackMove)
        end->SendPointOrder2(Keys(selected), twice ? 1 : 0, point);
    else
        end->SendPointOrder(Keys(selected), twice ? 1 : 0, point);
}

// The target must not be null, because its key is read for the message; ClickWorld tests this
// before calling.
void CBattleScreen::IssueAttackOrder(CMapObject* target, bool twice)
{
    // AIM_COUNT, one past the last part, means that no part is aimed at. If several aim keys are
    // held, the lowest numbered part wins.
    int32_t part = AIM_COUNT;
    for (int i = 0; i < AIM_COUNT; ++i)
        if (aimedParts[static_cast<size_t>(i)]) {
            part = i;
            break;
        }
    const std::vector<CUnit*> selected = GetSelectedUnits();
    auto* enemy = dynamic_cast<CUnit*>(target);
    for (CUnit* unit : selected) {
        Nod(unit);
        // The cast leaves enemy null for a target that is no unit, which has no level to compare.
        // A unit of level 3 speaks up against level 9, a difference of 6, but not against level 8.
        if (enemy != nullptr && enemy->GetLevel() - unit->GetLevel() > 5)
            OnSay(unit->GetKey(), 10, nullptr);
    }
    if (CPlayerClient* end = PlayerClient(); end != nullptr && !selected.empty())
        end->SendObjectOrder(Keys(selected), target->GetKey(), part, twice ? 1 : 0);
}

void CBattleScreen::IssueBodyActionOrder(CMapObject* dead, bool twice)
{
    const std::vector<CUnit*> selected = GetSelectedUnits();
    for (CUnit* unit : selected)
        Nod(unit);
    if (CPlayerClient* end = PlayerClient(); end != nullptr && !selected.empty())
        end->SendGroupInteract(Keys(selected), dead->GetKey(), twice ? 1 : 0);
}

// Sends one message per selected unit, all with the same slot number, so each unit uses what it
// has in that slot itself. quickItem chooses between the quick items and the spells. The action
// ends afterwards, so each further use must be chosen anew.
void CBattleScreen::IssueUseOnObject(CMapObject* target, bool quickItem)
{
    CPlayerClient* end = PlayerClient();
    for (CUnit* unit : GetSelectedUnits()) {
        if (end != nullptr) {
            if (quickItem)
                end->SendQuickItemAtObject(actionSlot, unit->GetKey(), target->GetKey(), false);
            else
                end->SendCastAtObject(actionSlot, unit->GetKey(), target->GetKey(), false);
        }
        if (quickItem)
            quickItemsPanel->SetUnit(quickItemsPanel->GetUnit());
        // Zero means that the unit can act, as in UpdateCursor. The message is sent in any case;
        // only the nod depends on this answer.
        if ((quickItem ? unit->CanUseQuickItem(actionSlot) : unit->CanCastSpell(actionSlot)) == 0)
            Nod(unit);
    }
    CancelAction();
}

void CBattleScreen::IssueUseAtPoint(CVector point, CMapObject* target, bool quickItem)
{
    CPlayerClient* end = PlayerClient();
    for (CUnit* unit : GetSelectedUnits()) {
        if (unit == target) {
            // At the caster itself: a little behind it, so that the spell does not start inside it.
            CVector axis;
            CQuaternion::GetAxisY(unit->m_LocalOrientation, axis);
            // The shift is 0.1 against the unit's own Y axis: with the axis (0, 1, 0), the point
            // (4, 7, 0) becomes (4, 6.9, 0).
            point = {point.x - 0.1f * axis.x, point.y - 0.1f * axis.y, point.z - 0.1f * axis.z};
        }
        if (end != nullptr) {
            if (quickItem)
                end->SendQuickItemAtPoint(actionSlot, unit->GetKey(), point, false);
            else
                end->SendCastAtPoint(actionSlot, unit->GetKey(), point, false);
        }
        if (quickItem)
            quickItemsPanel->SetUnit(quickItemsPanel->GetUnit());
        if ((quickItem ? unit->CanUseQuickItem(actionSlot) : unit->CanCastSpell(actionSlot)) == 0)
            Nod(unit);
    }
    CancelAction();
}

// Selects one party member, or with Shift adds or removes it, and brings the client, the portraits
// and the server's records into line. A network game and an index outside the party are ignored,
// so key actions may pass an index without checking it.
void CBattleScreen::SelectPartyUnit(int index)
{
    if (IsNetworkGame() || index < 0 || static_cast<size_t>(index) >= m_Party.size())
        return;
    // The present selection is copied before DeselectObject drops it; the loop below then rebuilds
    // it from these bits.
    std::vector<bool> bits;
    for (CUnit* unit : m_Party)
        bits.push_back((unit->GetState() & kSelectedBit) != 0);
    if (m_Owner->IsShift()) {
        // With the first of three units selected, Shift and index 2 give the first and third;
        // without Shift only the third remains.
        bits[static_cast<size_t>(index)] = !bits[static_cast<size_t>(index)];
    } else {
        std::fill(bits.begin(), bits.end(), false);
        bits[static_cast<size_t>(index)] = true;
    }
    Client().DeselectObject(nullptr);
    for (size_t i = 0; i < m_Party.size(); ++i) {
        portraitsPanel->ShowSelected(static_cast<int>(i), bits[i]);
        if (bits[i]) {
            Client().SelectObject(m_Party[i]);
            // Only the unit just chosen speaks, and not when Shift has removed it, as this lies
            // inside the test of its bit.
            if (static_cast<int>(i) == index)
                OnSay(m_Party[i]->GetKey(), 0, nullptr);
        }
    }
    // The server's hero records remember the selection, so that a unit that comes back is selected
    // again: the client's copy of the party is replaced by every party packet, which brings the
    // server's bytes back with the returning heroes.
    if (CPlayer* player = CServerAPI::GetServerMode() == 1 ? CServerAPI::GetPlayer(0) : nullptr)
        for (size_t k = 0; k < player->party.heroes.size() && k < m_Party.size(); ++k)
            if (player->party.heroes[k].unitKey == m_Party[k]->GetKey())
                player->party.heroes[k].selected = bits[k] ? 1 : 0;
    RefreshPanels();
}

// Shows what ClickWorld would do at this point without doing it, and also feeds the unit
// information panel. It expects OnMouseMove to have set the default shape already, because several
// paths return without setting any.
void CBattleScreen::UpdateCursor(CMapObject* object, int x, int y)
{
    if (object != nullptr && (object->GetState() & kPickableBit) == 0)
        object = nullptr;
    // Unit information panel: the living unit under the mouse is described in place of the selection.
    if (unitInfoPanel != nullptr) {
        // The cast gives null for a null object too, so empty ground, things that are no units and
        // dead units all clear the hovered unit.
        auto* hovered = dynamic_cast<CUnit*>(object);
        if (hovered == nullptr || hovered->IsDead())
            unitInfoPanel->SetHoveredUnit(nullptr, 0.0f, 1.0f, std::string());
        else if (hovered != unitInfoPanel->GetHoveredUnit()) {
            // Portrait values and name are fetched only when the pointer reaches another unit, not
            // on every mouse move.
            float offset = 0.0f, scale = 1.0f;
            CBattleUnitInfoPanel::PortraitValuesOf(hovered, offset, scale);
            unitInfoPanel->SetHoveredUnit(hovered, offset, scale, GetUnitName(hovered));
        }
    }
    const std::vector<CUnit*> selected = GetSelectedUnits();
    if (selected.empty())
        return;
    const CVector ground = Client().ScreenToWorld(x, y);
    if (m_Owner->IsAlt()) {
        if (Client().FindExitContaining(ground) >= 0)
            g_mouseCursor.SetCursor(BATTLE_CURSOR_MOVE);
        return;
    }
    for (int i = 0; i < AIM_COUNT; ++i)
        if (aimedParts[static_cast<size_t>(i)]) {
            // The shapes for aimed parts follow one another in the order of the parts: part 2
            // gives 16 + 2 = 18. The first held part is taken, the same one that IssueAttackOrder
            // would send.
            g_mouseCursor.SetCursor(BATTLE_CURSOR_ATTACK_PART + i);
            return;
        }
    if (m_Owner->IsCtrl()) {
        g_mouseCursor.SetCursor(BATTLE_CURSOR_ATTACK);
        return;
    }
    // The shape speaks for the first selected unit only, though spell and item orders go to all of
    // the selected ones.
    CUnit* first = selected.front();
    const auto set = [](int shape) { g_mouseCursor.SetCursor(shape); };
    switch (pendingAction) {
    case BATTLE_ACTION_NONE:
        if (object != nullptr && object->IsDead()) {
            set(BATTLE_CURSOR_USE);
        } else if (object != nullptr) {
            // A living object that is not hostile keeps the default shape.
            auto* target = dynamic_cast<CUnit*>(object);
            if (!m_Party.empty() && target != nullptr && m_Party.front()->IsHostileTo(*target))
                set(BATTLE_CURSOR_ATTACK);
        } else {
            CMapObject* usable = PickUsable(x, y);
            if (usable != nullptr && usable->GetUseFlag() != 0 && usable->IsMoving() == 0 && selected.size() == 1)
                set(BATTLE_CURSOR_USE);
            else if (ExitAllowsLeave(ground, nullptr))
                set(BATTLE_CURSOR_MOVE);
        }
        break;
    case BATTLE_ACTION_SPELL_ON_OBJECT:
        set(IsLiving(object) && first->CanCastSpell(actionSlot) == 0 ? BATTLE_CURSOR_SPELL : BATTLE_CURSOR_SPELL_CANCEL);
        break;
    case BATTLE_ACTION_SPELL_AT_POINT:
    case BATTLE_ACTION_ITEM_AT_POINT: {
        const CVector point = IsLiving(object) ? object->m_LocalPosition : ground;
        const int ready = pendingAction == BATTLE_ACTION_ITEM_AT_POINT ? first->CanUseQuickItem(actionSlot)
                                                                        : first->CanCastSpell(actionSlot);
        set((point.x != 0.0f || point.y != 0.0f) && ready == 0 ? BATTLE_CURSOR_SPELL : BATTLE_CURSOR_SPELL_CANCEL);
        break;
    }
    case BATTLE_ACTION_ITEM_ON_OBJECT: {
        CItem* item = ItemOf(first->GetQuickItem(actionSlot));
        // Besides the refusals that ClickWorld makes, the shape also shows that the first unit
        // cannot use the item at the moment.
        const bool refused = !IsLiving(object) || first->CanUseQuickItem(actionSlot) != 0 ||
                             (item != nullptr && item->GetPrototypeKind() == kUsedUpKind && object != first);
        set(refused ? BATTLE_CURSOR_SPELL_CANCEL : BATTLE_CURSOR_SPELL);
        break;
    }
    case BATTLE_ACTION_QUEST_ITEM: {
        CMapObject* usable = object != nullptr ? object : PickUsable(x, y);
        set(usable != nullptr && usable->GetUseFlag() != 0 && usable->GetKeyId() == questItemTarget[1] ? BATTLE_CURSOR_USE
                                                                                                        : BATTLE_CURSOR_CANCEL);
        break;
    }
    case BATTLE_ACTION_FOLLOW:
        set(IsLiving(object) ? BATTLE_CURSOR_MOVE : BATTLE_CURSOR_CANCEL);
        break;
    case BATTLE_ACTION_SCIENCE:
        if (IsPartyUnit(object))
            set(BATTLE_CURSOR_CANCEL);
        else if (object != nullptr)
            set(BATTLE_CURSOR_STEAL);
        else {
            CMapObject* usable = PickUsable(x, y);
            set(usable != nullptr && usable->GetUseFlag() != 0 ? BATTLE_CURSOR_USE : BATTLE_CURSOR_CANCEL);
        }
        break;
    default:
        break;
    }
}

void CBattleScreen::OnKeyDown(uint32_t key, int repeat, int flags)
{
    if (m_PlayerPick != 0) {
        // Escape ends the picking of a player; any other key is swallowed meanwhile.
        if (key == kEscape)
            m_PlayerPick = 0;
        return;
    }
    // In a network game these two keys belong to the chat and are taken before the screen's
    // elements or the key actions can see them.
    if (IsNetworkGame() && (key == kEnter || key == kBackspace)) {
        if (key == kEnter)
            m_Owner->BeginChatInput();
        else
            m_Owner->ClearChatMessages();
        SetHandled(true);
        return;
    }
    SetHandled(false);
    CInterfaceScreen::OnKeyDown(key, repeat, flags);
    // Repeats of a held key are dropped, as otherwise holding the pause key would switch the pause
    // on and off again and again.
    if (IsHandled() || (static_cast<uint32_t>(flags) & kAutoRepeat) != 0)
        return;
    if (key == kEscape) {
        // Escape first gives up a pending action; only with none pending does it open the menu,
        // and then only if a menu maker is set and returns a screen.
        if (pendingAction != BATTLE_ACTION_NONE) {
            CancelAction();
        } else if (CInterfaceScreen* menu = BattleGameHooks().makeEscapeMenu ? BattleGameHooks().makeEscapeMenu(m_Owner)
                                                                                : nullptr) {
            m_Owner->PushScreen(menu, true, true);
            SetHandled(true);
        }
        return;
    }
    IInterfaceHost* host = m_Owner->GetHost();
    // In a Windows key message these nine bits are the scan code and the extended-key bit, so a
    // binding follows the place of the key and not its letter. Flags of 0x11E give 0x11E, and the
    // repeat bit is cut away. OnKeyUp must use the same mask to find the same action.
    if (host != nullptr)
        OnActionKey(host->GetKeyAction(flags & 0x1FF));
}

// Carries out one bound action by its number. Grouped cases subtract the first number of their
// group to get a slot, mode or page, so the numbers within a group must stay consecutive.
void CBattleScreen::OnActionKey(int action)
{
    IInterfaceHost* host = m_Owner->GetHost();
    CPlayerClient* end = PlayerClient();
    const bool clientPaused = CAppAPI::IsClientPaused();
    const bool ctrlOrAlt = m_Owner->IsCtrl() || m_Owner->IsAlt();
    switch (action) {
    case 1:
        m_Owner->PlaySound("buttons\\battle\\clock.wav", false);
        CAppAPI::SendPause(!clientPaused);
        SetHandled(true);
        break;
    case 2:
    case 3:
        // The speed stays as it is during a pause and in a network game. Otherwise the tick
        // length, the panel's switch and battleValues[2] are changed together, so that they tell
        // the same speed.
        if (!clientPaused && !IsNetworkGame()) {
            m_Owner->PlaySound("buttons\\battle\\clock.wav", false);
            const bool fast = action == 3;
            g_tickLength = fast ? kFastTickLength : kNormalTickLength;
            speedPanel->SetFast(fast);
            m_Owner->battleValues[2] = fast ? 1 : 0;
        }
        break;
    case 4:
        speedPanel->SetQuestReminder(false);
        speedPanel->OpenQuestLog();
        SetHandled(true);
        break;
    case 11:
        if (CCamera* camera = Client().GetCamera()) {
            const std::vector<CUnit*> selected = GetSelectedUnits();
            // The test keeps front() from being called on an empty selection; -1 is passed when
            // there is no unit.
            camera->SetTargetId(selected.empty() ? -1 : selected.front()->GetKey());
        }
        break;
    case 12:
        // Minimap panel: its north button lights up with the key.
        minimapPanel->PointNorth();
        break;
    case 52:
        m_Owner->PlaySound("buttons\\battle\\sling.wav", false);
        minimapPanel->StartSlide();
        break;
    case 17: case 18: case 19: case 20: case 21: case 22:
        // Action 19 gives index 2, the right leg. The part stays aimed until OnKeyUp sees the key
        // released, so clicks in between attack that part.
        aimedParts[static_cast<size_t>(kAimKeys[action - 17])] = true;
        break;
    case 23: case 24: case 25: case 26:
        // Without a player client nothing is sent and the panel keeps its mode, so it does not
        // show a mode the units were never given.
        if (end != nullptr) {
            m_Owner->PlaySound("buttons\\battle\\click.wav", false);
            for (CUnit* unit : GetSelectedUnits())
                end->SendMoveMode(unit->GetKey(), static_cast<uint8_t>(action - 23));
            movementPanel->SetMode(action - 23);
            SetHandled(true);
        }
        break;
    case 27:
        movementPanel->ToggleSwarm();
        SetHandled(true);
        break;
    case 28:
    case 29:
        skillsPanel->ChooseSkill(action - 28);
        break;
    case 30: case 31: case 32: case 33: case 34: case 35: case 36: case 37:
        // Action 33 means slot 3. Ctrl or Alt chooses CastNow over ChooseSpell, and the quick item
        // keys below follow the same rule.
        if (ctrlOrAlt)
            spellsPanel->CastNow(action - 30);
        else
            spellsPanel->ChooseSpell(action - 30);
        break;
    case 38: case 39: case 40: case 41:
        weaponsPanel->ChooseWeapon(action - 38);
        break;
    case 42: case 43: case 44: case 45:
        if (ctrlOrAlt)
            quickItemsPanel->UseItemNow(action - 42);
        else
            quickItemsPanel->ChooseItem(action - 42);
        break;
    // Unit information panel: a page key opens the closed panel on its page, switches the open one
    // to it, or closes the panel when it already shows that page.
    case 46: case 47: case 48: case 49: {
        const int page = action - 46;
        // A positive direction stands for the closed panel. The page is set before the slide
        // starts, so the panel opens with the right content.
        if (unitInfoPanel->GetDirection() > 0.0f) {
            unitInfoPanel->SetPage(page);
            unitInfoPanel->StartSlide();
            m_Owner->PlaySound("buttons\\battle\\sling.wav", false);
        } else if (unitInfoPanel->GetPage() != page) {
            unitInfoPanel->SetPage(page);
        } else {
            unitInfoPanel->StartSlide();
            m_Owner->PlaySound("buttons\\battle\\sling.wav", false);
        }
        break;
    }
    case 50:
    case 51: {
        const int page = action - 50;
        // The same three cases as for the unit information pages, here with two pages: action 50
        // is page 0 and 51 is page 1.
        if (messagesPanel->GetDirection() > 0.0f) {
            messagesPanel->SetPage(page);
            messagesPanel->StartSlide();
            m_Owner->PlaySound("buttons\\battle\\sling.wav", false);
        } else if (messagesPanel->GetPage() != page) {
            messagesPanel->SetPage(page);
        } else {
            messagesPanel->StartSlide();
            m_Owner->PlaySound("buttons\\battle\\sling.wav", false);
        }
        break;
    }
    case 53:
        // The quick save and the quick load in the next case must use the same name to meet.
        BattleSaveGame("saveq", false);
        break;
    case 54:
        BattleLoadGame("saveq");
        break;
    case 55: case 56: case 57: {
        const int index = action - 55;
        m_Owner->PlaySound("buttons\\battle\\on_off.wav", false);
        SelectPartyUnit(index);
        // SelectPartyUnit checks the index only for itself, so it is checked again before m_Party
        // is read: in a party of two, action 57 asks for index 2.
        if (ctrlOrAlt && static_cast<size_t>(index) < m_Party.size())
            if (CCamera* camera = Client().GetCamera())
                camera->SetTarget(m_Party[static_cast<size_t>(index)]);
        break;
    }
    case 58:
        if (!IsNetworkGame()) {
            m_Owner->PlaySound("buttons\\battle\\on_off.wav", false);
            // No deselecting is needed first, because every member of the party ends up selected.
            for (CUnit* unit : m_Party)
                ShowSelected(unit, true);
            if (!m_Party.empty())
                OnSay(m_Party.front()->GetKey(), 0, nullptr);
            RefreshPanels();
        }
        break;
    case kActionTutorialScript:
        m_Owner->ShowScriptTutorial(true);
        SetHandled(true);
        break;
    default:
        break;
    }
    (void)host;
}

void CBattleScreen::OnKeyUp(uint32_t key, int repeat, int flags)
{
    if (m_PlayerPick != 0)
        return;
    CInterfaceScreen::OnKeyUp(key, repeat, flags);
    IInterfaceHost* host = m_Owner->GetHost();
    // Without a host the action is -1, which lies outside the aim keys. The release counts even if
    // an interface element handled the key, since a part left aimed would turn later clicks into
    // attacks.
    const int action = host != nullptr ? host->GetKeyAction(flags & 0x1FF) : -1;
    if (action >= 17 && action <= 22)
        aimedParts[static_cast<size_t>(kAimKeys[action - 17])] = false;
}

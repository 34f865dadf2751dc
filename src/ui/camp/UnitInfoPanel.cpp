/*
 * Draws the left column of the camp screen for the current hero and lets the player act on it. Its
 * content mode picks one of three pages: editable base stats with body height, protection with
 * weapon figures, or a plain stat summary. SetMode lays out the hot regions for a page and
 * RebuildText draws the matching lines, so region numbers, row positions and the branches in Step
 * and GetHoverInfo must change together. Clicks on the points page go through Step, which writes
 * straight into the hero; the screen then refreshes its stats and the text is redrawn. A held
 * button is repeated from Tick until release or refusal.
 */
#include "ui/camp/UnitInfoPanel.h"

#include <algorithm>
#include <cstdio>

#include "api/AppAPI.h"
#include "api/ClientAPI.h"
#include "core/resources/TextManager.h"
#include "game/players/Party.h"
#include "models/interface/I3DFigure.h"
#include "ui/camp/CampPrices.h"
#include "ui/framework/HotRegion.h"
#include "ui/framework/Interface3D.h"
#include "ui/framework/InterfaceSurface.h"
#include "world/items/Item.h"
#include "world/units/BattleInfo.h"
#include "world/units/Unit.h"
#include "world/units/UnitSpecific.h"

namespace {

// Row height shared by the drawn lines and their hot regions; the two only stay aligned while both
// advance by it.
constexpr int kRow = 15;

// RebuildText picks these texts by position: 0 to 2 label attack, defence and damage, 3 heads the
// weapon block, 4 is the overload warning, 5 and 6 label the points page, and 7 closes the
// protection page.
const char* const kTextKeys[8] = {"infounit_3", "infounit_4",      "infounit_9",    "infounit_14",
                                  "infounit_17", "lmp_points_left", "lmp_pers_tall", "magic_skills"};
// The order is relied on twice: the first three match the index of BaseStat and CurrentStat, and
// on the summary page hot region r describes entry r - 2.
const char* const kStatNames[8] = {"Strength", "Dexterity", "Intelligence", "Health",
                                   "Mana",     "Actions",   "Experience",   "Encumbrance"};
// Content 0: the four protection rows, their text keys and body parts (head, arms, torso, legs).
const char* const kPartNames[4] = {"skull", "arms", "torso", "legs"};
const HitLocation kPartLocations[4] = {HitLocation::Head, HitLocation::LHand, HitLocation::Body, HitLocation::LLeg};
// Body part numbers put into the hover request for the same four rows, in the order of kPartNames;
// the arms row, for example, sends 2.
constexpr int kHoverBodyParts[4] = {0, 2, 1, 4};

// Returns a reference so that Step can change the value in place. An index other than 0 or 1 means
// intelligence.
float& BaseStat(CUnitParams& p, int i) { return i == 0 ? p.strengthBase : i == 1 ? p.dexterityBase : p.intelligenceBase; }
float& CurrentStat(CUnitParams& p, int i) { return i == 0 ? p.strength : i == 1 ? p.dexterity : p.intelligence; }

} // namespace

CUnitInfoPanel::CUnitInfoPanel(CInterface3D* owner, CInventoryScreen* screen) : CItemPanel(owner, screen, 0)
{
    SetLayoutRect(0, 100, 200, 400);
}

void CUnitInfoPanel::Build()
{
    // Text is drawn in surface coordinates, while figures and hot regions use screen ones. The
    // surface starts at 100, so a line drawn at y 65 lies under a region whose top is 165.
    AddSurface(new CInterfaceSurface(m_Owner, 0, 100, 200, 400, SURFACE_COLORKEY | SURFACE_SHOWN, true));
    struct SQuad {
        float z, x0, y0, x1, y1;
        int ua, va, ub, vb;
    };
    // Order matters: SetPersonage shows or hides the first two quads as the arrows, and SetMode
    // does the same for those from index 4 on, the eight minus and plus buttons. The first pairs
    // swap their left and right texture coordinates to mirror one image.
    const SQuad quads[] = {
        {5, 176, 125, 192, 145, 2, 129, 18, 149},   {5, 8, 125, 24, 145, 18, 129, 2, 149},
        {6, 14, 110, 100, 160, 231, 76, 145, 136},  {6, 100, 110, 186, 160, 145, 76, 231, 136},
        {5, 140, 165, 160, 180, 144, 177, 164, 192}, {5, 140, 180, 160, 195, 144, 177, 164, 192},
        {5, 140, 195, 160, 210, 144, 177, 164, 192}, {5, 140, 240, 160, 255, 144, 177, 164, 192},
        {5, 160, 165, 180, 180, 144, 177, 164, 192}, {5, 160, 180, 180, 195, 144, 177, 164, 192},
        {5, 160, 195, 180, 210, 144, 177, 164, 192}, {5, 160, 240, 180, 255, 144, 177, 164, 192},
    };
    for (const SQuad& q : quads)
        if (CI3DFigure* figure = AddEmptyFigure())
            figure->BuildQuad(q.z, 100, q.x0, q.y0, q.x1, q.y1, q.ua, q.va, q.ub, q.vb);
    // These two regions must be added first: numbers 0 and 1 are the previous and next arrows
    // everywhere else, and SetMode keeps them while replacing the rest.
    AddHotRegion()->SetRect(0, 125, 30, 145);
    AddHotRegion()->SetRect(170, 125, 200, 145);
    for (size_t i = 0; i < 8; ++i)
        m_Texts[i] = InfoText(kTextKeys[i]);
    m_RepeatButton = -1;
    m_RepeatTimer = 0.0f;
    // Sets up the rows and button visibility for the content already chosen, and draws the text.
    SetMode(m_Content);
}

// Arrows and their tooltips appear only when the party has at least two heroes. A null name keeps
// the earlier one. The index is stored for finding the unit later, but the height and the drawn
// stats come from the screen's current personage, so the screen has to switch heroes before this
// call.
void CUnitInfoPanel::SetPersonage(int index, const char* name)
{
    const CParty* party = CClientAPI::GetPlayerState();
    const bool arrows = party != nullptr && party->heroes.size() >= 2;
    for (size_t i = 0; i < 2 && i < m_Figures.size(); ++i)
        m_Figures[i]->m_Visible = arrows ? 1 : 0;
    if (GetHotRegions().size() >= 2) {
        if (arrows) {
            GetHotRegions()[0]->SetTipTooltip(20300, 1, 0);
            GetHotRegions()[1]->SetTipTooltip(20301, 1, 0);
        } else {
            GetHotRegions()[0]->SetTooltip("", 0, 0);
            GetHotRegions()[1]->SetTooltip("", 0, 0);
        }
    }
    m_Personage = index;
    if (name != nullptr)
        m_Name = name;
    // Height is edited as a whole number from 0 to 100, while the hero stores it as a fraction in
    // morph[2].
    if (CPartyHero* hero = m_Screen != nullptr ? m_Screen->GetCurrentPersonage() : nullptr)
        m_Tall = std::clamp(TruncateCampValue(hero->morph[2] * 100.0f), 0, 100);
    RebuildText();
}

void CUnitInfoPanel::SetMode(int content)
{
    m_Content = content;
    // Removing from the end leaves the two arrow regions with their numbers.
    while (GetHotRegions().size() > 2)
        RemoveHotRegion(static_cast<int>(GetHotRegions().size()) - 1);
    for (size_t i = 4; i < m_Figures.size(); ++i)
        m_Figures[i]->m_Visible = content == kContentPoints ? 1 : 0;
    auto row = [this](int left, int top, int right, int bottom) { AddHotRegion()->SetRect(left, top, right, bottom); };
    if (content == kContentProtection) {
        // Regions 2 to 5 are the body parts, 6 attack, 7 defence, 8 damage, 9 encumbrance and 10
        // the magic skills line. The gaps match the headings and blank rows in RebuildText.
        for (int top : {180, 195, 210, 225, 270, 285, 300, 330, 360})
            row(20, top, 180, top + kRow);
    } else if (content == kContentPoints) {
        // Three stats and, after a gap, the height. Adding whole columns gives labels 2 to 5,
        // minus buttons 6 to 9 and plus buttons 10 to 13, which is the numbering Step decodes.
        const int rows[4] = {165, 180, 195, 240};
        for (int top : rows)
            row(20, top, 140, top + kRow);
        for (int top : rows)
            row(140, top, 160, top + kRow);
        for (int top : rows)
            row(160, top, 180, top + kRow);
        // The points-left row sits between the stats and the height on screen, but is added last
        // and so becomes region 14, leaving the button numbers regular.
        row(20, 210, 180, 225);
    } else {
        for (int top : {165, 180, 195, 225, 240, 255, 270, 285})
            row(20, top, 180, top + kRow);
    }
    RebuildText();
}

// Derived from the base stats on each call instead of being stored, so raising a stat by one uses
// up one point and lowering it gives one back. Without a hero the answer is 0, which also blocks
// raising.
int CUnitInfoPanel::PointsLeft() const
{
    CPartyHero* hero = m_Screen != nullptr ? m_Screen->GetCurrentPersonage() : nullptr;
    if (hero == nullptr)
        return 0;
    CUnitParams& p = hero->params;
    return kPointTotal - (TruncateCampValue(p.strengthBase) + TruncateCampValue(p.dexterityBase) +
                          TruncateCampValue(p.intelligenceBase));
}

// Also records each string in m_Drawn, which RebuildText empties first, so the list mirrors the
// text now on the surface.
void CUnitInfoPanel::DrawLine(CInterfaceSurface& surface, const std::string& text, const RECT& rect, uint32_t format,
                              COLORREF colour, int font)
{
    surface.DrawText(text.c_str(), rect, font, colour, format, false);
    m_Drawn.push_back(text);
}

// Draws the label and the number in the same rectangle, aligned left and right, then moves y down
// a row. Callers that need the row again, for the minus and plus signs, must save y beforehand.
void CUnitInfoPanel::DrawValueLine(CInterfaceSurface& surface, int& y, int left, int right, const std::string& label,
                                   int value, int maximum, bool withMaximum)
{
    char text[64];
    if (withMaximum)
        std::snprintf(text, sizeof text, "%d/%d", value, maximum);
    else
        std::snprintf(text, sizeof text, "%d", value);
    const RECT rect{left, y, right, y + kRow};
    DrawLine(surface, TextOr("perk " + label, label), rect, DT_LEFT);
    DrawLine(surface, text, rect, DT_RIGHT);
    y += kRow;
}

// Shows the strongest of six protection values, each summed over all armour layers before
// comparing. With layers {2, 1} and {1.5, 3} in the first two values, the sums are 3.5 and 4, so
// the line reads 4.0. No hero, or no positive sum, gives 0.0.
void CUnitInfoPanel::DrawBodyPartLine(CInterfaceSurface& surface, int& y, const std::string& partName, int part)
{
    CPartyHero* hero = m_Screen != nullptr ? m_Screen->GetCurrentPersonage() : nullptr;
    float best = 0.0f;
    if (hero != nullptr) {
        const CBodyPart& body = hero->params.bodyParts[part];
        for (int v = 0; v < 6; ++v) {
            float sum = 0.0f;
            for (const CArmourLayer& layer : body.layers)
                sum += layer.protection[v];
            best = std::max(best, sum);
        }
    }
    char value[32];
    std::snprintf(value, sizeof value, "%.1f", static_cast<double>(best));
    const RECT rect{20, y, 175, y + kRow};
    DrawLine(surface, "     " + InfoText("hl_" + partName), rect, DT_LEFT);
    DrawLine(surface, value, rect, DT_RIGHT);
    y += kRow;
}

void CUnitInfoPanel::RebuildText()
{
    // SetPersonage and SetMode may run before Build has created the surface; there is nothing to
    // draw on yet.
    if (GetSurfaces().empty())
        return;
    CInterfaceSurface& surface = *GetSurfaces().front();
    surface.GetDC();
    surface.Clear();
    m_Drawn.clear();
    DrawLine(surface, m_Name, RECT{0, 27, 200, 43}, DT_CENTER, kTitleColour, 1);
    CPartyHero* hero = m_Screen != nullptr ? m_Screen->GetCurrentPersonage() : nullptr;
    // The device context taken above must be released on this early exit as well.
    if (hero == nullptr) {
        surface.ReleaseDC();
        return;
    }
    CUnitParams& p = hero->params;
    int y = 65;
    if (m_Content == kContentPoints) {
        const int left = PointsLeft();
        for (int i = 0; i < 3; ++i) {
            const int value = TruncateCampValue(BaseStat(p, i));
            const int rowY = y;
            DrawValueLine(surface, y, 20, 130, kStatNames[i], value, 0, false);
            DrawLine(surface, "-", RECT{140, rowY, 160, rowY + kRow}, DT_CENTER,
                     value > kStatLow ? kValueColour : kDisabledColour);
            // Uses the same limits as Step, so a greyed sign marks a press that would be refused.
            DrawLine(surface, "+", RECT{160, rowY, 180, rowY + kRow}, DT_CENTER,
                     value < kStatHigh && left > 0 ? kValueColour : kDisabledColour);
        }
        DrawValueLine(surface, y, 20, 130, m_Texts[5], left, 0, false);
        // Leaves a blank row so that the height lands at y 140, under the regions whose top is
        // 240.
        y += kRow;
        const int tallY = y;
        DrawValueLine(surface, y, 20, 130, m_Texts[6], m_Tall, 0, false);
        DrawLine(surface, "-", RECT{140, tallY, 160, tallY + kRow}, DT_CENTER, m_Tall > 0 ? kValueColour : kDisabledColour);
        DrawLine(surface, "+", RECT{160, tallY, 180, tallY + kRow}, DT_CENTER, m_Tall < 100 ? kValueColour : kDisabledColour);
    } else if (m_Content != kContentProtection) {
        for (int i = 0; i < 3; ++i)
            DrawValueLine(surface, y, 20, 180, kStatNames[i], TruncateCampValue(CurrentStat(p, i)), 0, false);
        y += kRow;
        DrawValueLine(surface, y, 20, 180, "Health", TruncateCampValue(p.GetMaxHitPoints()), 0, false);
        DrawValueLine(surface, y, 20, 180, "Mana", TruncateCampValue(p.GetMaxMana()), 0, false);
        DrawValueLine(surface, y, 20, 180, "Actions", TruncateCampValue(p.actionSpeed), 0, false);
        DrawValueLine(surface, y, 20, 180, "Experience",
                      TruncateCampValue(static_cast<double>(p.experience) + p.pendingExperience), 0, false);
        // Content 11 shows the weight of the equipment chosen on the screen instead of what the
        // hero carries. The screen pointer needs no check here, because the hero was obtained
        // through it.
        const float weight = m_Content == 11 ? m_Screen->GetChosenEquipmentWeight() : hero->GetItemsWeight();
        DrawValueLine(surface, y, 20, 180, "Encumbrance", TruncateCampValue(weight), TruncateCampValue(p.loadLimit),
                      true);
        // Compares the unconverted floats, not the whole numbers printed on the line above.
        if (weight > p.loadLimit)
            DrawLine(surface, m_Texts[4], RECT{20, y, 180, y + kRow}, DT_RIGHT, kWarningColour);
    } else {
        DrawLine(surface, InfoText("infoitem_25"), RECT{20, y, 175, y + kRow}, DT_LEFT);
        y += kRow;
        for (int i = 0; i < 4; ++i)
            DrawBodyPartLine(surface, y, kPartNames[i], ToIndex(kPartLocations[i]));
        y += kRow;
        const int w = hero->weaponSlot;
        CItem* weapon = w >= 0 && w < static_cast<int>(hero->weapons.size()) ? hero->weapons[static_cast<size_t>(w)].Get()
                                                                             : nullptr;
        if (weapon == nullptr) {
            // Skips exactly the rows the weapon block takes: heading, attack, defence, damage and
            // a blank. From y 155 both branches reach 230, which keeps encumbrance under its
            // region at 330.
            y += 5 * kRow;
        } else {
            // The personage's own values with that weapon in hand (its ratings with his skill, its
            // damage with his strength), as the unit's fighting part answers them.
            CBattleInfo info;
            // If the unit or its half is absent, info keeps its initial values and the rows are
            // still drawn.
            if (CUnit* unit = m_Screen->GetPersonageUnit(m_Personage))
                if (CUnitSpecific* half = unit->GetHalf())
                    half->GetBattleInfo(info);
            char line[256];
            DrawLine(surface, m_Texts[3], RECT{20, y, 175, y + kRow}, DT_LEFT);
            y += kRow;
            std::snprintf(line, sizeof line, "     %s", m_Texts[0].c_str());
            DrawValueLine(surface, y, 20, 175, line, info.attack, 0, false);
            std::snprintf(line, sizeof line, "     %s", m_Texts[1].c_str());
            DrawValueLine(surface, y, 20, 175, line, info.defence, 0, false);
            std::snprintf(line, sizeof line, "damage_%d", std::clamp(info.damageKind, 0, 6));
            // Copied into a string because the line buffer that held the key is overwritten next.
            const std::string damageKind = InfoText(line);
            std::snprintf(line, sizeof line, "     %s %s", m_Texts[2].c_str(), damageKind.c_str());
            char range[64];
            std::snprintf(range, sizeof range, "%d-%d", TruncateCampValue(info.minDamage), TruncateCampValue(info.maxDamage));
            DrawLine(surface, line, RECT{20, y, 175, y + kRow}, DT_LEFT);
            DrawLine(surface, range, RECT{20, y, 175, y + kRow}, DT_RIGHT);
            y += kRow;
            y += kRow;
        }
        const float weight = hero->GetItemsWeight();
        DrawValueLine(surface, y, 20, 175, "Encumbrance", TruncateCampValue(weight), TruncateCampValue(p.loadLimit),
                      true);
        if (weight > p.loadLimit)
            DrawLine(surface, m_Texts[4], RECT{20, y, 175, y + kRow}, DT_RIGHT, kWarningColour);
        // The warning's row is reserved even when it is not drawn, so the last line stays at y
        // 260, under the region at 360.
        y += kRow;
        DrawLine(surface, m_Texts[7], RECT{20, y, 175, y + kRow}, DT_LEFT);
    }
    surface.ReleaseDC();
}

// Applies one press or repeat and returns whether anything changed; false ends a repeat. It
// neither redraws nor refreshes the screen's stats, which the callers do afterwards.
bool CUnitInfoPanel::Step(int region)
{
    CPartyHero* hero = m_Screen != nullptr ? m_Screen->GetCurrentPersonage() : nullptr;
    if (hero == nullptr)
        return false;
    CUnitParams& p = hero->params;
    if (region >= 6 && region <= 8) {
        float& base = BaseStat(p, region - 6);
        if (!(TruncateCampValue(base) > kStatLow))
            return false;
        base -= 1.0f;
        // The current value is overwritten with the new base, so any difference between the two is
        // dropped here.
        CurrentStat(p, region - 6) = base;
        return true;
    }
    if (region >= 10 && region <= 12) {
        float& base = BaseStat(p, region - 10);
        // Raising needs both room below the upper limit and a point left; lowering checks only the
        // lower limit.
        if (!(TruncateCampValue(base) < kStatHigh) || PointsLeft() <= 0)
            return false;
        base += 1.0f;
        CurrentStat(p, region - 10) = base;
        return true;
    }
    if (region == 9 || region == 13) {
        if (region == 9 ? m_Tall <= 0 : m_Tall >= 100)
            return false;
        m_Tall += region == 9 ? -1 : 1;
        // Computed from the whole number rather than added to the old fraction, so repeated steps
        // gather no rounding error: 50 becomes 51 and then 0.51.
        hero->morph[2] = static_cast<float>(m_Tall) * 0.01f;
        return true;
    }
    return false;
}

void CUnitInfoPanel::EndRepeat()
{
    m_RepeatButton = -1;
    m_RepeatTimer = 0.0f;
    // Capture is given up only if this panel still holds it, so another element's capture is left
    // alone.
    if (m_Owner->GetCaptureHandler() == this)
        m_Owner->SetCaptureHandler(nullptr);
}

void CUnitInfoPanel::OnLButtonDown(uint32_t, int x, int y)
{
    if (!IsVisible() || !ContainsPoint(x, y))
        return;
    const int region = HotRegionAt(x, y);
    if (region < 0)
        return;
    // From here the click counts as handled even if the region does nothing, as with a label row.
    SetHandled(true);
    if (m_Content == kContentPoints) {
        // On the points page only the minus and plus buttons react; the arrows, regions 0 and 1,
        // do not switch heroes there.
        if (region < 6 || region > 13)
            return;
        m_Owner->PlaySound("buttons\\camp\\perk.wav", false);
        const bool stepped = Step(region);
        if (m_Screen != nullptr)
            m_Screen->RefreshPersonageStats();
        RebuildText();
        if (stepped) {
            m_RepeatButton = region;
            // Starting below zero delays the first repeat: Tick waits for 0.25, so 0.75 of
            // interface time must pass after the press.
            m_RepeatTimer = -0.5f;
            // Capture directs the mouse to this panel while the button is held, so a release
            // outside it still ends the repeat.
            m_Owner->SetCaptureHandler(this);
        }
        return;
    }
    if (region == 0 || region == 1) {
        m_Owner->PlaySound("buttons\\camp\\hero.wav", false);
        if (m_Screen != nullptr) {
            if (region == 0)
                m_Screen->PrevPersonage();
            else
                m_Screen->NextPersonage();
        }
    }
}

void CUnitInfoPanel::OnLButtonUp(uint32_t, int, int)
{
    if (m_RepeatButton >= 0)
        EndRepeat();
}

void CUnitInfoPanel::Tick()
{
    // Leaving the points page suspends the repeat, since region numbers mean other things on the
    // other pages.
    if (m_RepeatButton < 0 || m_Content != kContentPoints)
        return;
    m_RepeatTimer += GetInterfaceTime();
    // The timer is not set back after a step, so once the delay is over each Tick makes one step.
    if (m_RepeatTimer < 0.25f)
        return;
    if (!Step(m_RepeatButton)) {
        EndRepeat();
        return;
    }
    if (m_Screen != nullptr)
        m_Screen->RefreshPersonageStats();
    RebuildText();
}

// Translates the row under the mouse into a request for the information box. The request is reset
// and given the current hero's parameters first, so out is changed even when the answer is false.
bool CUnitInfoPanel::GetHoverInfo(int x, int y, SSkillInfo& out) const
{
    out = SSkillInfo{};
    CPartyHero* current = m_Screen != nullptr ? m_Screen->GetCurrentPersonage() : nullptr;
    out.params = current != nullptr ? &current->params : nullptr;
    if (!IsVisible())
        return false;
    const int region = HotRegionAt(x, y);
    // Covers both a miss, which is negative, and the two arrows, which have tooltips of their own.
    if (region < 2)
        return false;
    if (m_Content == kContentPoints) {
        if (region >= 2 && region <= 4) {
            out.kind = 0;
            out.index = region - 2;
            out.name = kStatNames[region - 2];
        } else if (region == 5 || region == 14) {
            // The minus and plus buttons, regions 6 to 13, match neither branch and so leave the
            // kind as it was reset.
            out.kind = 7;
            out.name = region == 5 ? "lmp_pers_tall" : "lmp_points_left";
        }
    } else if (m_Content == kContentProtection) {
        CPartyHero* hero = m_Screen != nullptr ? m_Screen->GetCurrentPersonage() : nullptr;
        const int w = hero != nullptr ? hero->weaponSlot : -1;
        CItem* weapon = hero != nullptr && w >= 0 && w < static_cast<int>(hero->weapons.size())
                            ? hero->weapons[static_cast<size_t>(w)].Get()
                            : nullptr;
        // Weapon rows 6 and 7 answer only when a weapon is in the active slot, while the damage
        // row answers regardless.
        if (region >= 2 && region <= 5) {
            out.kind = 4;
            out.bodyPart = kHoverBodyParts[region - 2];
            out.name = std::string("hl_") + kPartNames[region - 2];
        } else if ((region == 6 || region == 7) && weapon != nullptr) {
            out.kind = 5;
            out.item = weapon;
            out.name = region == 6 ? "attack" : "defense";
        } else if (region == 8) {
            out.kind = 7;
            out.name = "camp_damage";
        } else if (region == 9) {
            out.kind = 0;
            out.index = 7;
            out.name = "Encumbrance";
        } else if (region == 10) {
            out.kind = 6;
            out.name = "magic_skills";
        }
    } else if (region >= 2 && region <= 9) {
        out.kind = 0;
        out.index = region - 2;
        out.name = kStatNames[region - 2];
    }
    // Rows that set no kind are reported as having nothing to show.
    return out.kind != SSkillInfo::kNothing;
}

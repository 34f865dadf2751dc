/*
 * Shows a hero's skills and perks with their prices in experience and lets clicks buy the next
 * level, writing straight into the hero's parameters. Build lays out the hot regions and snapshots
 * each hero of the party; the rows stay empty until SelectPersonage or CommitOrRevert runs
 * Rebuild. Rebuild turns the parameters into rows, which ClampScroll and Redraw put on the screen,
 * and a click finds its row again from the region number and the scroll offset. A purchase marks
 * the hero's snapshot as changed, and CommitOrRevert then either replaces the snapshot or copies
 * it back into the hero.
 */
#include "ui/camp/SkillsPanel.h"

#include <algorithm>
#include <cstdio>

#include "api/AppAPI.h"
#include "api/ClientAPI.h"
#include "core/resources/TextManager.h"
#include "game/players/Party.h"
#include "models/interface/I3DFigure.h"
#include "ui/camp/CampPrices.h"
#include "ui/camp/inventory/InfoPanel.h"
#include "ui/camp/inventory/InventoryScreen.h"
#include "ui/framework/HotRegion.h"
#include "ui/framework/Interface3D.h"
#include "ui/framework/InterfaceSurface.h"
#include "world/rules/PerksDatabase.h"
#include "ui/camp/inventory/InventoryTexts.h"

namespace {


// The skill rows in the order of the hero's skill bytes, and their places on the panel.
const char* const kSkillNames[CSkillsPanel::kSkillRows] = {"Melee", "Archery", "Backstab", "Elemental", "Sense", "Astral"};
// Heights are relative to the panel's surface, whose corner is at (200, 100) on the screen: Melee
// at 35 matches the hot region that Build starts at 135. The -1 marks a skill that the hero has
// but the panel does not draw.
constexpr int kSkillRowY[CSkillsPanel::kSkillRows] = {35, 50, -1, 95, 110, 125};
constexpr int kScienceRowY = 65;
// Hot regions 4 to 9 are the six skills, 10 science.
constexpr int kFirstSkillRegion = 4;
constexpr int kScienceRegion = 10;
constexpr int kFirstAvailableRegion = 11;
// Depends on the order of the AddHotRegion calls in Build: 11 plus one region for each available
// row gives 34 only while kAvailableRows is 23, so change them together.
constexpr int kFirstTakenRegion = 34;
constexpr int kLevelLimit = 100;

int Clamp(int value, int low, int high) { return std::max(low, std::min(value, high)); }

} // namespace

CSkillsPanel::CSkillsPanel(CInterface3D* owner, CInventoryScreen* screen) : CInterfaceElement(owner), m_Screen(screen)
{
    SetLayoutRect(200, 100, 600, 500);
}

// Keeps prices short enough for a row: from 1000 up, a number below ten units gets one rounded
// decimal, a larger one whole units with the rest cut off. So 1500 gives "1.5k", 12999 gives
// "12k", and 9999 rounds up to "10.0k".
std::string CSkillsPanel::FormatCompactNumber(int32_t value)
{
    // A negative number is shown as the largest int, "2.1g", and not with a minus sign.
    if (value < 0)
        value = 2147483647;
    char text[32];
    // The scale constants are single precision; their products are formatted in double.
    if (value < 1000)
        std::snprintf(text, sizeof text, "%d", value);
    else if (value < 10000)
        std::snprintf(text, sizeof text, "%.1fk", static_cast<double>(value) * static_cast<double>(0.001f));
    else if (value < 1000000)
        std::snprintf(text, sizeof text, "%dk", value / 1000);
    else if (value < 10000000)
        std::snprintf(text, sizeof text, "%.1fm", static_cast<double>(value) * static_cast<double>(0.000001f));
    else if (value < 1000000000)
        std::snprintf(text, sizeof text, "%dm", value / 1000000);
    else
        std::snprintf(text, sizeof text, "%.1fg", static_cast<double>(value) * static_cast<double>(0.000000001f));
    return text;
}

// The levels of a perk share one text key: all trailing digits 1 to 3 are dropped and a single 0
// is added, so "Fire2" and "Fire12" both become "Fire0". A name without such digits just gets the
// 0 appended, and an empty one gives "0".
std::string CSkillsPanel::PerkBaseName(const std::string& keyName)
{
    std::string base = keyName;
    while (!base.empty() && (base.back() == '1' || base.back() == '2' || base.back() == '3'))
        base.pop_back();
    return base + "0";
}

void CSkillsPanel::Build()
{
    AddSurface(new CInterfaceSurface(m_Owner, 200, 100, 600, 500, SURFACE_COLORKEY | SURFACE_SHOWN, true));
    const int regions[4][4] = {{360, 320, 380, 330}, {360, 480, 380, 490}, {560, 125, 580, 135}, {560, 480, 580, 490}};
    for (const auto& r : regions)
        AddHotRegion()->SetRect(r[0], r[1], r[2], r[3]);
    AddHotRegion()->SetRect(215, 135, 385, 150);
    AddHotRegion()->SetRect(215, 150, 385, 165);
    // The empty rectangle holds number 6 for "Backstab". Without this call the later regions would
    // move down by one and a click would buy the wrong thing.
    AddHotRegion()->SetRect(0, 0, 0, 0);
    AddHotRegion()->SetRect(215, 195, 385, 210);
    AddHotRegion()->SetRect(215, 210, 385, 225);
    AddHotRegion()->SetRect(215, 225, 385, 240);
    // Science is drawn between the skills but added after them, so that regions 4 to 9 stay in
    // step with the index of the skill bytes.
    AddHotRegion()->SetRect(215, 165, 385, 180);
    for (int k = 0; k < kAvailableRows; ++k)
        AddHotRegion()->SetRect(415, 135 + 15 * k, 585, 150 + 15 * k);
    for (int k = 0; k < kTakenRows; ++k)
        AddHotRegion()->SetRect(215, 330 + 15 * k, 385, 345 + 15 * k);
    for (int i = 0; i < 4; ++i) {
        CI3DFigure* arrow = AddEmptyFigure();
        if (arrow == nullptr)
            continue;
        const bool up = i % 2 == 0;
        arrow->BuildQuad(6, 100, static_cast<float>(regions[i][0]), static_cast<float>(regions[i][1]),
                         static_cast<float>(regions[i][2]), static_cast<float>(regions[i][3]), 130, up ? 3 : 13, 150,
                         up ? 13 : 3);
    }
    m_Texts[0] = InfoText("skills");
    m_Texts[1] = InfoText("perks");
    m_Texts[2] = InfoText("perks_av");
    SnapshotAll();
    m_Personage = 0;
    m_AvailableOffset = 0;
    m_TakenOffset = 0;
    m_RepeatRow = -1;
    m_RepeatTimer = 0.0f;
}

// Returns a pointer into the party's own list, so writes through it change the hero at once; do
// not keep it across a change of that list. No party or an index out of range, -1 included, gives
// null.
CPartyHero* CSkillsPanel::Hero(int index) const
{
    CParty* party = CClientAPI::GetPlayerState();
    if (party == nullptr || index < 0 || index >= static_cast<int>(party->heroes.size()))
        return nullptr;
    return &party->heroes[static_cast<size_t>(index)];
}

CSkillsPanel::SSnapshot CSkillsPanel::Take(const CPartyHero& hero) const
{
    SSnapshot s;
    const CUnitParams& p = hero.params;
    s.science = p.useSkills[USE_SKILL_SCIENCE];
    std::copy(p.skills, p.skills + kSkillRows, s.skills);
    s.perks.assign(p.perkLevels, p.perkLevels + kPerkGroupCount);
    s.experience = p.experience;
    s.spent = p.experienceSpent;
    s.pending = p.pendingExperience;
    s.changed = 0;
    return s;
}

void CSkillsPanel::Restore(CPartyHero& hero, SSnapshot& s)
{
    CUnitParams& p = hero.params;
    // Both values are read before the skills and perks go back, since the maximum may depend on
    // them.
    const float m0 = p.GetMaxHitPoints();
    const float h0 = p.GetCurrentHitPoints(m0);
    p.useSkills[USE_SKILL_SCIENCE] = s.science;
    std::copy(s.skills, s.skills + kSkillRows, p.skills);
    std::copy(s.perks.begin(), s.perks.end(), p.perkLevels);
    // Total and pending experience go back along with the spent amount, so whatever else altered
    // them since the snapshot is undone too.
    p.experience = s.experience;
    p.experienceSpent = s.spent;
    p.pendingExperience = s.pending;
    s.changed = 0;
    // Keep the share of health: a hero at half health stays at half health under a new maximum.
    const float m1 = p.GetMaxHitPoints();
    // For example, 60 of 120 points and a new maximum of 100 give a target of 50; Heal receives
    // the target less the current points, which can be negative. The test keeps the division away
    // from zero and tiny maxima.
    if (m0 > 1.0f && m1 > 1.0f) {
        p.SetBodyPartMaximum(m1);
        p.Heal(m1, m1 * (h0 / m0) - p.GetCurrentHitPoints(m1));
    }
}

// Snapshot i belongs to hero i, so this must run again when heroes are added, removed or
// reordered. A hero without a snapshot cannot buy anything: StepSkill and LearnPerkRow refuse.
void CSkillsPanel::SnapshotAll()
{
    m_Snapshots.clear();
    if (CParty* party = CClientAPI::GetPlayerState())
        for (const CPartyHero& hero : party->heroes)
            m_Snapshots.push_back(Take(hero));
}

// Unsettled purchases of the personage left behind stay in its parameters and its snapshot stays
// marked, so they can still be committed or reverted later. Both lists go back to the top because
// the offsets refer to the former rows.
void CSkillsPanel::SelectPersonage(int index)
{
    m_Personage = index;
    m_AvailableOffset = 0;
    m_TakenOffset = 0;
    Rebuild();
}

void CSkillsPanel::CommitOrRevert(bool commit, bool all)
{
    auto settle = [this, commit](int index) {
        CPartyHero* hero = Hero(index);
        if (hero == nullptr || index >= static_cast<int>(m_Snapshots.size()))
            return;
        SSnapshot& s = m_Snapshots[static_cast<size_t>(index)];
        // An unmarked hero is left alone, so a revert does not undo changes made to it outside
        // this panel.
        if (s.changed == 0)
            return;
        if (commit)
            s = Take(*hero);
        else
            Restore(*hero, s);
    };
    if (all) {
        for (int i = 0; i < static_cast<int>(m_Snapshots.size()); ++i)
            settle(i);
        // Settling all goes through SelectPersonage and so scrolls both lists to the top; settling
        // one keeps the offsets as far as the new rows allow.
        SelectPersonage(m_Personage);
        return;
    }
    settle(m_Personage);
    Rebuild();
}

// Looks at the shown personage alone; others may still have unsettled purchases.
bool CSkillsPanel::HasChanges() const
{
    return m_Personage >= 0 && m_Personage < static_cast<int>(m_Snapshots.size()) &&
           m_Snapshots[static_cast<size_t>(m_Personage)].changed != 0;
}

int CSkillsPanel::GetAvailableAtSnapshot() const
{
    if (m_Personage < 0 || m_Personage >= static_cast<int>(m_Snapshots.size()))
        return 0;
    const SSnapshot& s = m_Snapshots[static_cast<size_t>(m_Personage)];
    // With 1000 experience, 200 pending and 300 spent this gives 900. Purchases do not move it, as
    // they leave the snapshot's figures alone; GetSpentSinceSnapshot reports them separately, 150
    // if the spent amount has since grown to 450.
    return TruncateCampValue(s.experience + s.pending - s.spent);
}

int CSkillsPanel::GetSpentSinceSnapshot() const
{
    const CPartyHero* hero = Hero(m_Personage);
    if (hero == nullptr || m_Personage >= static_cast<int>(m_Snapshots.size()))
        return 0;
    return TruncateCampValue(hero->params.experienceSpent - m_Snapshots[static_cast<size_t>(m_Personage)].spent);
}

void CSkillsPanel::Rebuild()
{
    CPartyHero* hero = Hero(m_Personage);
    // The lists are emptied before the hero is tested, so a missing hero leaves no rows of the
    // previous one behind.
    m_AvailableRows.clear();
    m_Taken.clear();
    m_Skills.clear();
    m_Science = SRow{};
    if (hero == nullptr) {
        m_Available = 0;
        ClampScroll();
        Redraw();
        return;
    }
    CUnitParams& p = hero->params;
    p.Update(p.load);
    if (m_Screen != nullptr)
        m_Screen->RefreshPersonageStats();

    for (int i = 0; i < kSkillRows; ++i) {
        SRow row;
        row.label = TextOr(std::string("perk ") + kSkillNames[i], kSkillNames[i]);
        row.level = p.skills[i];
        row.cost = GetSkillCost(row.level, row.level + 1);
        m_Skills.push_back(row);
    }
    m_Science.label = TextOr("perk Science", "Science");
    m_Science.level = p.useSkills[USE_SKILL_SCIENCE];
    m_Science.cost = GetSkillCost(m_Science.level, m_Science.level + 1);

    // Taking the smaller count keeps the loops inside both the hero's level array and the
    // database; the integer division drops an incomplete last group.
    const int groups = std::min(kPerkGroupCount, g_perksDatabase.GetPerkCount() / kPerkLevelsPerGroup);
    const std::string levelText = InfoText("perk_level");
    for (int g = 0; g < groups; ++g) {
        const int level = p.perkLevels[g];
        if (level < 1 || level > kPerkLevelsPerGroup)
            continue;
        // Records lie group by group with the levels in order. With three levels to a group, level
        // 2 of group 4 would be record 3 * 4 + 2 - 1 = 13, and its next level record 14.
        const CPerkRecord* record = g_perksDatabase.GetPerk(kPerkLevelsPerGroup * g + level - 1);
        if (record == nullptr)
            continue;
        SRow row;
        row.label = TextOr("perk " + PerkBaseName(record->name), record->firstText);
        if (level >= 2) {
            char text[512];
            std::snprintf(text, sizeof text, "%s (%s%d)", row.label.c_str(), levelText.c_str(), level);
            row.label = text;
        }
        row.key = record->name;
        row.level = level;
        // At the top level nextKey stays empty, which Redraw and OnLButtonDown take as the sign
        // that there is nothing more to buy.
        if (level < kPerkLevelsPerGroup) {
            if (const CPerkRecord* next = g_perksDatabase.GetPerk(kPerkLevelsPerGroup * g + level)) {
                row.nextKey = next->name;
                row.cost = GetPerkCost(p, *next);
            }
        }
        m_Taken.push_back(row);
    }
    for (int g = 0; g < groups; ++g) {
        const CPerkRecord* record = g_perksDatabase.GetPerk(kPerkLevelsPerGroup * g);
        // Only perks without a level are listed here; one already begun is raised from its row in
        // the taken list.
        if (record == nullptr || p.perkLevels[g] != 0 || !p.CanTakePerk(*record))
            continue;
        SRow row;
        row.label = TextOr("perk " + PerkBaseName(record->name), record->firstText);
        row.cost = GetPerkCost(p, *record);
        row.key = record->name;
        row.learnable = 1;
        m_AvailableRows.push_back(row);
    }
    // StepSkill works out the same sum, so a skill price drawn as affordable is also accepted on a
    // click.
    m_Available = TruncateCampValue(static_cast<double>(p.experience) + p.pendingExperience - p.experienceSpent);
    ClampScroll();
    Redraw();
}

void CSkillsPanel::ClampScroll()
{
    const int taken = static_cast<int>(m_Taken.size());
    const int available = static_cast<int>(m_AvailableRows.size());
    // With 30 available perks and 23 visible rows the offset runs from 0 to 7, and the down arrow
    // disappears at 7; a list shorter than its window stays at 0. The click handler relies on this
    // clamp, as it moves an offset by one without checking.
    m_TakenOffset = Clamp(m_TakenOffset, 0, std::max(0, taken - kTakenRows));
    m_AvailableOffset = Clamp(m_AvailableOffset, 0, std::max(0, available - kAvailableRows));
    const bool shown[4] = {m_TakenOffset > 0, m_TakenOffset < taken - kTakenRows, m_AvailableOffset > 0,
                           m_AvailableOffset < available - kAvailableRows};
    for (size_t i = 0; i < 4 && i < m_Figures.size(); ++i)
        m_Figures[i]->m_Visible = shown[i] ? 1 : 0;
}

void CSkillsPanel::Redraw()
{
    // Every learn button is rebuilt with the rows.
    while (m_Figures.size() > 4)
        RemoveFigure(m_Figures.back());
    // Buttons are added behind the four arrows, so the first four figures remain the ones
    // ClampScroll shows and hides.
    auto learnButton = [this](int x, int y) {
        if (CI3DFigure* button = AddEmptyFigure())
            button->BuildQuad(6, 100, static_cast<float>(x), static_cast<float>(y), static_cast<float>(x + 40),
                              static_cast<float>(y + 15), 124, 138, 164, 153);
    };
    CInterfaceSurface* surface = GetSurfaces().empty() ? nullptr : GetSurfaces().front();
    if (surface != nullptr) {
        // The device context is taken once for all the drawing below and given back at the end.
        // Without a surface the learn buttons are still built.
        surface->GetDC();
        surface->Clear();
        surface->DrawText(m_Texts[0].c_str(), RECT{0, 10, 200, 25}, 0, kTitleColour, DT_CENTER, false);
        surface->DrawText(m_Texts[1].c_str(), RECT{0, 205, 200, 220}, 0, kTitleColour, DT_CENTER, false);
        surface->DrawText(m_Texts[2].c_str(), RECT{200, 10, 400, 25}, 0, kTitleColour, DT_CENTER, false);
    }
    // A price equal to the available experience still counts as affordable, matching the tests in
    // StepSkill and LearnPerkRow.
    auto costColour = [this](const SRow& row) { return row.cost > m_Available ? kDisabledColour : kValueColour; };
    auto skillRow = [&](const SRow& row, int y) {
        if (surface != nullptr) {
            surface->DrawText(row.label.c_str(), RECT{15, y, 180, y + 15}, 0, kValueColour, DT_LEFT, false);
            surface->DrawText(std::to_string(row.level).c_str(), RECT{15 - 40, y, 180 - 40, y + 15}, 0, kValueColour,
                              DT_RIGHT, false);
        }
        if (row.level < kLevelLimit) {
            if (surface != nullptr)
                surface->DrawText(FormatCompactNumber(row.cost).c_str(), RECT{15, y, 180, y + 15}, 0, costColour(row),
                                  DT_RIGHT, false);
            learnButton(350, 100 + y);
        }
    };
    for (size_t i = 0; i < m_Skills.size(); ++i)
        if (kSkillRowY[i] >= 0)
            skillRow(m_Skills[i], kSkillRowY[i]);
    if (!m_Skills.empty())
        skillRow(m_Science, kScienceRowY);
    for (int k = 0; k < kTakenRows && m_TakenOffset + k < static_cast<int>(m_Taken.size()); ++k) {
        const SRow& row = m_Taken[static_cast<size_t>(m_TakenOffset + k)];
        const int y = 230 + 15 * k;
        if (surface != nullptr)
            surface->DrawText(row.label.c_str(), RECT{15, y, 180, y + 15}, 0, kValueColour, DT_LEFT, false);
        if (!row.nextKey.empty()) {
            if (surface != nullptr)
                surface->DrawText(FormatCompactNumber(row.cost).c_str(), RECT{15, y, 180, y + 15}, 0, costColour(row),
                                  DT_RIGHT, false);
            learnButton(350, 100 + y);
        }
    }
    for (int k = 0; k < kAvailableRows && m_AvailableOffset + k < static_cast<int>(m_AvailableRows.size()); ++k) {
        const SRow& row = m_AvailableRows[static_cast<size_t>(m_AvailableOffset + k)];
        const int y = 35 + 15 * k;
        const COLORREF colour = row.learnable != 0 ? costColour(row) : kDisabledColour;
        if (surface != nullptr) {
            surface->DrawText(row.label.c_str(), RECT{215, y, 380, y + 15}, 0, colour, DT_LEFT, false);
            surface->DrawText(FormatCompactNumber(row.cost).c_str(), RECT{215, y, 380, y + 15}, 0, colour, DT_RIGHT,
                              false);
        }
        learnButton(550, 100 + y);
    }
    if (surface != nullptr)
        surface->ReleaseDC();
}

// Rows 0 to 5 are the skill bytes, and kSkillRows stands for science. A purchase raises
// experienceSpent and leaves experience itself alone: with 900 available, a step costing 40 leaves
// 860. A refusal changes nothing, and Tick uses it to end the repeat.
bool CSkillsPanel::StepSkill(int row)
{
    CPartyHero* hero = Hero(m_Personage);
    if (hero == nullptr || m_Personage >= static_cast<int>(m_Snapshots.size()))
        return false;
    CUnitParams& p = hero->params;
    uint8_t& level = row == kSkillRows ? p.useSkills[USE_SKILL_SCIENCE] : p.skills[row];
    const int cost = GetSkillCost(level, level + 1);
    const int available = TruncateCampValue(static_cast<double>(p.experience) + p.pendingExperience - p.experienceSpent);
    if (level >= kLevelLimit || cost > available)
        return false;
    level = static_cast<uint8_t>(level + 1);
    p.experienceSpent += static_cast<float>(cost);
    m_Snapshots[static_cast<size_t>(m_Personage)].changed = 1;
    Rebuild();
    return true;
}

// The cost comes from the row and is compared with m_Available, so both must stem from the same
// Rebuild. An unknown key changes nothing and costs nothing.
bool CSkillsPanel::LearnPerkRow(const std::string& key, int cost)
{
    CPartyHero* hero = Hero(m_Personage);
    if (hero == nullptr || m_Personage >= static_cast<int>(m_Snapshots.size()) || cost > m_Available)
        return false;
    const CPerkRecord* perk = g_perksDatabase.FindPerk(key);
    if (perk == nullptr)
        return false;
    hero->params.LearnPerk(*perk);
    hero->params.experienceSpent += static_cast<float>(cost);
    m_Snapshots[static_cast<size_t>(m_Personage)].changed = 1;
    Rebuild();
    return true;
}

void CSkillsPanel::OnLButtonDown(uint32_t, int x, int y)
{
    if (!IsVisible() || !ContainsPoint(x, y))
        return;
    const int region = HotRegionAt(x, y);
    if (region < 0)
        return;
    SetHandled(true);
    if (region <= 3) {
        if (region < 2)
            m_TakenOffset += region == 0 ? -1 : 1;
        else
            m_AvailableOffset += region == 2 ? -1 : 1;
        ClampScroll();
        Redraw();
        return;
    }
    m_Owner->PlaySound("buttons\\camp\\perk.wav", false);
    if (region >= kFirstSkillRegion && region <= kScienceRegion) {
        const int row = region == kScienceRegion ? kSkillRows : region - kFirstSkillRegion;
        if (row == 2)
            return; // "Backstab" has no place on the panel
        if (StepSkill(row)) {
            m_RepeatRow = row;
            // Counting from -0.5 to the threshold of 0.25 in Tick, the first repeat comes after
            // 0.75 of interface time, so a short click buys just one level.
            m_RepeatTimer = -0.5f;
            // The capture lets the panel get the release even when the mouse has moved off it;
            // without that release the repeat would go on.
            m_Owner->SetCaptureHandler(this);
        }
        return;
    }
    if (region >= kFirstAvailableRegion && region < kFirstTakenRegion) {
        // Region 14 at offset 7 is row 14 - 11 + 7 = 10. A click below the last row gives an index
        // past the end, which the next test stops.
        const size_t index = static_cast<size_t>(region - kFirstAvailableRegion + m_AvailableOffset);
        if (index < m_AvailableRows.size() && m_AvailableRows[index].learnable != 0) {
            // The row is copied because LearnPerkRow ends in Rebuild, which clears the list; a
            // reference to the row's key would then dangle.
            const SRow row = m_AvailableRows[index];
            LearnPerkRow(row.key, row.cost);
        }
        return;
    }
    const size_t index = static_cast<size_t>(region - kFirstTakenRegion + m_TakenOffset);
    if (index < m_Taken.size() && !m_Taken[index].nextKey.empty()) {
        const SRow row = m_Taken[index];
        LearnPerkRow(row.nextKey, row.cost);
    }
}

void CSkillsPanel::OnLButtonUp(uint32_t, int, int)
{
    if (m_RepeatRow < 0)
        return;
    m_RepeatRow = -1;
    m_RepeatTimer = 0.0f;
    // The capture is released only if it is still this panel's, so a handler that has taken it
    // meanwhile keeps it.
    if (m_Owner->GetCaptureHandler() == this)
        m_Owner->SetCaptureHandler(nullptr);
}

void CSkillsPanel::Tick()
{
    if (m_RepeatRow < 0)
        return;
    m_RepeatTimer += GetInterfaceTime();
    if (m_RepeatTimer < 0.25f)
        return;
    // StepSkill refuses at level 100 or when the experience runs short, which ends the repeat
    // though the button is still down.
    if (!StepSkill(m_RepeatRow)) {
        m_RepeatRow = -1;
        m_RepeatTimer = 0.0f;
        if (m_Owner->GetCaptureHandler() == this)
            m_Owner->SetCaptureHandler(nullptr);
    }
}

bool CSkillsPanel::GetHoverInfo(int x, int y, SSkillInfo& info) const
{
    // The parameters are filled in even when the answer is false, provided there is a hero, and
    // they point at the live hero and not at a copy.
    info = SSkillInfo{};
    const CPartyHero* hero = Hero(m_Personage);
    info.params = hero != nullptr ? &hero->params : nullptr;
    if (!IsVisible())
        return false;
    const int region = HotRegionAt(x, y);
    if (region < kFirstSkillRegion)
        return false;
    if (region < kScienceRegion) {
        info.kind = SSkillInfo::kSkill;
        info.index = region - kFirstSkillRegion;
        info.name = kSkillNames[info.index];
    } else if (region == kScienceRegion) {
        info.kind = SSkillInfo::kSkillBase;
        info.index = 0;
        info.name = "Science";
    } else if (region < kFirstTakenRegion) {
        const size_t index = static_cast<size_t>(region - kFirstAvailableRegion + m_AvailableOffset);
        if (index >= m_AvailableRows.size())
            return false;
        info.kind = SSkillInfo::kPerkGroup;
        info.index = 0;
        info.name = PerkBaseName(m_AvailableRows[index].key);
    } else {
        const size_t index = static_cast<size_t>(region - kFirstTakenRegion + m_TakenOffset);
        if (index >= m_Taken.size())
            return false;
        info.kind = SSkillInfo::kPerkGroup;
        // A taken perk reports its level and an available one 0, which tells them apart, as the
        // name is cut to its base form for both.
        info.index = m_Taken[index].level;
        info.name = PerkBaseName(m_Taken[index].key);
    }
    return true;
}

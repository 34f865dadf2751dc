/*
 * Runs the camp screen as a set of modes that share one party. Create reads which traders are
 * open, builds the regions, figures, working containers and panels, then enters the first mode.
 * From there SetMode decides which panels are visible, clicks and keys lead back into it, and
 * Draw3D picks what the information panel shows for the point under the mouse. Goods being traded,
 * built or repaired sit in working containers, and LeaveCamp must hand them back before the screen
 * goes. Destroy undoes what Create changed outside the screen: the server pause, the device state
 * and the extra units.
 */
#include "ui/camp/CampScreen.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <strings.h>

#include "api/AppAPI.h"
#include "api/ClientAPI.h"
#include "client/WorldClient.h"
#include "core/base/ReportError.h"
#include "core/math/IsaacRandom.h"
#include "core/resources/TextManager.h"
#include "game/players/MapList.h"
#include "game/players/Party.h"
#include "game/players/PartyStore.h"
#include "game/players/PlayerProfile.h"
#include "game/server/GameFlow.h"
#include "models/interface/I3DFigure.h"
#include "render/DXDirect3DDevice.h"
#include "render/Visualizator.h"
#include "ui/camp/CampPanels.h"
#include "ui/camp/SkillsPanel.h"
#include "sound/MusicSystem.h"
#include "ui/camp/UnitInfoPanel.h"
#include "ui/camp/inventory/EquipmentPanels.h"
#include "ui/camp/inventory/InfoPanel.h"
#include "ui/camp/inventory/InventoryStrip.h"
#include "ui/framework/HotRegion.h"
#include "ui/framework/Interface3D.h"
#include "ui/framework/InterfaceSurface.h"
#include "ui/framework/MessageWindow.h"
#include "world/items/Item.h"
#include "world/items/Spell.h"
#include "world/items/SpellDatabase.h"
#include "world/rules/UnitsDatabase.h"
#include "world/units/Unit.h"
#include "ui/camp/inventory/InventoryTexts.h"
#include "ui/framework/InterfaceTexts.h"

namespace {

// Heroes of this kind get a unit in m_Units and can become the current personage. NextPersonage
// and PrevPersonage step over the others, and GetPersonageUnit leaves them out of its count.
constexpr int32_t kHumanUnitKind = 50;
// The personages' units live in the client world under their keys moved by this much, apart from
// the units the zone knows.
constexpr int32_t kPersonageKeyOffset = 100000000;

// The panels a mode can show besides the party strip and the right information panel.
enum CampPanel : uint32_t {
    // The bit's position is the index into the panels array of SetMode, so the two lists must keep
    // the same order. For example, kRepairPanelBit is bit 10 and panels[10] is m_RepairPanel. A
    // panel inserted in one list alone would make modes show the wrong panels.
    kUnitPanelBit = 1u << 0,
    kEquipmentPanelBit = 1u << 1,
    kSpellItemsPanelBit = 1u << 2,
    kSkillsPanelBit = 1u << 3,
    kLeftInfoPanelBit = 1u << 4,
    kSpellTradePanelBit = 1u << 5,
    kSpellStockStripBit = 1u << 6,
    kSpellConstructionPanelBit = 1u << 7,
    kItemTradePanelBit = 1u << 8,
    kItemConstructionPanelBit = 1u << 9,
    kRepairPanelBit = 1u << 10,
    kItemStockStripBit = 1u << 11,
};

// The anti-aliasing mode that needs no drawing order (a value of the device's anti-aliasing state).
constexpr uint32_t kSortIndependentAntiAliasing = 2;

// Whether the device smooths triangles' edges whatever the order they are drawn in.
bool SmoothsEdgesWithoutOrder(const D3DDEVICEDESC7& description)
{
    return (description.dpcTriCaps.dwRasterCaps & D3DPRASTERCAPS_ANTIALIASSORTINDEPENDENT) != 0;
}

// What each mode shows: its name, its tutorial page, its panels, the help the left information
// panel opens with (0 none) and the prices the party strip prints.
struct SCampModeLayout {
    const char* nameKey;
    const char* tutorialPage;
    uint32_t panels;
    int help;
    int stripPrices;
};

// Indexed directly by the mode number, so the order of the rows is fixed. There are seven rows for
// eight modes: mode 7 leaves the camp and shows nothing, which is why users of this table check
// for mode < 7 first.
constexpr SCampModeLayout kCampModes[7] = {
    {"mode_weapons", "camp_weapons", kUnitPanelBit | kEquipmentPanelBit, 0, kPriceNone},
    {"mode_spells", "camp_skills", kUnitPanelBit | kSpellItemsPanelBit | kSkillsPanelBit, 0, kPriceNone},
    {"mode_spelltrade", "camp_spell_trade", kLeftInfoPanelBit | kSpellTradePanelBit | kSpellStockStripBit, 101,
     kPriceSellSpellPart},
    {"mode_spellconstr", "camp_spell_constr", kLeftInfoPanelBit | kSpellConstructionPanelBit | kSpellStockStripBit, 0,
     kPriceNone},
    {"mode_itemtrade", "camp_item_trade", kLeftInfoPanelBit | kItemTradePanelBit | kItemStockStripBit, 100,
     kPriceSellItem},
    {"mode_itemconstr", "camp_item_constr", kLeftInfoPanelBit | kItemConstructionPanelBit | kItemStockStripBit, 0,
     kPriceNone},
    {"mode_itemrepair", "camp_repair", kLeftInfoPanelBit | kRepairPanelBit | kItemStockStripBit, 104, kPriceNone},
};

} // namespace

// The flag is kept until LeaveCamp, where it chooses between closing this screen and entering the
// world. All coordinates in Create are laid out for this 800 by 600 rectangle.
CCampScreen::CCampScreen(CInterface3D* owner, bool openedFromPersonageScreen)
    : CInventoryScreen(owner), m_FromPersonageScreen(openedFromPersonageScreen ? 1 : 0)
{
    SetLayoutRect(0, 0, 800, 600);
}

// Destroy may already have run by the time the object dies. m_Created tells, so the server pause
// and the personages' keys are not undone twice.
CCampScreen::~CCampScreen()
{
    if (m_Created)
        Destroy();
}

CParty* CCampScreen::Party() const { return CClientAPI::GetPlayerState(); }

// The strip is given the address of the stock's inventory, so the stock has to outlive the strip.
// For both traders it belongs to the profile, not to the screen.
CInventoryStrip* CCampScreen::AddStockStrip(int panelId, CParty& stock, int gridKind, int priceAction)
{
    auto* strip = AddBuiltChild(new CInventoryStrip(m_Owner, this, panelId), &stock.inventory, true);
    strip->SetGridKind(gridKind);
    strip->SetPriceAction(priceAction);
    return strip;
}

void CCampScreen::Create()
{
    // 1. The trader profile and what the camp's variables open or close.
    CAppAPI::SetServerPaused(true);
    // Set before the early return below, so that Destroy still lifts the server pause when no
    // profile is found and nothing else was built.
    m_Created = true;
    // Zero or a negative value means a camp without a trader. m_Profile and both stocks then stay
    // null and both trader flags stay 0, which leaves only modes 0, 1 and 7 open.
    const int32_t profileId = TruncateCampValue(CClientAPI::GetVariable("constr.current"));
    if (profileId > 0) {
        m_Profile = FindPlayerProfile(g_partyStore.profiles, profileId);
        // An id that names no profile ends the camp at once. m_Left is set first, so mouse clicks
        // and LeaveCamp do nothing on this half-built screen.
        if (m_Profile == nullptr) {
            m_Left = true;
            CClientAPI::EnterWorld();
            return;
        }
        // The profile gives the starting values and the variables below override them. For each
        // trader the "off" variable is tested before the "on" one, so if both are 1 the trader
        // ends up open.
        m_SpellTrader = m_Profile->spellTraderOpen;
        m_ItemTrader = m_Profile->itemTraderOpen;
        std::copy(m_Profile->parameters, m_Profile->parameters + kCampPriceFactorCount, m_Factors);
        // The stocks are set even when their trader is closed, so a non-null stock does not mean
        // that its strip and panels exist. Test the trader flag or the panel pointer for that.
        m_SpellStock = &m_Profile->spellTrader;
        m_ItemStock = &m_Profile->itemTrader;
        auto set = [](const char* name) { return CClientAPI::GetVariable(name) == 1.0f; };
        if (set("i.noconstr"))
            m_ConstructionOff = 1;
        if (set("i.offspellconstr"))
            m_SpellTrader = 0;
        if (set("i.onspellconstr"))
            m_SpellTrader = 1;
        if (set("i.offitemconstr"))
            m_ItemTrader = 0;
        if (set("i.onitemconstr"))
            m_ItemTrader = 1;
    }

    // 2, 3. Hot regions and the button figures.
    LoadTexture("campinfo", 0, nullptr);
    struct SButton {
        int left, top, right, bottom, tip;
        int ua, va, ub, vb;
    };
    // The index is the meaning: 0 accepts, 1 cancels, 2 and 3 turn the figure, and 4 to 11 choose
    // mode index - 4. OnLButtonDown and Draw3D rely on these numbers. A tip of 0 means no tooltip.
    const SButton regions[12] = {
        {12, 450, 52, 490, 20200, 0, 0, 0, 0},   {148, 450, 188, 490, 20201, 0, 0, 0, 0},
        {300, 470, 330, 500, 0, 0, 0, 0, 0},     {470, 470, 500, 500, 0, 0, 0, 0, 0},
        {620, 430, 660, 460, 20100, 0, 0, 0, 0}, {620, 460, 660, 490, 20101, 0, 0, 0, 0},
        {660, 460, 700, 490, 20105, 0, 0, 0, 0}, {700, 460, 740, 490, 20106, 0, 0, 0, 0},
        {660, 430, 700, 460, 20102, 0, 0, 0, 0}, {700, 430, 740, 460, 20103, 0, 0, 0, 0},
        {740, 430, 780, 460, 20104, 0, 0, 0, 0}, {740, 460, 780, 490, 20107, 0, 0, 0, 0},
    };
    // Entries 4 to 11 must agree with ModeOpen for mode index - 4. For example, entry 7 is mode 3,
    // which needs the spell trader and construction not switched off.
    const bool regionShown[12] = {true,
                                  true,
                                  true,
                                  true,
                                  true,
                                  true,
                                  m_SpellTrader != 0,
                                  m_SpellTrader != 0 && m_ConstructionOff == 0,
                                  m_ItemTrader != 0,
                                  m_ItemTrader != 0 && m_ConstructionOff == 0,
                                  m_ItemTrader != 0,
                                  true};
    for (size_t i = 0; i < 12; ++i) {
        // A region is added even for a closed mode, because skipping one would shift the indices
        // of those after it and a click would choose the wrong mode.
        CHotRegion* region = AddHotRegion();
        // A closed mode's button has no place to click.
        if (regionShown[i])
            region->SetRect(regions[i].left, regions[i].top, regions[i].right, regions[i].bottom);
        else
            region->SetRect(0, 0, 0, 0);
        if (regions[i].tip != 0 && regionShown[i])
            region->SetTipTooltip(regions[i].tip, 1, 0);
    }
    // The turning regions 2 and 3 have no figure, so figures and regions number differently: mode
    // m is figure 2 + m but region 4 + m. The last four numbers span the same size as the
    // rectangle, for example 43 to 83 by 224 to 254 for a button of 40 by 30.
    const SButton figures[10] = {
        {12, 450, 52, 490, 0, 165, 172, 205, 212},   {148, 450, 188, 490, 0, 165, 214, 205, 254},
        {620, 430, 660, 460, 0, 2, 193, 42, 223},    {620, 460, 660, 490, 0, 2, 224, 42, 254},
        {660, 460, 700, 490, 0, 43, 224, 83, 254},   {700, 460, 740, 490, 0, 84, 224, 124, 254},
        {660, 430, 700, 460, 0, 43, 193, 83, 223},   {700, 430, 740, 460, 0, 84, 193, 124, 223},
        {740, 430, 780, 460, 0, 125, 193, 165, 223}, {740, 460, 780, 490, 0, 125, 224, 165, 254},
    };
    for (const SButton& b : figures)
        if (CI3DFigure* figure = AddEmptyFigure())
            figure->BuildQuad(3, 100, static_cast<float>(b.left), static_cast<float>(b.top), static_cast<float>(b.right),
                              static_cast<float>(b.bottom), b.ua, b.va, b.ub, b.vb);
    SetButtonColour(kFirstModeFigure + 7, 0.5f);
    // Figures 2 + mode: hidden while their mode is closed.
    for (int mode = 2; mode <= 6; ++mode)
        if (kFirstModeFigure + static_cast<size_t>(mode) < m_Figures.size() && !ModeOpen(mode))
            m_Figures[kFirstModeFigure + static_cast<size_t>(mode)]->m_Visible = 0;

    // 4. The slot frame, the two text surfaces and the working containers.
    BuildSlotFrame();
    // The order of the two surfaces counts: SetMode takes the second by its index and writes the
    // mode's name within its 200 by 30 area.
    AddSurface(new CInterfaceSurface(m_Owner, 0, 400, 200, 500, SURFACE_COLORKEY | SURFACE_SHOWN, true));
    AddSurface(new CInterfaceSurface(m_Owner, 600, 400, 800, 430, SURFACE_COLORKEY | SURFACE_SHOWN, true));
    // These must exist before the panels, which are given the addresses of the containers or of
    // their inventories. The screen owns them, and they live until it is deleted.
    for (std::unique_ptr<CParty>* container :
         {&m_ItemBuy, &m_ItemSell, &m_ItemConstruction, &m_Repair, &m_SpellBuy, &m_SpellSell, &m_SpellConstruction}) {
        *container = std::make_unique<CParty>();
        (*container)->Init();
    }

    // 5. The panels.
    CParty* party = Party();
    m_RightInfo = new CInfoPanel(m_Owner, this);
    m_RightInfo->ShowAt(600, 100);
    AddChild(m_RightInfo);
    infoPanel = m_RightInfo;
    m_UnitPanel = AddPanel(new CUnitInfoPanel(m_Owner, this), "campinfo", 0);
    m_LeftInfo = new CInfoPanel(m_Owner, this);
    m_LeftInfo->ShowAt(0, 100);
    AddChild(m_LeftInfo);
    m_PartyStrip = new CInventoryStrip(m_Owner, this, kCampPartyStrip);
    m_PartyStrip->Build(party != nullptr ? &party->inventory : nullptr, false);
    m_PartyStrip->SetGridKind(0);
    AddChild(m_PartyStrip);
    m_EquipmentPanel = AddPanel(new CEquipmentPanel(m_Owner, this), "campslots", 0, true);
    m_SpellItemsPanel = AddPanel(new CSpellItemsPanel(m_Owner, this), "campslots", 0, true);
    m_SkillsPanel = AddPanel(new CSkillsPanel(m_Owner, this), "campinfo", 0);
    // Without the trader these three pointers stay null. Code that uses them has to allow for it,
    // as ShowPanel and the restocking step do.
    if (m_SpellTrader != 0) {
        m_SpellStockStrip = AddStockStrip(kCampSpellStock, *m_SpellStock, 1, kPriceBuySpellPart);
        m_SpellTradePanel = AddBuiltChild(new CTradePanel(m_Owner, this, kCampSpellTradePanel), &m_SpellBuy->inventory,
                                          &m_SpellSell->inventory, true, false);
        m_SpellConstructionPanel = AddBuiltChild(new CSpellConstructionPanel(m_Owner, this), m_SpellConstruction.get());
    }
    if (m_ItemTrader != 0) {
        m_ItemStockStrip = AddStockStrip(kCampItemStock, *m_ItemStock, 2, kPriceBuyItem);
        m_ItemTradePanel = AddBuiltChild(new CTradePanel(m_Owner, this, kCampItemTradePanel), &m_ItemBuy->inventory,
                                         &m_ItemSell->inventory, false, false);
        m_ItemConstructionPanel = AddBuiltChild(new CItemConstructionPanel(m_Owner, this), m_ItemConstruction.get());
        m_RepairPanel = AddBuiltChild(new CRepairPanel(m_Owner, this), &m_Repair->inventory);
    }

    // 6, 7. The personages' units, and the first human becomes the current personage.
    CreatePersonageUnits();
    // The units have to be made before this, since choosing a personage looks up its unit to give
    // it weapons. Starting from -1 makes the search begin at hero 0, and makes sure that hero
    // counts as a change.
    m_Current = -1;
    NextPersonage();

    // 8, 9. Mode names and the first mode.
    m_ModeNames.clear();
    for (const SCampModeLayout& layout : kCampModes)
        m_ModeNames.push_back(InfoText(layout.nameKey));
    m_ModeNames.emplace_back("quit");
    // The item trader's mode is preferred, then the spell trader's, then weapons. m_Mode is set
    // before the call, so SetMode sees no change of mode and plays no sound.
    m_Mode = m_ItemTrader != 0 ? 4 : m_SpellTrader != 0 ? 2 : 0;
    SetMode(m_Mode);
    UpdateBottomTexts();

    // 10. Fresh goods when the camp asks for them.
    if (m_Profile != nullptr && m_Profile->restockPending != 0 && party != nullptr) {
        // Collects the span of each skill over all heroes, human or not. The extreme starting
        // values give way to the first hero's: skills of 10 and 25 leave lowest 10 and highest 25.
        float lowest[CTradeCatalog::kSkillCount], highest[CTradeCatalog::kSkillCount];
        for (int s = 0; s < CTradeCatalog::kSkillCount; ++s) {
            lowest[s] = 1e20f;
            highest[s] = -1e20f;
            for (const CPartyHero& hero : party->heroes) {
                const float value = hero.params.GetSkillValue(s);
                lowest[s] = std::min(lowest[s], value);
                highest[s] = std::max(highest[s], value);
            }
        }
        // The skill levels go in before the two restocking calls. Clearing restockPending keeps
        // the next visit from restocking again until something sets it anew.
        m_Profile->SetSkillLevels(lowest, highest);
        m_Profile->RestockSpellTrader();
        m_Profile->RestockItemTrader();
        m_Profile->restockPending = 0;
        // The strips were built over the stocks in step 5, before the new goods came in, so they
        // have to count again.
        for (CInventoryStrip* strip : {m_SpellStockStrip, m_ItemStockStrip})
            if (strip != nullptr)
                strip->Recount();
    }

    // 11. The camp music of the island the party's zone lies on.
    std::string island = "Tamsk";
    if (const CMapZone* zone = party != nullptr ? g_mapList.FindZone(party->zone) : nullptr) {
        // Tolvis list their zones by index, so the zone's pointer is turned into its place in the
        // zone array. This needs FindZone to return an element of that same array. If several
        // tolvis list the zone, the last one names the island; if none does, the default stays.
        const auto index = static_cast<int32_t>(zone - g_mapList.Zones().data());
        for (const CMapTolvi& tolvi : g_mapList.Tolvis())
            if (std::find(tolvi.zones.begin(), tolvi.zones.end(), index) != tolvi.zones.end())
                island = tolvi.name;
    }
    if (CMusicSystem* music = g_worldClient.GetMusicSystem())
        music->PlayConstructor(island);

    // 12. The figures' edges are smoothed where the device can do it without a drawing order.
    SetAntiAliasing(true);
}

// Saving and restoring go in pairs through m_AntiAliasingSet. Without a device, its capabilities
// or the needed raster capability, the flag stays 0, and the later call with false leaves the
// device's state alone.
void CCampScreen::SetAntiAliasing(bool on)
{
    // The device the interface draws with.
    CDXDirect3DDevice* device = m_Owner != nullptr ? m_Owner->GetDevice() : nullptr;
    if (device == nullptr || device->m_Device == nullptr)
        return;
    IDirect3DDevice7& d = *device->m_Device;
    if (!on) {
        // What the settings chose before the camp comes back.
        if (m_AntiAliasingSet != 0)
            d.SetRenderState(D3DRENDERSTATE_ANTIALIAS, m_SavedAntiAliasing);
        m_AntiAliasingSet = 0;
        return;
    }
    D3DDEVICEDESC7 description;
    const HRESULT hr = d.GetCaps(&description);
    if (FAILED(hr)) {
        ReportDXError(hr, "Can't get device description.\n");
        return;
    }
    if (!SmoothsEdgesWithoutOrder(description))
        return;
    // The old value must be read before the new one is written, or the camp would later restore
    // its own setting.
    d.GetRenderState(D3DRENDERSTATE_ANTIALIAS, &m_SavedAntiAliasing);
    d.SetRenderState(D3DRENDERSTATE_ANTIALIAS, kSortIndependentAntiAliasing);
    m_AntiAliasingSet = 1;
}

void CCampScreen::Destroy()
{
    if (!m_Created)
        return;
    m_Created = false;
    CAppAPI::SetServerPaused(false);
    SetAntiAliasing(false);
    // The units go while the party still lists the same humans, since they are found again by the
    // heroes' keys. m_Units holds plain pointers to them and is cleared right after.
    RemovePersonageUnits();
    m_Units.clear();
    m_ItemPreview.Reset();
    m_SpellPreview.Reset();
    // The information panels let go of the item they show before Done is called on the working
    // containers that may hold it.
    for (CInfoPanel* panel : {m_RightInfo, m_LeftInfo})
        if (panel != nullptr)
            panel->SetItem(nullptr);
    for (std::unique_ptr<CParty>* container :
         {&m_ItemBuy, &m_ItemSell, &m_ItemConstruction, &m_Repair, &m_SpellBuy, &m_SpellSell, &m_SpellConstruction})
        if (*container)
            (*container)->Done();
}

// Makes one client unit for each human hero and records them in party order. The heroes' keys are
// moved only for the time of this call: key 7 becomes 100000007 while the units are made and
// looked up, then 7 again. An early return added between the two loops would leave the party with
// wrong keys.
void CCampScreen::CreatePersonageUnits()
{
    CParty* party = Party();
    m_Units.clear();
    if (party == nullptr)
        return;
    std::vector<CPartyHero*> humans;
    for (CPartyHero& hero : party->heroes)
        if (g_unitsDatabase.GetUnitKind(hero.prototype) == kHumanUnitKind)
            humans.push_back(&hero);
    for (CPartyHero* hero : humans)
        hero->unitKey += kPersonageKeyOffset;
    g_worldClient.CreateHeroModels(humans, true);
    for (CPartyHero* hero : humans) {
        auto* unit = dynamic_cast<CUnit*>(g_worldClient.GetObject(hero->unitKey));
        // A null is stored too when no unit is found. Skipping it would shift the later entries,
        // and GetPersonageUnit would return another hero's unit.
        m_Units.push_back(unit);
        if (unit != nullptr)
            PreparePersonageUnit(*unit, hero->params, static_cast<int>(GetIsaacRandom().Next() % 51));
    }
    // The armour layers follow the armour the records list.
    for (CPartyHero* hero : humans) {
        // Clearing first keeps armour already counted in the parameters from being added a second
        // time.
        hero->params.ClearArmour();
        for (const CInstanceRef<CItem>& armour : hero->armor)
            if (armour)
                hero->params.AddArmour(*armour.Get());
    }
    for (CPartyHero* hero : humans)
        hero->unitKey -= kPersonageKeyOffset;
}

// Moves the keys by the same amount as CreatePersonageUnits, so that the camp's units are removed
// and not those the zone knows under the plain keys.
void CCampScreen::RemovePersonageUnits()
{
    CParty* party = Party();
    if (party == nullptr)
        return;
    std::vector<CPartyHero*> humans;
    for (CPartyHero& hero : party->heroes)
        if (g_unitsDatabase.GetUnitKind(hero.prototype) == kHumanUnitKind)
            humans.push_back(&hero);
    for (CPartyHero* hero : humans)
        hero->unitKey += kPersonageKeyOffset;
    g_worldClient.RemoveHeroModels(humans);
    for (CPartyHero* hero : humans)
        hero->unitKey -= kPersonageKeyOffset;
}

// Weapons, spells and leaving need no trader. Any number outside 0 to 7 counts as closed, so
// callers may pass a computed value such as region - 4.
bool CCampScreen::ModeOpen(int mode) const
{
    switch (mode) {
    case 0:
    case 1:
    case 7:
        return true;
    case 2:
        return m_SpellTrader != 0;
    case 3:
        return m_SpellTrader != 0 && m_ConstructionOff == 0;
    case 4:
    case 6:
        return m_ItemTrader != 0;
    case 5:
        return m_ItemTrader != 0 && m_ConstructionOff == 0;
    default:
        return false;
    }
}

void CCampScreen::ShowPanel(CInterfaceElement* panel, bool shown)
{
    if (panel != nullptr)
        panel->SetVisible(shown, shown);
}

// Sets the first three colour components and leaves the rest alone. An index past the end is
// ignored.
void CCampScreen::SetButtonColour(size_t figure, float colour)
{
    if (figure < m_Figures.size())
        std::fill(m_Figures[figure]->m_Colour, m_Figures[figure]->m_Colour + 3, colour);
}

// Also serves to refresh the current mode: everything is hidden first and then shown again from
// the table. The panels of an absent trader are null and are passed over by ShowPanel.
void CCampScreen::SetMode(int mode)
{
    // The panels in the order of the bits of their table.
    CInterfaceElement* const panels[] = {m_UnitPanel,     m_EquipmentPanel,         m_SpellItemsPanel,
                                         m_SkillsPanel,   m_LeftInfo,               m_SpellTradePanel,
                                         m_SpellStockStrip, m_SpellConstructionPanel, m_ItemTradePanel,
                                         m_ItemConstructionPanel, m_RepairPanel,    m_ItemStockStrip};
    for (CInterfaceElement* panel : panels)
        ShowPanel(panel, false);
    if (m_PartyStrip != nullptr)
        m_PartyStrip->SetPriceAction(kPriceNone);
    // A closed or unknown mode falls back to the current one. This has to come after the hiding
    // above and before the showing below, or a refused request would leave the screen empty.
    if (mode < 0 || mode > 7 || !ModeOpen(mode))
        mode = m_Mode;
    if (mode >= 0 && mode < 7) {
        const SCampModeLayout& layout = kCampModes[mode];
        // Mode 6, for example, has bits 4, 10 and 11 set, which shows the left information panel,
        // the repair panel and the item stock strip.
        for (size_t i = 0; i < std::size(panels); ++i)
            if ((layout.panels & (1u << i)) != 0)
                ShowPanel(panels[i], true);
        if (layout.help != 0 && m_LeftInfo != nullptr)
            m_LeftInfo->ShowCampHelp(layout.help);
        if (m_PartyStrip != nullptr)
            m_PartyStrip->SetPriceAction(layout.stripPrices);
    }
    if (mode != m_Mode)
        m_Owner->PlaySound("buttons\\camp\\slot.wav", false);
    m_Mode = mode;
    if (m_UnitPanel != nullptr)
        m_UnitPanel->SetMode(mode);
    if (m_SkillsPanel != nullptr)
        m_SkillsPanel->SelectPersonage(m_Current);
    if (GetSurfaces().size() >= 2 && mode >= 0 && static_cast<size_t>(mode) < m_ModeNames.size()) {
        CInterfaceSurface* name = GetSurfaces()[1];
        name->GetDC();
        name->Clear();
        name->DrawText(m_ModeNames[static_cast<size_t>(mode)].c_str(), RECT{0, 10, 200, 30}, 1, kTitleColour, DT_CENTER, true);
        name->ReleaseDC();
    }
    // Accept and cancel are hidden only in mode 0, and there only when the item trader is closed
    // or construction is off. The tooltips go with the figures, but the regions keep their place,
    // so a click is still judged by the enabled flags.
    const bool buttons = mode != 0 || (m_ItemTrader != 0 && m_ConstructionOff == 0);
    for (size_t i = 0; i < 2; ++i) {
        if (i < m_Figures.size())
            m_Figures[i]->m_Visible = buttons ? 1 : 0;
        if (i < GetHotRegions().size())
            GetHotRegions()[i]->SetTooltip(buttons ? TipText("tip " + std::to_string(20200 + i)) : std::string(), 1, 0);
    }
    for (int m = 0; m < 8; ++m)
        SetButtonColour(kFirstModeFigure + static_cast<size_t>(m), m == mode ? 1.0f : 0.5f);
    if (mode < 7)
        m_Owner->ShowScreenTutorial(false);
    // Last on purpose: m_Mode is already 7 and all panels are hidden when the screen starts to
    // close.
    if (mode == 7)
        LeaveCamp();
}

// Undoes whatever was laid out but not accepted. Goods to buy return to the stock, goods to sell
// or repair return to the party, and construction parts go back by their mark. Anything not moved
// here would stay in a working container and be missing from the party or the stock.
void CCampScreen::LeaveCamp()
{
    if (m_Left)
        return;
    if (m_SkillsPanel != nullptr)
        m_SkillsPanel->CommitOrRevert(false, true);
    CParty* party = Party();
    if (party != nullptr) {
        if (m_SpellStock != nullptr) {
            ShowMoved(m_SpellStock, TransferAllItems(m_SpellStock, m_SpellBuy.get()));
            ShowMoved(party, TransferAllItems(party, m_SpellSell.get()));
            ReturnAll(m_SpellConstruction.get(), m_SpellStock, true);
        }
        if (m_ItemStock != nullptr) {
            ShowMoved(m_ItemStock, TransferAllItems(m_ItemStock, m_ItemBuy.get()));
            ShowMoved(party, TransferAllItems(party, m_ItemSell.get()));
            ShowMoved(party, TransferAllItems(party, m_Repair.get()));
            ReturnAll(m_ItemConstruction.get(), m_ItemStock, true);
        }
    }
    m_Owner->PlaySound("buttons\\globalmap\\transit.wav", false);
    // Set before the screen closes, so a second call, for instance from another key press, returns
    // at the top and transfers nothing twice.
    m_Left = true;
    if (m_FromPersonageScreen != 0)
        m_Owner->CloseTopScreen(0);
    else
        CClientAPI::EnterWorld();
}

const char* CCampScreen::GetTutorialName()
{
    return m_Mode >= 0 && m_Mode < 7 ? kCampModes[m_Mode].tutorialPage : nullptr;
}

// ---- personages ----

void CCampScreen::NextPersonage()
{
    // Searches forward and wraps round: with 4 heroes, index 3 is followed by 0. The probe count
    // is tested before the division, so an empty party ends in the error and not in a division by
    // zero. A lone human is found again after a full round, and nothing changes.
    CParty* party = Party();
    const int count = party != nullptr ? static_cast<int>(party->heroes.size()) : 0;
    int index = m_Current;
    for (int probe = 0;; ++probe) {
        if (probe >= count) {
            ReportError("ERROR: no human personages in the party.\n");
            return;
        }
        index = (index + 1) % count;
        if (g_unitsDatabase.GetUnitKind(party->heroes[static_cast<size_t>(index)].prototype) == kHumanUnitKind)
            break;
    }
    if (index == m_Current)
        return;
    m_Current = index;
    ShowPersonageName();
    RefreshPersonageFigure();
}

void CCampScreen::PrevPersonage()
{
    CParty* party = Party();
    const int count = party != nullptr ? static_cast<int>(party->heroes.size()) : 0;
    // With no personage chosen yet the search starts from 0, so it tries the last hero first.
    // Starting from -1 with 4 heroes would give index 2 and pass over hero 3. Adding count keeps
    // the remainder from going negative.
    int index = m_Current < 0 ? 0 : m_Current;
    for (int probe = 0;; ++probe) {
        if (probe >= count) {
            ReportError("ERROR: no human personages in the party.\n");
            return;
        }
        index = (index - 1 + count) % count;
        if (g_unitsDatabase.GetUnitKind(party->heroes[static_cast<size_t>(index)].prototype) == kHumanUnitKind)
            break;
    }
    if (index == m_Current)
        return;
    m_Current = index;
    ShowPersonageName();
    RefreshPersonageFigure();
}

CPartyHero* CCampScreen::GetCurrentPersonage()
{
    CParty* party = Party();
    if (party == nullptr || m_Current < 0 || m_Current >= static_cast<int>(party->heroes.size()))
        return nullptr;
    // Points into the party's own list, so fetch it anew each time and do not keep it while heroes
    // may be added or removed.
    return &party->heroes[static_cast<size_t>(m_Current)];
}

CUnit* CCampScreen::GetPersonageUnit(int index)
{
    // The units array holds the humans only, in party order.
    CParty* party = Party();
    if (party == nullptr || index < 0 || index >= static_cast<int>(party->heroes.size()))
        return nullptr;
    // Turns a party index into a place in m_Units by counting the humans before it. With a human,
    // a non-human and a human, index 2 gives 1. The index should be that of a human, as the ones
    // NextPersonage and PrevPersonage settle on are. The result may be null.
    int human = 0;
    for (int i = 0; i < index; ++i)
        if (g_unitsDatabase.GetUnitKind(party->heroes[static_cast<size_t>(i)].prototype) == kHumanUnitKind)
            ++human;
    return human < static_cast<int>(m_Units.size()) ? m_Units[static_cast<size_t>(human)] : nullptr;
}

void CCampScreen::ShowPersonageName()
{
    CPartyHero* hero = GetCurrentPersonage();
    if (hero == nullptr)
        return;
    std::string name = hero->name;
    // A hero without a name of its own is named by the first line of its personage text.
    if (name.empty())
        name = TextEntryLine("pers " + hero->objectName, 0);
    if (name.empty())
        name = hero->objectName;
    if (m_UnitPanel != nullptr)
        m_UnitPanel->SetPersonage(m_Current, name.c_str());
    if (m_SkillsPanel != nullptr)
        m_SkillsPanel->SelectPersonage(m_Current);
}

void CCampScreen::RefreshPersonageFigure()
{
    CPartyHero* hero = GetCurrentPersonage();
    CUnit* unit = GetPersonageUnit(m_Current);
    if (hero != nullptr && unit != nullptr)
        GiveHeroWeapons(*unit, *hero);
    RefreshPersonageStats();
}

void CCampScreen::RefreshPersonageStats()
{
    CPartyHero* hero = GetCurrentPersonage();
    if (CUnit* unit = GetPersonageUnit(m_Current); unit != nullptr && hero != nullptr)
        unit->UpdateHealth(hero->params);
    if (m_UnitPanel != nullptr)
        m_UnitPanel->RebuildText();
}

void CCampScreen::OnChildClosed(int code)
{
    if (code != 0x10001)
        return;
    CPartyHero* hero = GetCurrentPersonage();
    CParty* party = Party();
    if (hero == nullptr || party == nullptr || hero->weapons.empty() || !hero->weapons.front())
        return;
    CItem* weapon = hero->weapons.front().Get();
    // The party takes the weapon while the hero's reference still holds it, and only then does the
    // hero drop it. AddItem's result, not the weapon, goes to ShowMoved, since that is the item
    // the party now lists.
    CItem* added = party->AddItem(weapon, false, true);
    hero->RemoveWeapon(weapon);
    hero->weaponSlot = -1;
    ShowMoved(party, added);
    RefreshPersonageFigure();
}

// ---- drawing and input ----

bool CCampScreen::Draw3D(CD3DVisualizator* visualizator)
{
    hoveredItem = nullptr;
    int help = 0;
    const int x = m_Owner->GetMouseX();
    const int y = m_Owner->GetMouseY();
    const int region = HotRegionAt(x, y);
    // Indexed by region. The trade and repair buttons repeat the help numbers of their modes in
    // kCampModes: region 6 is mode 2 with 101, region 8 is mode 4 with 100, region 10 is mode 6
    // with 104.
    const int helpOfRegion[12] = {0, 0, 0, 0, 105, 106, 101, 103, 100, 102, 104, 107};
    if (region >= 4 && region <= 11 && ModeOpen(region - 4))
        help = helpOfRegion[region];
    // The right panel takes the first match: the help of an open mode's button, then an item under
    // the mouse, then other help, then a skill record.
    if (help == 0) {
        // The panels of an absent trader were never made.
        hoveredItem = FindItemAtPoint({m_EquipmentPanel, m_SpellItemsPanel, m_PartyStrip, m_SpellTradePanel,
                                       m_SpellConstructionPanel, m_SpellStockStrip, m_ItemTradePanel,
                                       m_ItemConstructionPanel, m_RepairPanel, m_ItemStockStrip},
                                      x, y, help);
    }
    m_ShownHelp = hoveredItem != nullptr ? 0 : help;
    if (m_RightInfo != nullptr) {
        if (hoveredItem != nullptr) {
            m_RightInfo->SetItem(hoveredItem);
        } else if (help != 0) {
            m_RightInfo->ShowCampHelp(help);
        } else {
            SSkillInfo record;
            if (m_SkillsPanel != nullptr && m_SkillsPanel->IsVisible())
                m_SkillsPanel->GetHoverInfo(x, y, record);
            // The unit panel is asked only if the skills panel had nothing at this point, so its
            // answer never replaces one already found.
            if (record.kind == SSkillInfo::kNothing && m_UnitPanel != nullptr && m_UnitPanel->IsVisible())
                m_UnitPanel->GetHoverInfo(x, y, record);
            m_RightInfo->ShowSkillInfo(record);
        }
    }
    UpdateBottomTexts();
    const bool drawn = CInventoryScreen::Draw3D(visualizator);
    // Drawn after the base class has drawn the interface, and only in the weapons mode, the one
    // mode in which regions 2 and 3 turn the figure.
    if (m_Mode == 0)
        DrawPersonageFigure(visualizator, GetPersonageUnit(m_Current), m_TurnAngle, 400.0f, true);
    return drawn;
}

void CCampScreen::Tick()
{
    CInventoryScreen::Tick();
    const float step = 2.0f * GetInterfaceTime();
    if (m_TurnDirection == 1)
        m_TurnAngle += step;
    else if (m_TurnDirection == 2)
        m_TurnAngle -= step;
    constexpr float kTwoPi = 6.2831855f;
    // fmod keeps the sign of its first argument, so turning backwards past zero gives a small
    // negative angle. Adding a full turn brings it back: -0.1 becomes about 6.18.
    m_TurnAngle = std::fmod(m_TurnAngle, kTwoPi);
    if (m_TurnAngle < 0.0f)
        m_TurnAngle += kTwoPi;
}

void CCampScreen::OnLButtonDown(uint32_t keys, int x, int y)
{
    CInventoryScreen::OnLButtonDown(keys, x, y);
    if (IsHandled() || m_Left)
        return;
    const int region = HotRegionAt(x, y);
    if (region == 0 || region == 1) {
        // Called before the flags are tested, so the click goes by their state after this update
        // and not by that of the last drawn frame.
        UpdateBottomTexts();
        if (region == 0 && m_AcceptEnabled != 0)
            Accept();
        else if (region == 1 && m_CancelEnabled != 0)
            CancelChanges();
    } else if ((region == 2 || region == 3) && m_Mode == 0) {
        m_Owner->PlaySound("buttons\\camp\\move.wav", false);
        m_TurnDirection = region == 2 ? 1 : 2;
        // With the capture, the release of the button comes here even if the mouse has left the
        // region. OnLButtonUp then stops the turning, which otherwise would go on in Tick.
        m_Owner->SetCaptureHandler(this);
    } else if (region >= 4 && region <= 11 && region - 4 != m_Mode) {
        SetMode(region - 4);
    }
}

void CCampScreen::OnLButtonUp(uint32_t keys, int x, int y)
{
    CInventoryScreen::OnLButtonUp(keys, x, y);
    // Only a capture this screen took is given up; another handler's is left alone. The turning
    // stops in either case.
    if (m_Owner->GetCaptureHandler() == this)
        m_Owner->SetCaptureHandler(nullptr);
    m_TurnDirection = 0;
}

void CCampScreen::OnKeyDown(uint32_t key, int repeat, int flags)
{
    // In a network game these two keys serve the chat and do not reach the base class. In a single
    // game they are handled like other keys.
    if (g_gameFlow.IsNetworkGame() && (key == 8 || key == 13)) {
        if (key == 8)
            {
            if (CMessageWindow* window = m_Owner->GetMessageWindow())
                window->Clear();
        }
        else
            m_Owner->BeginChatInput();
        return;
    }
    if (key == 27) {
        // Takes the same way out as the last mode button, so the working containers are emptied
        // and the panels hidden here too.
        SetMode(7);
        return;
    }
    CInventoryScreen::OnKeyDown(key, repeat, flags);
}

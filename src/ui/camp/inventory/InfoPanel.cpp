/*
 * Fills the information panel with text about one item, one skill or stat, or one help entry. An
 * item goes into a private CParty container, and its type and kind decide which builder writes its
 * text; skill and help texts empty that container first. The builders write through a small row
 * writer that both draws on the panel's first surface and records the rows in m_Rows. ShowAt has
 * to come first, because it creates the surface, the cached labels and the container that the rest
 * depend on. Each rebuild clears both outputs before writing and trims empty rows at the end.
 */
#include "ui/camp/inventory/InfoPanel.h"

#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdarg>
#include <cstdio>

#include "client/WorldClient.h"
#include "core/resources/TextManager.h"
#include "game/players/Party.h"
#include "ui/framework/Interface3D.h"
#include "ui/framework/InterfaceSurface.h"
#include "world/items/Item.h"
#include "world/items/Spell.h"
#include "world/items/SpellDatabase.h"
#include "runtime/GameRules.h"
#include "world/rules/PerksDatabase.h"
#include "world/rules/UnitParams.h"
#include "platform/NoCase.h"

namespace {

constexpr uint32_t kInfoWhite = 0xFFFFFF;
constexpr uint32_t kInfoCentredWrapped = DT_CENTER | DT_WORDBREAK;
constexpr uint32_t kInfoLeftWrapped = DT_LEFT | DT_WORDBREAK;
constexpr int kInfoCtrlKey = 17;

// Formats into a fixed buffer: vsnprintf cuts the result at 511 characters instead of overrunning.
// Long texts such as descriptions are therefore passed to the writer directly.
std::string InfoFormat(const char* format, ...)
{
    char buffer[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    return buffer;
}

// Truncation towards zero, as the texts print whole numbers.
int InfoTrunc(float value) { return static_cast<int>(value); }

} // namespace

// Entry 6 is the overall value, and the six damage kinds are measured against it. With an overall
// of 3 and kinds 5, 3, 3, 3, 2, 3, kind 0 goes to the strong list and kind 4 to the weak one;
// equal kinds appear in neither. The wholeNumbers flag changes how the overall value prints, not
// the comparison.
SProtectionTexts BuildProtectionTexts(const float values[7], bool wholeNumbers)
{
    SProtectionTexts out;
    out.overall = wholeNumbers ? InfoFormat("%d", InfoTrunc(values[6])) : InfoFormat("%.1f", values[6]);
    for (int i = 0; i < 6; ++i) {
        const std::string name = InfoText(InfoFormat("dmg_%d", i));
        if (values[i] > values[6])
            out.strong += name + ", ";
        else if (values[i] < values[6])
            out.weak += name + ", ";
    }
    // Cuts the last comma and space. The size test protects an empty list, where subtracting 2
    // from an unsigned size would wrap to a huge number.
    for (std::string* list : {&out.strong, &out.weak})
        if (list->size() >= 2)
            list->resize(list->size() - 2);
    return out;
}

// The perk cost row reaches this many units past the other rows.
constexpr int kPerkCostWiden = 15;

// Lays the texts out row by row on the panel's surface and keeps the rows for anyone who asks.
class CInfoTextWriter {
public:
    // A panel without a surface still works: the drawing is skipped, but rows are counted and
    // recorded just the same.
    explicit CInfoTextWriter(CInfoPanel& panel) : m_Panel(panel)
    {
        m_Surface = panel.m_Surfaces.empty() ? nullptr : panel.m_Surfaces.front();
    }

    // Rows are 15 units high from 10 down, between 15 and 185 across; row 3 covers 55 to 70. For
    // wrapped text this is just the starting rectangle.
    RECT RowRect() const { return RECT{15, 10 + 15 * m_Row, 185, 25 + 15 * m_Row}; }

    // A title takes two rows whether or not it wraps, so the rows below it start at row 2 in every
    // text.
    void Title(const std::string& text)
    {
        Record(text);
        if (m_Surface != nullptr)
            m_Surface->DrawWrappedText(text.c_str(), RowRect(), 2, 0, kInfoWhite, kInfoCentredWrapped, true);
        m_Row += 2;
    }
    // A row of text; widen moves the rectangle's right edge so many units further right.
    void Row(const std::string& text, int widen = 0)
    {
        Record(text);
        if (m_Surface != nullptr) {
            RECT r = RowRect();
            r.right += widen;
            m_Surface->DrawText(text.c_str(), r, 0, CInfoPanel::kValueColour, DT_LEFT | DT_SINGLELINE, true);
        }
        ++m_Row;
    }
    // A label at the left and a value right-aligned in the same row (rectangle 10 units narrower
    // on the right, or widened by extra).
    void Pair(const std::string& left, const std::string& right, int extra = 0)
    {
        // The record keeps both halves in one row with a tab between them, while on the surface
        // they are two separate drawings.
        Record(left + "\t" + right);
        if (m_Surface != nullptr) {
            m_Surface->DrawText(left.c_str(), RowRect(), 0, CInfoPanel::kValueColour, DT_LEFT | DT_SINGLELINE, true);
            RECT r = RowRect();
            // The right edge is normally 175; an extra of 15 would move it to 190.
            r.right -= 10 - extra;
            m_Surface->DrawText(right.c_str(), r, 0, CInfoPanel::kValueColour, DT_RIGHT | DT_SINGLELINE, true);
        }
        ++m_Row;
    }
    void Empty(int rows = 1)
    {
        // An empty row under a wrapped text keeps that text in the record.
        for (int i = 0; i < rows; ++i) {
            // Recording an empty text over an existing row would wipe it. After Wrapped at row 13,
            // Empty(4) keeps row 13 in the record, adds blank rows 14 to 16 and leaves the writer
            // at row 17.
            if (static_cast<int>(m_Panel.m_Rows.size()) <= m_Row)
                Record("");
            ++m_Row;
        }
    }
    // Wrapped text from the current row; the row does not move.
    void Wrapped(const std::string& text, int maxLines, uint32_t format = kInfoCentredWrapped, uint32_t colour = CInfoPanel::kValueColour)
    {
        Record(text);
        if (m_Surface != nullptr)
            m_Surface->DrawWrappedText(text.c_str(), RowRect(), maxLines, 0, colour, format, true);
    }
    // Moves on without recording; if something is written further down, Record fills the gap with
    // empty rows.
    void Skip(int rows) { m_Row += rows; }
    int GetRow() const { return m_Row; }

private:
    // Puts the text in the current row of the record.
    void Record(const std::string& text)
    {
        // Growing to the current row also creates the rows in between, so an index in m_Rows
        // always equals the row on the surface.
        auto& rows = m_Panel.m_Rows;
        if (static_cast<int>(rows.size()) <= m_Row)
            rows.resize(static_cast<size_t>(m_Row) + 1);
        rows[static_cast<size_t>(m_Row)] = text;
    }

    CInfoPanel& m_Panel;
    CInterfaceSurface* m_Surface = nullptr;
    int m_Row = 0;
};

CInfoPanel::CInfoPanel(CInterface3D* owner, CInventoryScreen* screen) : CItemPanel(owner, screen, kInfoPanelId) {}

// The container is null until ShowAt has run, so a panel that was never shown has nothing to
// close. Done is called while the container still exists, before the member is released.
CInfoPanel::~CInfoPanel()
{
    if (m_Container != nullptr)
        m_Container->Done();
}

// Puts the panel at a place and prepares what the text builders need. It writes no text itself;
// until it has run there is no container, and SetItem returns without doing anything.
void CInfoPanel::ShowAt(int left, int top)
{
    m_Left = left;
    m_Top = top;
    SetLayoutRect(left, top, left + kWidth, top + kHeight);
    ClearSurfaces();
    AddSurface(new CInterfaceSurface(m_Owner, left, top, left + kWidth, top + kHeight, SURFACE_COLORKEY | SURFACE_SHOWN, true));
    m_ItemLabels.clear();
    m_SkillLabels.clear();
    // Labels are looked up once here and then used by number. The builders go up to item label 44
    // and skill label 24, so raising a number in a builder means raising these bounds too.
    for (int i = 0; i < 45; ++i)
        m_ItemLabels.push_back(InfoText(InfoFormat("infoitem_%d", i)));
    for (int i = 0; i < 25; ++i)
        m_SkillLabels.push_back(InfoText(InfoFormat("infoskill_%d", i)));
    m_Container = std::make_unique<CParty>();
    m_Container->Init();
}

// The result is a reference, so an unknown number needs a string that outlives the call; the
// static empty one serves for that.
const std::string& CInfoPanel::ItemLabel(int n) const
{
    static const std::string none;
    return n >= 0 && n < static_cast<int>(m_ItemLabels.size()) ? m_ItemLabels[static_cast<size_t>(n)] : none;
}

const std::string& CInfoPanel::SkillLabel(int n) const
{
    static const std::string none;
    return n >= 0 && n < static_cast<int>(m_SkillLabels.size()) ? m_SkillLabels[static_cast<size_t>(n)] : none;
}

// The panel shows one item, the first in the container. Null means there is no item, either
// because none was set or because a skill or help text took its place.
CItem* CInfoPanel::GetItem() const
{
    if (m_Container == nullptr || m_Container->inventory.empty())
        return nullptr;
    return m_Container->inventory.front().Get();
}

// Setting an equal item again changes nothing, which saves a rebuild when the same item is passed
// repeatedly. Null removes the shown item and clears the text. If the container is already empty,
// null returns early, so a skill or help text stays on the panel.
void CInfoPanel::SetItem(CItem* item)
{
    if (m_Container == nullptr)
        return;
    CItem* shown = GetItem();
    if (shown == item || (shown != nullptr && item != nullptr && shown->IsSame(*item)))
        return;
    m_Container->DestroyItems();
    if (item != nullptr)
        m_Container->AddItem(item, false, false);
    RebuildText();
}

// The surface and the record describe the same text, so they are cleared together.
void CInfoPanel::ClearText()
{
    m_Rows.clear();
    if (!m_Surfaces.empty())
        m_Surfaces.front()->Clear();
}

// With an empty container this merely clears the panel. ShowCampHelp and ShowSkillInfo rely on
// that: they destroy the items, call this, and then write their own text.
void CInfoPanel::RebuildText()
{
    ClearText();
    if (CItem* item = GetItem())
        BuildItemText(*item);
    TrimRows();
}

// Spacing rows at the end carry no text, so they are dropped; empty rows between texts stay and
// keep the row numbers right.
void CInfoPanel::TrimRows()
{
    while (!m_Rows.empty() && m_Rows.back().empty())
        m_Rows.pop_back();
}

void CInfoPanel::ShowCampHelp(int number)
{
    if (m_Container != nullptr)
        m_Container->DestroyItems();
    RebuildText();
    const std::string entry = InfoFormat("camphelp %d", number);
    CInfoTextWriter w(*this);
    w.Title(TextEntryLine(entry, 0));
    w.Wrapped(TextEntryLine(entry, 1), 16);
    TrimRows();
}

// The Ctrl state decides in BuildItemText whether an item with a spell shows the spell, so
// pressing it needs a rebuild. Flag 0x4000 marks a Windows key message for a key that was already
// down; skipping it avoids a rebuild at each auto-repeat.
void CInfoPanel::OnKeyDown(uint32_t key, int, int flags)
{
    if (key == kInfoCtrlKey && (flags & 0x4000) == 0 && GetItem() != nullptr)
        RebuildText();
}

void CInfoPanel::OnKeyUp(uint32_t key, int, int)
{
    if (key == kInfoCtrlKey)
        RebuildText();
}

// The text is already on the surface, so this adds just the item's figure, 100 units right and 200
// down from the panel's corner. Skill and help texts get no figure, because their container is
// empty.
bool CInfoPanel::Draw3D(CD3DVisualizator* visualizator)
{
    CItem* item = GetItem();
    if (item == nullptr || m_Screen == nullptr)
        return true;
    SItemFigureRequest request;
    request.item = item;
    request.x = static_cast<float>(m_Left + 100);
    request.y = static_cast<float>(m_Top + 200);
    request.depth = 3.0f;
    request.size = 120.0f;
    request.panelId = kInfoPanelId;
    m_Screen->ShowItemFigure(visualizator, request);
    return true;
}

// ---- item texts ----

void CInfoPanel::BuildItemText(CItem& item)
{
    // The first matching case wins. Loot of other kinds falls through the tests below and normally
    // ends in the general text.
    if (item.GetItemType() == ItemType::Loot) {
        const auto& loot = static_cast<const CItemLoot&>(item);
        if (loot.lootKind == 1)
            return BuildMaterialText(item);
        if (loot.lootKind == 2) {
            if (loot.instructionKind >= 0 && loot.instructionKind <= 2)
                return BuildInstructionText(item);
            if (loot.instructionKind == 3)
                return BuildSpellPrototypeText(item);
            if (loot.instructionKind == 4)
                return BuildRuneText(item);
        }
    }
    // Stands before the Ctrl test, so an item of this kind keeps its own text even while Ctrl is
    // held.
    if (item.GetItemType() == ItemType::Quick && item.GetPrototypeKind() == CQuickItemPrototype::kSpellTextKind)
        return BuildQuickSpellText(item);
    // Spell items show their spell in any case; another item that carries a spell shows it while
    // Ctrl is down and its own values otherwise.
    if (item.GetItemType() == ItemType::Spell || (item.GetSpell() != nullptr && m_Owner->IsCtrl()))
        return BuildSpellText(item);
    BuildGeneralText(item);
}

namespace {

// Without a text manager the three strings stay as they came, which is empty for the callers here,
// and the rows are still laid out.
void InfoDescribe(const CItem& item, std::string& title, std::string& description, std::string& kind)
{
    if (CTextManager* texts = g_worldClient.GetTextManager())
        texts->DescribeItem(item, title, description, kind);
}

// Strength of a spell: a number where the prototype lets the fourth rune kind change it, else L28.
std::string InfoStrength(const CSpellPrototype* prototype, int strength, const std::string& l8, const std::string& l28)
{
    if (prototype != nullptr && prototype->allowance[3] != 0)
        return InfoFormat("%s %d", l8.c_str(), strength);
    return InfoFormat("%s %s", l8.c_str(), l28.c_str());
}

std::string InfoDuration(uint32_t d, const std::string& l12, const std::string& l27, const std::string& l21)
{
    // Fifteen units of duration make one printed unit: 45 gives 3.0. Durations 0 and 1 print the
    // label l21 in place of a number.
    if (d > 1)
        return InfoFormat("%s %.1f%s", l12.c_str(), static_cast<double>(static_cast<float>(d) * 0.06666667f), l27.c_str());
    return InfoFormat("%s %s", l12.c_str(), l21.c_str());
}

// Names the first kind with a nonzero value, so damage of several kinds is shown under the lowest
// number; all zeros give an empty text.
std::string InfoDamageKindText(const float damage[7])
{
    for (int i = 0; i < 7; ++i)
        if (damage[i] != 0.0f)
            return InfoText(InfoFormat("damage_%d", i));
    return {};
}

} // namespace

// The general text, used when no special builder applies. Rows appear by item type, so the row
// where the description starts varies; the writer keeps count, and no row number is fixed here.
void CInfoPanel::BuildGeneralText(CItem& item)
{
    CInfoTextWriter w(*this);
    // ItemLabel returns a reference to a cached string, so this pointer stays valid after the
    // lambda ends. If the lambda returned the pointer of a copied string, it would dangle.
    auto L = [this](int n) { return ItemLabel(n).c_str(); };
    std::string title, description, kind;
    InfoDescribe(item, title, description, kind);
    const ItemType type = item.GetItemType();
    const CItemPrototype* prototype = item.GetPrototype();
    const bool weapon = type == ItemType::Weapon, armor = type == ItemType::Armor, quick = type == ItemType::Quick;
    w.Title(title);
    w.Row(InfoFormat("%s %s", L(37), kind.c_str()));
    // Quick items get a material row unless their prototype's class is "none" in any letter case.
    const bool materialRow = weapon || armor || (quick && prototype != nullptr && strcasecmp(prototype->materialClass.c_str(), "none") != 0);
    if (materialRow) {
        const CItemMaterial* material = g_itemDatabase.materials.Get(item.GetMaterialIndex());
        std::string name = material != nullptr ? material->name : std::string();
        // The text keys use lower case and underscores, so a material called "Dark Wood" is looked
        // up as "matshort dark_wood".
        std::replace(name.begin(), name.end(), ' ', '_');
        std::string shortName = TextEntryLine("matshort " + platform::LowerCase(name), 0);
        if (shortName.empty())
            shortName = "Unknown";
        w.Row(InfoFormat("%s %s x %d", L(1), shortName.c_str(), prototype != nullptr ? static_cast<int>(prototype->materialAmount) : 0));
    }
    if (type != ItemType::Quest)
        w.Row(InfoFormat("%s %d", L(0), InfoTrunc(item.GetWeight())));
    const bool wand = quick && item.GetPrototypeKind() == CQuickItemPrototype::kWandKind;
    if (weapon || armor || wand) {
        const CSpell* spell = item.GetSpell();
        w.Row(InfoFormat("%s %d", L(2), InfoTrunc(item.chargeCapacity)));
        // Skill taken by the spell against the item's limit; an item without a spell shows 0
        // before the slash.
        w.Row(InfoFormat("%s %d/%d", L(14), spell != nullptr ? spell->requiredSkill : 0, item.spellSkillLimit));
    }
    // The left number is held at 0, so a durability below zero does not print as negative.
    if (weapon || armor)
        w.Row(InfoFormat("%s %d/%d", L(3), item.durability > 0 ? InfoTrunc(item.durability) : 0, InfoTrunc(item.maxDurability)));
    if (weapon) {
        auto& sword = static_cast<CItemWeapon&>(item);
        float damage[kDamageKindCount] = {};
        sword.GetPrototypeDamage(damage);
        const std::string damageKind = InfoDamageKindText(damage);
        // The upper bound is truncated after adding, not before: a minimum of 3.5 and a range of
        // 4.5 print as 3-8, whereas truncating each part would give 7.
        w.Row(InfoFormat("%s %d-%d %s", L(15), InfoTrunc(sword.minDamage), InfoTrunc(sword.minDamage + sword.damageRange),
                         damageKind.c_str()));
        w.Row(InfoFormat("%s %d", L(20), item.GetPrototypeKind()));
        w.Row(InfoFormat("%s %d", L(38), InfoTrunc(GetWeaponStatA(item.GetKindWord()))));
        const int weaponType = sword.GetPrototypeType();
        // Weapon types 5 and 6 show their reach where the others show the second weapon value, so
        // both cases take one row.
        if (weaponType == 5 || weaponType == 6)
            w.Row(InfoFormat("%s %d", L(10), InfoTrunc(sword.reach)));
        else
            w.Row(InfoFormat("%s %d", L(39), InfoTrunc(GetWeaponStatB(item.GetKindWord()))));
    }
    if (armor) {
        const auto& piece = static_cast<CItemArmor&>(item);
        const SProtectionTexts texts = BuildProtectionTexts(piece.protection[0], false);
        w.Row(ItemLabel(25) + " " + texts.overall);
        if (!texts.weak.empty())
            w.Row(ItemLabel(24) + " " + texts.weak);
    }
    w.Empty();
    if (type == ItemType::Loot) {
        // Loot has no spell rows below, so its description may use seven lines and the text ends
        // here.
        w.Wrapped(description + InfoText("loot_item"), 7);
        return;
    }
    w.Wrapped(description, 4);
    // Steps over the four lines allowed to the description. A weapon has filled twelve rows by
    // then, so its description starts at row 13 and its spell rows at 17; other items get one more
    // blank row.
    w.Empty(weapon ? 4 : 5);
    if ((weapon || armor || wand) && item.GetSpell() != nullptr) {
        const CSpellPrototype* spellPrototype = GetSpellPrototype(*item.GetSpell());
        std::string spellName = spellPrototype != nullptr ? TextEntryLine("spell " + spellPrototype->name, 0) : std::string();
        if (spellName.empty())
            spellName = "Unknown";
        w.Row(InfoFormat("%s %s", L(5), spellName.c_str()));
        w.Row(ItemLabel(6));
    }
}

// Text for quick items of the spell-text kind: strength and duration come from the spell the item
// carries. Without a spell these two rows are left out and the description moves up.
void CInfoPanel::BuildQuickSpellText(CItem& item)
{
    CInfoTextWriter w(*this);
    auto L = [this](int n) { return ItemLabel(n); };
    std::string title, description, kind;
    InfoDescribe(item, title, description, kind);
    w.Title(title);
    w.Row(InfoFormat("%s %s", L(37).c_str(), kind.c_str()));
    if (const CSpell* spell = item.GetSpell()) {
        w.Row(InfoStrength(GetSpellPrototype(*spell), spell->effect.power, L(8), L(28)));
        w.Row(InfoDuration(spell->effect.duration, L(12), L(27), L(21)));
    }
    w.Empty(2);
    w.Wrapped(description, 8);
}

// Shows the values of the actual spell in the item, and takes its name, school and description
// from the prototype. An item without a spell falls back to the general text, which does not call
// back here.
void CInfoPanel::BuildSpellText(CItem& item)
{
    const CSpell* spell = item.GetSpell();
    if (spell == nullptr)
        return BuildGeneralText(item);
    CInfoTextWriter w(*this);
    auto L = [this](int n) { return ItemLabel(n); };
    const CSpellPrototype* prototype = GetSpellPrototype(*spell);
    const std::string entry = "spell " + (prototype != nullptr ? prototype->name : std::string());
    w.Title(TextEntryLine(entry, 0));
    w.Row(InfoFormat("%s %s", L(37).c_str(), InfoText("item_spell").c_str()));
    w.Row(InfoFormat("%s %d", L(7).c_str(), InfoTrunc(spell->manaCost)));
    w.Row(InfoFormat("%s %d", L(14).c_str(), spell->requiredSkill));
    w.Row(L(18) + " " + InfoText(InfoFormat("school_%d", prototype != nullptr ? prototype->school : 0)));
    w.Row(InfoStrength(prototype, spell->effect.power, L(8), L(28)));
    // A range below 1 is shown as a word and not as 0, because truncation would otherwise hide the
    // difference.
    if (spell->range >= 1.0f)
        w.Row(InfoFormat("%s %d", L(9).c_str(), InfoTrunc(spell->range)));
    else
        w.Row(InfoFormat("%s %s", L(9).c_str(), L(21).c_str()));
    w.Row(InfoFormat("%s %d%s", L(10).c_str(), InfoTrunc(spell->effect.amount), L(26).c_str()));
    // The spell stores a radius, but the row shows an area: radius 2 gives 3.1415927 * 4, printed
    // as 12.6. The flag decides whether there is an area at all, not the size of the radius.
    if (spell->flags & CSpell::kArealess)
        w.Row(InfoFormat("%s %s", L(11).c_str(), L(22).c_str()));
    else
        w.Row(InfoFormat("%s %.1f%s", L(11).c_str(), static_cast<double>(spell->effect.radius * spell->effect.radius * 3.1415927f),
                         L(26).c_str()));
    w.Row(InfoDuration(spell->effect.duration, L(12), L(27), L(21)));
    w.Row(InfoFormat("%s %d", L(13).c_str(), spell->targetCount));
    w.Empty();
    w.Wrapped(TextEntryLine(entry, 1), 4);
    // Passes the four lines allowed to the description, so the rune paragraph starts at row 17.
    w.Empty(4);
    if (spell->GetRuneCount() > 0) {
        std::string paragraph = L(19);
        // Rune bytes are one-based and a zero ends the list, hence the minus one in the lookup:
        // bytes 3, 1, 0 name the records 2 and 0. The bound on kRuneBytes covers a list that fills
        // the array and has no closing zero.
        for (int i = 0; i < CSpell::kRuneBytes && spell->runes[i] != 0; ++i) {
            const CRuneRecord* rune = g_spellDatabase.GetRune(static_cast<int>(spell->runes[i]) - 1);
            std::string name = rune != nullptr ? TextEntryLine("modifier " + rune->name, 2) : std::string();
            paragraph += " " + (name.empty() ? std::string("?") : name) + ",";
        }
        // Each rune added a comma after its name, so the last one is replaced by a full stop.
        paragraph.pop_back();
        paragraph += ".";
        w.Wrapped(paragraph, 3, kInfoLeftWrapped);
    }
}

// The loot's targetIndex points into the material table here. If there is no such material, the
// title, kind and description are still shown without the values.
void CInfoPanel::BuildMaterialText(CItem& item)
{
    CInfoTextWriter w(*this);
    auto L = [this](int n) { return ItemLabel(n); };
    std::string title, description, kind;
    InfoDescribe(item, title, description, kind);
    const CItemMaterial* m = g_itemDatabase.materials.Get(static_cast<const CItemLoot&>(item).targetIndex);
    w.Title(title);
    w.Row(InfoFormat("%s %s", L(37).c_str(), kind.c_str()));
    if (m != nullptr) {
        w.Row(L(17) + " " + InfoText("mattype_" + platform::LowerCase(m->materialClass)));
        w.Row(InfoFormat("%s %d", L(0).c_str(), InfoTrunc(m->weightFactor)));
        w.Row(InfoFormat("%s %d", L(2).c_str(), InfoTrunc(m->chargeBonus)));
        w.Row(InfoFormat("%s %d", L(14).c_str(), m->spellSkillBonus));
        w.Row(InfoFormat("%s %d", L(3).c_str(), InfoTrunc(m->durabilityFactor)));
        w.Row(InfoFormat("%s %.1f", L(15).c_str(), static_cast<double>(m->damageFactor)));
        const SProtectionTexts texts = BuildProtectionTexts(m->protectionFactors, false);
        w.Row(L(4) + " " + texts.overall);
        if (!texts.weak.empty())
            w.Row(L(24) + " " + texts.weak);
    }
    w.Empty();
    w.Wrapped(description, 4);
}

// Shows the prototype that an instruction is for, so the values come from the database and not
// from a finished item.
void CInfoPanel::BuildInstructionText(CItem& item)
{
    CInfoTextWriter w(*this);
    auto L = [this](int n) { return ItemLabel(n); };
    std::string title, description, kind;
    InfoDescribe(item, title, description, kind);
    const auto& loot = static_cast<const CItemLoot&>(item);
    const CItemPrototype* p = nullptr;
    // BuildItemText lets only kinds 0 to 2 through, so the last branch means quick items. The kind
    // chosen here also justifies the casts to the weapon and armour prototypes further down.
    if (loot.instructionKind == 0)
        p = g_itemDatabase.weapons.Get(loot.targetIndex);
    else if (loot.instructionKind == 1)
        p = g_itemDatabase.armors.Get(loot.targetIndex);
    else
        p = g_itemDatabase.quickItems.Get(loot.targetIndex);
    w.Title(title);
    w.Row(InfoFormat("%s %s", L(37).c_str(), kind.c_str()));
    if (p != nullptr) {
        w.Row(InfoFormat("%s %s x %d", L(1).c_str(), InfoText("mattype_" + platform::LowerCase(p->materialClass)).c_str(),
                         static_cast<int>(p->materialAmount)));
        w.Row(InfoFormat("%s %d", L(0).c_str(), InfoTrunc(p->weight)));
        w.Row(InfoFormat("%s %d", L(2).c_str(), InfoTrunc(p->chargeCapacity)));
        w.Row(InfoFormat("%s %d", L(14).c_str(), p->spellSkillLimit));
        if (loot.instructionKind <= 1)
            w.Row(InfoFormat("%s %d", L(3).c_str(), InfoTrunc(p->durability)));
        if (loot.instructionKind == 0) {
            const auto* wp = static_cast<const CWeaponPrototype*>(p);
            const std::string damageKind = InfoDamageKindText(wp->damage);
            // Prototype damage is shown at ten times its stored value: a minimum of 0.5 and a
            // range of 0.25 print as 5-7, since 7.5 is truncated.
            w.Row(InfoFormat("%s %d-%d %s", L(15).c_str(), InfoTrunc(wp->minDamage * 10.0f),
                             InfoTrunc((wp->minDamage + wp->damageRange) * 10.0f), damageKind.c_str()));
            w.Row(InfoFormat("%s %d", L(20).c_str(), wp->kind));
            w.Row(InfoFormat("%s %d", L(38).c_str(), InfoTrunc(wp->firstRating)));
            if (wp->shapeCode == 5 || wp->shapeCode == 6)
                w.Row(InfoFormat("%s %d", L(10).c_str(), InfoTrunc(wp->reach)));
            else
                w.Row(InfoFormat("%s %d", L(39).c_str(), InfoTrunc(wp->secondRating)));
        } else if (loot.instructionKind == 1) {
            const auto* ap = static_cast<const CArmorPrototype*>(p);
            float values[7];
            // Uses the first layer alone, at ten times factor times protection: factor 0.5 and
            // protection 2 give 10. All seven entries are scaled, because BuildProtectionTexts
            // compares the first six with the last.
            for (int i = 0; i < 7; ++i)
                values[i] = ap->layers[0].factor * ap->layers[0].protection[i] * 10.0f;
            const SProtectionTexts texts = BuildProtectionTexts(values, false);
            w.Row(L(4) + " " + texts.overall);
            if (!texts.weak.empty())
                w.Row(L(24) + " " + texts.weak);
        }
    }
    w.Empty();
    w.Wrapped(description, 4);
}

// The counterpart of BuildSpellText for a spell that exists just as a prototype. Here the area is
// stored directly, so there is no radius to convert, and a value below 1 selects the label for no
// area instead of a flag.
void CInfoPanel::BuildSpellPrototypeText(CItem& item)
{
    CInfoTextWriter w(*this);
    auto L = [this](int n) { return ItemLabel(n); };
    std::string title, description, kind;
    InfoDescribe(item, title, description, kind);
    const CSpellPrototype* p = g_spellDatabase.GetPrototype(static_cast<const CItemLoot&>(item).targetIndex);
    w.Title(title);
    w.Row(InfoFormat("%s %s", L(37).c_str(), kind.c_str()));
    if (p != nullptr) {
        w.Row(InfoFormat("%s %d", L(7).c_str(), InfoTrunc(p->manaCost)));
        w.Row(InfoFormat("%s %d", L(14).c_str(), p->skillLevel));
        w.Row(L(18) + " " + InfoText(InfoFormat("school_%d", p->school)));
        // A freshly built spell's strength.
        w.Row(InfoStrength(p, CSpell::kEffectPower, L(8), L(28)));
        if (p->range >= 1.0f)
            w.Row(InfoFormat("%s %d", L(9).c_str(), InfoTrunc(p->range)));
        else
            w.Row(InfoFormat("%s %s", L(9).c_str(), L(21).c_str()));
        w.Row(InfoFormat("%s %d%s", L(10).c_str(), InfoTrunc(p->amount), L(26).c_str()));
        if (p->area >= 1.0f)
            w.Row(InfoFormat("%s %.1f%s", L(11).c_str(), static_cast<double>(p->area), L(26).c_str()));
        else
            w.Row(InfoFormat("%s %s", L(11).c_str(), L(22).c_str()));
        w.Row(InfoDuration(p->duration, L(12), L(27), L(21)));
        w.Row(InfoFormat("%s %d", L(13).c_str(), static_cast<int>(p->targetCount)));
    }
    w.Empty();
    w.Wrapped(description, 4);
}

void CInfoPanel::BuildRuneText(CItem& item)
{
    CInfoTextWriter w(*this);
    auto L = [this](int n) { return ItemLabel(n); };
    std::string title, description, kind;
    InfoDescribe(item, title, description, kind);
    // This index is used as it is; it is not one-based like the rune bytes inside a spell.
    const CRuneRecord* rune = g_spellDatabase.GetRune(static_cast<const CItemLoot&>(item).targetIndex);
    w.Title(title);
    w.Row(InfoFormat("%s %s", L(37).c_str(), kind.c_str()));
    if (rune != nullptr) {
        w.Row(InfoFormat("%s %d", L(7).c_str(), InfoTrunc(rune->manaCost)));
        w.Row(InfoFormat("%s %d", L(14).c_str(), rune->skillLevel));
    }
    w.Empty();
    w.Wrapped(description, 8);
}

// ---- skills and perks ----

namespace {

// The perk group of a perk name: its first level's place in the table, over three; -1 when the
// table has no such perk.
int InfoPerkGroup(const std::string& name)
{
    // Trailing zeros are removed and "1" is added, so a name ending in 0 leads to the first level
    // of the same perk: "abc0" becomes "abc1". Dividing the place found by the levels per group
    // then gives the group.
    std::string first = name;
    while (!first.empty() && first.back() == '0')
        first.pop_back();
    const int index = g_perksDatabase.FindPerkIndex(first + "1");
    return index < 0 ? -1 : index / kPerkLevelsPerGroup;
}

// The bonus row of one perk level by its group; empty for groups without one.
std::string InfoPerkBonusRow(const CInfoPanel& panel, int group, int b)
{
    auto S = [&panel](int n) { return panel.SkillLabel(n).c_str(); };
    if (group >= 0 && group <= 6)
        return InfoFormat("     %s %d", S(10), b);
    // This group shows half of 100 plus the bonus: a bonus of 20 prints as 60%.
    if (group == 15)
        return InfoFormat("     %s %d%%", S(12), (b + 100) / 2);
    static constexpr int kPercentLabels[] = {14, 15, 16, 17, 3, 1}; // groups 16 to 21
    // The bonus is added to a base of 100, so 20 prints as 120%. The label table is indexed from
    // group 16 and needs one entry for each group up to 21.
    if (group >= 16 && group <= 21)
        return InfoFormat("     %s %d%%", S(kPercentLabels[group - 16]), b + 100);
    if (group == 22)
        return InfoFormat("     %s %d%%", S(22), b + 300);
    if (group >= 23 && group <= 25)
        return InfoFormat("     %s %d", S(23), b);
    // The tests above have already taken 0 to 6 and 15 to 25, and the caller passes no negative
    // group, so this row is for groups 7 to 14.
    if (group <= 25)
        return InfoFormat("     %s %d", S(11), b);
    return {};
}

} // namespace

// Replaces whatever is shown with the text for one skill, stat, perk, body part or combat value.
// The container is emptied first, which also stops Draw3D from drawing an item over it. A record
// with a negative kind leaves the panel blank.
void CInfoPanel::ShowSkillInfo(const SSkillInfo& record)
{
    if (m_Container != nullptr)
        m_Container->DestroyItems();
    RebuildText();
    if (record.kind < 0)
        return;
    CInfoTextWriter w(*this);
    auto S = [this](int n) { return SkillLabel(n).c_str(); };
    auto L = [this](int n) { return ItemLabel(n); };
    std::string title, description;
    if (record.kind >= SSkillInfo::kBodyPart) {
        title = InfoText(record.name);
        description = InfoText(record.name + "_desc");
    } else {
        title = TextEntryLine("perk " + record.name, 0);
        description = TextEntryLine("perk " + record.name, 1);
    }
    w.Title(title);
    const CUnitParams* params = record.params;
    // The switch below reads params freely, so without them the text stops after the description.
    // Plain text is let through because its branch needs no values.
    if (params == nullptr && record.kind != SSkillInfo::kPlainText) {
        w.Wrapped(description, 13);
        TrimRows();
        return;
    }
    const int i = record.index;
    switch (record.kind) {
    case SSkillInfo::kMainStat:
        // Index 0 shows strength, 1 dexterity and 2 intelligence. A strength of 30 without a
        // carrying bonus gives 30 * 12 = 360 in the second row.
        if (i == 0) {
            w.Row(InfoFormat("%s %d%%", S(0), InfoTrunc(params->GetStrengthRatio() * 100.0f)));
            // The carrying perk (group 21) raises what the strength carries.
            w.Row(InfoFormat("%s %d", S(1), InfoTrunc(params->strength * 12.0f * (1.0f + params->GetPerkBonus(21) * 0.01f))));
        } else if (i == 1) {
            w.Row(InfoFormat("%s %d%%", S(2), InfoTrunc(params->GetDexterityRatio() * 100.0f)));
            w.Row(InfoFormat("%s %d", S(3), InfoTrunc(params->actionSpeed)));
        } else if (i == 2) {
            // Grows by 4 percent for each point above 25: intelligence 25 prints 100%, and 35
            // prints 148%. Below 25 it falls under 100%.
            w.Row(InfoFormat("%s %d%%", S(4), InfoTrunc(std::pow(1.04f, params->intelligence - 25.0f) * 100.0f)));
            w.Row(InfoFormat("%s %d%%", S(24), InfoTrunc(params->GetManaCostFactor() * 100.0f)));
        }
        // Health, mana, actions, experience and encumbrance are told by their descriptions alone.
        w.Empty();
        w.Wrapped(description, 13);
        break;
    case SSkillInfo::kSkill:
        w.Row(InfoFormat("%s %d", S(5), InfoTrunc(params->GetSkill(i))));
        // The first two skills get a second row that includes the stat's share.
        if (i == 0 || i == 1)
            w.Row(InfoFormat("%s %d", S(6), InfoTrunc(params->GetSkillWithStat(i))));
        else if (i == SKILL_BACKSTAB)
            // A blow from behind: the rules' base bonus and the backstab perk's.
            w.Row(InfoFormat("%s %d%%", S(7), InfoTrunc(params->GetBackstabBonus() * 100.0f)));
        w.Empty();
        w.Wrapped(description, 13);
        break;
    case SSkillInfo::kSkillBase:
        w.Row(InfoFormat("%s %d", S(5), InfoTrunc(params->GetUseSkill(i))));
        // Dexterity counts as its distance from 25: a skill of 40 with dexterity 30 shows 45, and
        // dexterity below 25 lowers the result.
        if (i == 0)
            w.Row(InfoFormat("%s %d", S(9), InfoTrunc(params->GetUseSkill(i) + (params->dexterity - 25.0f))));
        w.Empty();
        w.Wrapped(description, 13);
        break;
    case SSkillInfo::kPerkGroup: {
        const int group = InfoPerkGroup(record.name);
        // An unknown perk gives group -1, and then just the title and the description remain.
        if (group >= 0)
            for (int j = 0; j < kPerkLevelsPerGroup; ++j) {
                // The levels of a group lie next to each other in the table; with three levels,
                // group 2 reads records 6, 7 and 8.
                const CPerkRecord* perk = g_perksDatabase.GetPerk(kPerkLevelsPerGroup * group + j);
                if (perk == nullptr)
                    break;
                const std::string name = TextEntryLine("perk " + perk->name, 0);
                // The index works as a count of levels: with 2, the first two levels get the mark
                // at the right and the third does not.
                if (j < i)
                    w.Pair(name, S(21));
                else
                    w.Row(name);
                const std::string bonus = InfoPerkBonusRow(*this, group, static_cast<int>(perk->bonus));
                // A level takes three rows even when it has no bonus text, so the levels stay
                // evenly spaced.
                if (!bonus.empty())
                    w.Row(bonus);
                else
                    w.Skip(1);
                int cost = GetPerkCost(*params, *perk);
                // GetPerkCost reports a cost that cannot be paid as a negative number, which must
                // not be printed as it stands.
                if (cost < 0)
                    cost = 2147483647;
                // The cost may be long (a cost that cannot be paid shows the greatest number).
                w.Row(InfoFormat("     %s %d", S(18), cost), kPerkCostWiden);
            }
        w.Empty();
        w.Wrapped(description, 6);
        break;
    }
    case SSkillInfo::kBodyPart: {
        w.Row(L(25));
        // The body part indexes an array, so a value out of range is moved to the nearest valid
        // part.
        const int p = std::clamp(record.bodyPart, 0, kBodyPartCount - 1);
        // Adds up the protection of every layer on the part for each of the six kinds; the seventh
        // entry, the overall value, has no row here.
        for (int d = 0; d < 6; ++d) {
            float sum = 0.0f;
            for (const CArmourLayer& layer : params->bodyParts[p].layers)
                sum += layer.protection[d];
            w.Pair(InfoFormat("     %s:", InfoText(InfoFormat("damage_%d", d)).c_str()), InfoFormat("%.1f", static_cast<double>(sum)));
        }
        w.Empty();
        w.Wrapped(description, 8);
        break;
    }
    case SSkillInfo::kAttackDefence: {
        const bool defence = record.name == "defense";
        const CItem* weapon = record.item;
        const int type = weapon != nullptr ? weapon->GetWeaponType() : -1;
        // Types 5 and 6 have no defence sum; a note of up to two lines stands in place of the
        // rows.
        if (defence && (type == 5 || type == 6)) {
            w.Wrapped(L(34), 2);
            w.Skip(1);
        } else {
            // Truncation goes towards zero on both sides of 25: dexterity 22.5 gives -2, not -3.
            const int dex = InfoTrunc(params->dexterity - 25.0f);
            const bool melee = (type >= 0 && type <= 4) || type == 8;
            const bool ranged = type == 5 || type == 6;
            // Types 0 to 4 and 8 count the melee skill, 5 and 6 the archery skill. Type 7 and an
            // empty hand add nothing.
            const int skill = melee ? InfoTrunc(params->GetSkill(SKILL_MELEE)) : ranged ? InfoTrunc(params->GetSkill(SKILL_ARCHERY)) : 0;
            // The weapon type doubles as the perk group number, so the order of the perk groups
            // has to match the weapon types. Type -1, no weapon, is kept out of the lookup.
            const int perk = type >= 0 ? InfoTrunc(params->GetPerkBonus(type)) : 0;
            int classByte = 0;
            if (weapon != nullptr && weapon->GetItemType() == ItemType::Weapon) {
                if (const CWeaponPrototype* prototype = static_cast<const CItemWeapon*>(weapon)->GetWeaponPrototype())
                    classByte = melee ? prototype->bonusBytes[0] : ranged ? prototype->bonusBytes[1] : 0;
            }
            // Defence reads the second weapon value and attack the first; the rest of the sum is
            // the same for both.
            const float stat = weapon != nullptr ? (defence ? GetWeaponStatB(weapon->GetKindWord()) : GetWeaponStatA(weapon->GetKindWord())) : 0.0f;
            const int weaponValue = InfoTrunc(static_cast<float>(classByte) + stat);
            w.Pair("     " + L(29), InfoFormat("%d", dex));
            w.Pair("     " + L(30), InfoFormat("%d", skill));
            w.Pair("     " + L(31), InfoFormat("%d", perk));
            w.Pair("     " + L(32), InfoFormat("%d", weaponValue));
            w.Empty();
            // Adds the truncated parts so that the total agrees with the rows above it: 5.7, 40.9,
            // 0 and 12 show as 5, 40, 0, 12 and 57, while truncating their exact sum would give
            // 58.
            w.Pair(L(33), InfoFormat("%d", dex + skill + perk + weaponValue));
        }
        w.Empty(2);
        w.Wrapped(description, 9);
        break;
    }
    case SSkillInfo::kSkillList: {
        // Skill numbers in the order of labels 40 to 44. The step from 3 to 5 is deliberate in the
        // lookup: the last label belongs to skill 5, so the loop counter cannot be used as the
        // skill number.
        static constexpr int kSchools[5] = {0, 1, 2, 3, 5};
        for (int k = 0; k < 5; ++k)
            w.Pair("     " + L(40 + k), InfoFormat("%d", InfoTrunc(params->GetSkillValue(kSchools[k]))));
        w.Empty();
        w.Wrapped(description, 9);
        break;
    }
    default:
        // Plain text and kinds without a branch of their own show just the description, with up to
        // sixteen lines.
        w.Wrapped(description, 16);
        break;
    }
    TrimRows();
}

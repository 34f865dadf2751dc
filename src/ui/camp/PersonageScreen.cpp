/*
 * Runs the multiplayer personage screen as three modes over one set of controls: the list of saved
 * personages, the look of a new one, and its equipment. Create builds the parts once, and
 * SetScreenMode then hides them and shows those of the mode, so a part's visibility is decided
 * there. The personage being shown or made is the first hero of the client's party; SelectEntry
 * loads it from a list entry, and OnChildClosed and FinishPersonage store it back to an entry and
 * its file. Hot region numbers link PlaceRegions to OnLButtonDown, and m_Preview is the world unit
 * drawn for that hero, rebuilt whenever the hero is replaced.
 */
#include "ui/camp/PersonageScreen.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "api/AppAPI.h"
#include "api/ClientAPI.h"
#include "client/WorldClient.h"
#include "core/math/CrtRand.h"
#include "core/math/IsaacRandom.h"
#include "core/resources/TextManager.h"
#include "game/players/Party.h"
#include "game/server/GameDatabase.h"
#include "game/server/GameFlow.h"
#include "models/interface/I3DFigure.h"
#include "platform/FileSystem.h"
#include "ui/camp/CampScreen.h"
#include "ui/camp/SkillsPanel.h"
#include "ui/camp/UnitInfoPanel.h"
#include "ui/camp/inventory/EquipmentPanels.h"
#include "ui/camp/inventory/InfoPanel.h"
#include "ui/camp/inventory/InventoryStrip.h"
#include "ui/framework/Controls.h"
#include "ui/framework/HotRegion.h"
#include "ui/framework/Interface3D.h"
#include "ui/framework/InterfaceSurface.h"
#include "ui/framework/MessageBoxScreen.h"
#include "ui/framework/ModelView.h"
#include "world/items/Item.h"
#include "world/items/ItemDatabase.h"
#include "world/rules/AcksDatabase.h"
#include "world/rules/UnitsDatabase.h"
#include "world/units/Unit.h"
#include "ui/camp/inventory/InventoryTexts.h"

namespace {

constexpr float kTwoPi = 6.2831853f;
// The result base of the delete box; its OK comes back as base + 1.
constexpr int kDeleteBoxBase = 0x10000;
constexpr int kDeleteConfirmed = kDeleteBoxBase | 1;
// A base of its own keeps the answer to this box from being taken for kDeleteConfirmed in
// OnChildClosed.
constexpr int kNoPersonageBoxBase = 0x20000;
// The flags of the acknowledgements that make a fair sample of a voice.
constexpr int32_t kSampleSituations = 0x2282;

// Layout figures, by their number in the table of the screen.
enum {
    // A gap after a number means a run of figures: the background takes 3 to 6, the frames 10 to
    // 12, the shades 13 and 14, the menu rows 15 to 18. SetScreenMode passes some of these as bare
    // numbers, so renumbering here means changing its lists too.
    kFigureLeave = 0,
    kFigureProceed = 1,
    kFigureBar = 2,
    kFigureBackground = 3,
    kFigureReset = 7,
    kFigureCancel = 8,
    kFigureAccept = 9,
    kFigureFrames = 10,
    kFigureShades = 13,
    kFigureMenuRows = 15,
    kFigureCount = 19,
};

void SetShown(CInterfaceSurface* surface, bool shown)
{
    // Only the shown bit changes; the surface's other flags, such as SURFACE_COLORKEY, stay as
    // they were.
    if (surface != nullptr)
        surface->SetFlags(shown ? surface->GetFlags() | SURFACE_SHOWN : surface->GetFlags() & ~SURFACE_SHOWN);
}

std::vector<CPartyHero*> HeroRecords(CParty* party)
{
    // The list holds pointers to the party's own records, so it is for use at once, before heroes
    // are added or cleared. A null party gives an empty list.
    std::vector<CPartyHero*> records;
    if (party != nullptr)
        for (CPartyHero& hero : party->heroes)
            records.push_back(&hero);
    return records;
}

template <class List>
CItem* FirstOf(const List& list)
{
    // The result is a plain pointer that does not keep the item alive; an empty list gives null.
    return list.empty() ? nullptr : list.front().Get();
}

} // namespace

CPersonageScreen::CPersonageScreen(CInterface3D* owner) : CInventoryScreen(owner) {}

CParty* CPersonageScreen::Party() const
{
    // Callers must be ready for null, which they treat as there being no personage.
    return CClientAPI::GetPlayerState();
}

void CPersonageScreen::Create()
{
    // Builds the parts in dependency order and ends with the data: the textures come before the
    // figures that carry them, the face lists before the strips, and the scan of the folder before
    // the first selection. SetScreenMode comes last because it uses the edit boxes, the surfaces
    // and the nine basic hot regions without creating them.
    SelectGameDatabase(true);
    SetLayoutRect(0, 0, 800, 600);
    // The screen's pictures in their order: its own, the slot frame's two, the menu atlas and the
    // four quarters of the list's background.
    CTexture* campInfo = LoadTexture("campinfo", 3, nullptr);
    m_SlotFrame = BuildSlotFrame();
    CTexture* atlas = LoadTexture("saveload", 3, nullptr);
    CTexture* quarters[4] = {};
    const char* quarterNames[4] = {"campm1", "campm2", "campm3", "campm4"};
    for (int k = 0; k < 4; ++k)
        quarters[k] = LoadTexture(quarterNames[k], 3, nullptr);

    // The layout figures, each kept by number whether or not the figure manager makes it.
    m_Layout.assign(kFigureCount, nullptr);
    // Makes one textured rectangle: x and y are screen corners, u and v the corners of the piece
    // of the texture shown on it.
    auto quad = [this](int index, CTexture* texture, float z, int x0, int y0, int x1, int y1, int u0, int v0, int u1,
                       int v1) {
        CI3DFigure* figure = AddEmptyFigure();
        if (figure != nullptr) {
            figure->BuildQuad(z, 100.0f, static_cast<float>(x0), static_cast<float>(y0), static_cast<float>(x1),
                              static_cast<float>(y1), u0, v0, u1, v1);
            figure->m_Texture = texture;
        }
        m_Layout[static_cast<size_t>(index)] = figure;
        return figure;
    };
    // A plain coloured rectangle. The colour is stored in m_UniformDiffuse and
    // FIGURE_UNIFORM_COLOUR is set along with it, while the other state bits are kept.
    auto flat = [&](int index, float z, int x0, int y0, int x1, int y1, uint32_t argb) {
        if (CI3DFigure* figure = quad(index, nullptr, z, x0, y0, x1, y1, 0, 0, 256, 256)) {
            figure->m_UniformDiffuse = argb;
            figure->SetState(figure->GetState() | FIGURE_UNIFORM_COLOUR);
        }
    };
    quad(kFigureLeave, atlas, 3.0f, 163, 530, 237, 574, 81, 2, 155, 50);
    quad(kFigureProceed, atlas, 3.0f, 563, 530, 637, 574, 160, 2, 234, 50);
    // This first place is row 0 of the personage list. The same figure later marks the chosen
    // voice too, so PlaceBar rebuilds it at each redraw that finds the selected row in view.
    flat(kFigureBar, 3.0f, 110, 250, 370, 274, 0xC8A06800u);
    // A quarter without its picture is left out rather than shown as a blank plate.
    for (int k = 0; k < 4; ++k)
        if (quarters[k] != nullptr)
            quad(kFigureBackground + k, quarters[k], 7.0f, 410, 100, 554, 300, 83, 28, 228, 228);
    quad(kFigureReset, campInfo, 3.0f, 680, 430, 720, 470, 84, 152, 124, 192);
    quad(kFigureCancel, campInfo, 3.0f, 620, 430, 660, 470, 2, 152, 42, 192);
    quad(kFigureAccept, campInfo, 3.0f, 740, 430, 780, 470, 43, 152, 83, 192);
    const int frames[3][4] = {{95, 95, 395, 225}, {95, 235, 395, 505}, {405, 95, 704, 505}};
    for (int k = 0; k < 3; ++k) {
        CI3DFigure* figure = AddEmptyFigure();
        if (figure != nullptr) {
            figure->BuildBorderedQuad(2.0f, 100.0f, static_cast<float>(frames[k][0]), static_cast<float>(frames[k][1]),
                                      static_cast<float>(frames[k][2]), static_cast<float>(frames[k][3]), 5.0f, 2, 180,
                                      254, 249);
            figure->m_Texture = atlas;
        }
        m_Layout[static_cast<size_t>(kFigureFrames + k)] = figure;
    }
    flat(kFigureShades, 5.0f, 100, 100, 390, 220, 0xA0000000u);
    flat(kFigureShades + 1, 5.0f, 100, 240, 390, 500, 0xA0000000u);
    // The four rows share one piece of the atlas and differ only in height on the screen: their
    // tops are 115, 139, 163 and 187, in step with the 24-pixel regions of the menu.
    for (int k = 0; k < 4; ++k)
        quad(kFigureMenuRows + k, atlas, 3.0f, 180, 115 + 24 * k, 310, 134 + 24 * k, 122, 108, 252, 127);

    // The title over the list: the menu board's Multiplayer stone, tipped towards the viewer.
    m_Title = AddModelView();
    if (m_Title->Load("unmoco2", "MainMenu00", "MainMenu00labels")) {
        m_Title->SetPosition(400.0f, 350.0f, 8.0f);
        // The angle is 1.2 quarter turns about the x axis, 108 degrees. It is applied only when
        // the model has loaded.
        m_Title->Rotate(1.2f * 3.14159265f / 2.0f, 1.0f, 0.0f, 0.0f);
    }

    m_ListSurface = AddSurface(new CInterfaceSurface(m_Owner, RECT{100, 240, 390, 500}, SURFACE_COLORKEY));
    m_MenuSurface = AddSurface(new CInterfaceSurface(m_Owner, RECT{100, 100, 390, 220}, SURFACE_COLORKEY));
    const char* menu[4] = {"lmp_pers_new", "lmp_pers_rename", "lmp_pers_delete", "lmp_pers_redress"};
    // The menu texts are drawn once here, and SetScreenMode merely shows or hides their surface.
    // Row k starts at 16 + 24k on a surface whose top is 100, so it falls inside the hot region
    // that starts at 112 + 24k.
    for (int k = 0; k < 4; ++k)
        m_MenuSurface->DrawText(InfoText(menu[k]).c_str(), RECT{0, 16 + 24 * k, 290, 36 + 24 * k}, 1, kTitleColour,
                                DT_CENTER, false);
    // One surface serves two modes: the voice list in look mode and the experience texts in equip
    // mode. Each drawing method clears it first.
    m_TextSurface = AddSurface(new CInterfaceSurface(m_Owner, RECT{0, 300, 200, 500}, SURFACE_COLORKEY));
    m_RenameLabel = AddSurface(new CInterfaceSurface(m_Owner, RECT{425, 110, 555, 126}, SURFACE_COLORKEY));

    // The panels of the personage: what describes, what it is, what it carries and what it knows.
    m_InfoPanel = new CInfoPanel(m_Owner, this);
    m_InfoPanel->ShowAt(600, 100);
    AddChild(m_InfoPanel);
    infoPanel = m_InfoPanel;
    m_UnitPanel = AddPanel(new CUnitInfoPanel(m_Owner, this), "campinfo", 3);
    m_EquipmentPanel = AddPanel(new CEquipmentPanel(m_Owner, this), "campslots", 3, false);
    m_SpellItemsPanel = AddPanel(new CSpellItemsPanel(m_Owner, this), "campslots", 3, false);
    m_SkillsPanel = AddPanel(new CSkillsPanel(m_Owner, this), "campinfo", 3);

    m_ListBar = new CScrollBar(m_Owner, 110, 250, 384, 490, 3.0f, 0, 1.0f);
    AddChild(m_ListBar);
    // m_Voices later points at one of the voice lists inside this member, and the strips are built
    // from its face lists, so it has to be filled before them and live as long as the screen.
    m_Faces = BuildPersonageFaces(g_unitsDatabase, InfoText("lmp_male_voice"), InfoText("lmp_female_voice"));
    m_MaleStrip = new CNameStrip(m_Owner, this, 0);
    m_MaleStrip->Build(&m_Faces.maleFaces, true);
    AddChild(m_MaleStrip);
    m_FemaleStrip = new CNameStrip(m_Owner, this, 0);
    m_FemaleStrip->Build(&m_Faces.femaleFaces, false);
    AddChild(m_FemaleStrip);
    m_RenameBox = new CEditBox(m_Owner, 558, 110, 695, 126);
    m_RenameBox->Configure(EDIT_DIGITS | EDIT_LETTERS, false, 1, 10, kValueColour, kHeadingColour);
    AddChild(m_RenameBox);
    m_NameBox = new CEditBox(m_Owner, 0, 127, 200, 143);
    m_NameBox->Configure(EDIT_DIGITS | EDIT_LETTERS, true, 1, 10, kTitleColour, kHeadingColour);
    AddChild(m_NameBox);
    m_VoiceBar = new CScrollBar(m_Owner, 10, 325, 190, 490, 3.0f, 0, 1.0f);
    AddChild(m_VoiceBar);
    for (CInterfaceElement* hidden : {static_cast<CInterfaceElement*>(m_RenameBox), static_cast<CInterfaceElement*>(m_NameBox),
                                      static_cast<CInterfaceElement*>(m_VoiceBar)})
        hidden->SetVisible(false, false);
    // Hiding and disabling are separate calls. The two edit boxes get both here, and the code that
    // opens or closes one of them later makes both calls as well.
    m_RenameBox->SetEnabled(false);
    m_NameBox->SetEnabled(false);

    // The order of these nine regions is what OnLButtonDown switches on: 0 and 1 are the two main
    // buttons, 2 and 3 turn the figure, 4 resets, and 5 to 8 are the menu rows. Numbers from 9 up
    // belong to list rows that PlaceRegions adds. The positions given here last only until
    // PlaceRegions moves the regions a mode uses.
    const int regions[9][4] = {{600, 400, 680, 500}, {720, 400, 800, 500}, {300, 470, 330, 500},
                               {470, 470, 500, 500}, {680, 430, 720, 470}, {180, 112, 310, 136},
                               {180, 136, 310, 160}, {180, 160, 310, 184}, {180, 184, 310, 208}};
    for (const auto& r : regions)
        AddHotRegion()->SetRect(r[0], r[1], r[2], r[3]);

    // The trailing separator is required, because file names and the "*.mp" pattern are appended
    // to the folder directly.
    g_partyFileList.folder = CAppAPI::GetWorkPath() + "mp\\";
    g_partyFileList.Scan();
    UpdateListScrollBar();
    DrawPersonageList();
    // An empty list passes -1, which SelectEntry takes as no selection.
    SelectEntry(g_partyFileList.entries.empty() ? -1 : 0);
    SetScreenMode(kListMode);
}

void CPersonageScreen::Destroy()
{
    // The entries are saved before the hero units go. Any voice sample still playing is stopped,
    // and the info panel is told to let go of its item, since FeedInfoPanel may have left it
    // showing one of the personage's.
    g_partyFileList.SaveAll();
    RemoveHeroUnits();
    m_Preview = nullptr;
    if (m_VoiceSample >= 0)
        m_Owner->StopSound(m_VoiceSample);
    m_VoiceSample = -1;
    if (m_InfoPanel != nullptr)
        m_InfoPanel->SetItem(nullptr);
}

void CPersonageScreen::RemoveHeroUnits()
{
    // Must run while the party still holds the heroes whose units are to go, so SelectEntry and
    // SetPersonageModel call it before they replace the party. m_Preview pointed at one of those
    // units and has to be cleared along with them.
    CClientAPI::RemoveObjects(HeroRecords(Party()));
    m_Preview = nullptr;
}

void CPersonageScreen::ShowFigures(const std::vector<int>& shown)
{
    // The list given is the complete set: figures not named in it end up hidden, and an empty list
    // hides them all. The indices are not checked, so they must lie below kFigureCount.
    for (CI3DFigure* figure : m_Layout)
        if (figure != nullptr)
            figure->m_Visible = 0;
    for (int index : shown)
        if (CI3DFigure* figure = m_Layout[static_cast<size_t>(index)])
            figure->m_Visible = 1;
}

void CPersonageScreen::PlaceBar(CI3DFigure* figure, float cx, float cy, float w, float h, bool shown)
{
    if (figure == nullptr)
        return;
    // Turns a centre and a size into corners. Row 0 of the list, centre (240, 262) and size 260 by
    // 24, becomes 110 to 370 across and 250 to 274 down.
    figure->BuildQuad(3.0f, 100.0f, cx - w / 2.0f, cy - h / 2.0f, cx + w / 2.0f, cy + h / 2.0f, 0, 0, 256, 256);
    figure->m_Visible = shown ? 1 : 0;
}

void CPersonageScreen::SetBackground(const int (&rects)[4][4], const int (&texels)[4][4])
{
    // The quarters move and are cropped differently per mode: the list shows narrowed pieces from
    // 410 to 700, the look mode square ones from 200 to 600. A quarter whose picture was missing
    // has no figure and is skipped.
    for (int k = 0; k < 4; ++k)
        if (CI3DFigure* figure = m_Layout[static_cast<size_t>(kFigureBackground + k)])
            figure->BuildQuad(7.0f, 100.0f, static_cast<float>(rects[k][0]), static_cast<float>(rects[k][1]),
                              static_cast<float>(rects[k][2]), static_cast<float>(rects[k][3]), texels[k][0],
                              texels[k][1], texels[k][2], texels[k][3]);
}

void CPersonageScreen::PlaceRegions(int mode)
{
    // Expects exactly the nine basic regions, which SetScreenMode sees to by trimming the rest
    // first. The row regions added below then start at number 9, the base that OnLButtonDown
    // subtracts.
    const std::vector<CHotRegion*>& regions = GetHotRegions();
    auto place = [&](int index, int x0, int y0, int x1, int y1, int tip) {
        if (index < static_cast<int>(regions.size())) {
            regions[static_cast<size_t>(index)]->SetRect(x0, y0, x1, y1);
            // A tip of 0 leaves the region's text alone; SetScreenMode has already blanked it.
            if (tip != 0)
                regions[static_cast<size_t>(index)]->SetTipTooltip(tip, 1, 0);
        }
    };
    if (mode == kListMode) {
        place(0, 563, 526, 637, 574, 40101);
        place(1, 163, 526, 237, 574, 40100);
        place(2, 455, 470, 485, 500, 0);
        place(3, 625, 470, 655, 500, 0);
        // For k from 5 to 8 the tops are 112, 136, 160 and 184, and the tip numbers run from 40200
        // to 40203.
        for (int k = 5; k <= 8; ++k)
            place(k, 180, 112 + 24 * (k - 5), 310, 136 + 24 * (k - 5), 40195 + k);
        // One region per visible row, at the same heights where DrawPersonageList puts the bar.
        for (int k = 0; k < kVisibleRows; ++k)
            AddHotRegion()->SetRect(110, 250 + 24 * k, 370, 274 + 24 * k);
        return;
    }
    const bool look = mode == kLookMode;
    // Look and equip mode share these places and differ only in the tips. Regions 5 to 8 keep
    // their list positions here, and a click on them does nothing outside list mode because
    // neither of the other switches has a case for them.
    place(0, 620, 430, 660, 470, look ? 40301 : 40501);
    place(1, 740, 430, 780, 470, look ? 40300 : 40500);
    place(2, 300, 470, 330, 500, 0);
    place(3, 470, 470, 500, 500, 0);
    place(4, 680, 430, 720, 470, look ? 40302 : 40502);
    if (look)
        for (int k = 0; k < kVisibleVoices; ++k)
            AddHotRegion()->SetRect(10, 325 + 15 * k, 180, 340 + 15 * k);
}

void CPersonageScreen::SetScreenMode(int mode)
{
    // Everything goes first; then the mode shows its own parts.
    for (CInterfaceElement* part :
         {static_cast<CInterfaceElement*>(m_EquipmentPanel), static_cast<CInterfaceElement*>(m_SpellItemsPanel),
          static_cast<CInterfaceElement*>(m_SkillsPanel), static_cast<CInterfaceElement*>(m_UnitPanel),
          static_cast<CInterfaceElement*>(m_MaleStrip), static_cast<CInterfaceElement*>(m_FemaleStrip),
          static_cast<CInterfaceElement*>(m_ListBar), static_cast<CInterfaceElement*>(m_VoiceBar),
          static_cast<CInterfaceElement*>(m_SlotFrame)})
        if (part != nullptr)
            part->SetVisible(false, false);
    ShowFigures({});
    if (m_Title != nullptr)
        m_Title->ShowAllNodes(false);
    // This covers the rename label as well, so a mode has to ask for each surface it wants.
    for (CInterfaceSurface* surface : GetSurfaces())
        SetShown(surface, false);
    // The row regions of the previous mode are dropped from the end, so the nine basic ones keep
    // their numbers. Without this, rows would pile up at each change and shift the numbering.
    while (GetHotRegions().size() > 9)
        RemoveHotRegion(static_cast<int>(GetHotRegions().size()) - 1);
    for (CHotRegion* region : GetHotRegions())
        region->SetTooltipText("");
    // The mode is set before anything is drawn, because DrawPersonageList shows the bar only when
    // m_Mode is already kListMode.
    m_Mode = mode;
    PlaceRegions(mode);
    auto show = [](CInterfaceElement* part) {
        if (part != nullptr)
            part->SetVisible(true, true);
    };
    if (mode == kListMode) {
        if (m_Title != nullptr) {
            m_Title->ShowNode("but03", true);
            m_Title->ShowNode("button03_multiplayer", true);
        }
        show(m_ListBar);
        m_NameBox->SetVisible(false, false);
        m_NameBox->SetEnabled(false);
        std::vector<int> shown;
        for (int k = 0; k < kFigureCount; ++k)
            if (k != kFigureReset && k != kFigureCancel && k != kFigureAccept)
                shown.push_back(k);
        // The figures come before DrawPersonageList below: this call switches the bar on, and the
        // drawing then places it or hides it when the selected row is out of view.
        ShowFigures(shown);
        const int rects[4][4] = {{410, 100, 554, 300}, {554, 100, 700, 300}, {410, 300, 554, 500}, {554, 300, 700, 500}};
        const int texels[4][4] = {{83, 28, 228, 228}, {28, 28, 173, 228}, {83, 28, 228, 228}, {28, 28, 173, 228}};
        SetBackground(rects, texels);
        SetShown(m_ListSurface, true);
        SetShown(m_MenuSurface, true);
        DrawPersonageList();
    } else if (mode == kLookMode) {
        show(m_VoiceBar);
        show(m_SlotFrame);
        if (m_SlotFrame != nullptr)
            m_SlotFrame->SetDividerY(300);
        show(m_UnitPanel);
        show(m_MaleStrip);
        show(m_FemaleStrip);
        m_NameBox->SetVisible(true, true);
        m_NameBox->SetEnabled(true);
        // The bar, number 2, is missing on purpose from this list: DrawVoiceList, called at the
        // end of the branch, places it and makes it visible when the chosen voice is in view.
        ShowFigures({3, 4, 5, 6, 7, 8, 9});
        const int rects[4][4] = {{200, 100, 400, 300}, {400, 100, 600, 300}, {200, 300, 400, 500}, {400, 300, 600, 500}};
        const int texels[4][4] = {{28, 28, 228, 228}, {28, 28, 228, 228}, {28, 28, 228, 228}, {28, 28, 228, 228}};
        SetBackground(rects, texels);
        SetShown(m_TextSurface, true);
        DrawVoiceList();
    } else {
        show(m_SlotFrame);
        if (m_SlotFrame != nullptr)
            m_SlotFrame->SetDividerY(400);
        show(m_EquipmentPanel);
        show(m_SpellItemsPanel);
        show(m_SkillsPanel);
        show(m_UnitPanel);
        m_NameBox->SetVisible(false, false);
        m_NameBox->SetEnabled(false);
        ShowFigures({7, 8, 9});
        // Nothing is drawn on the surface here; Draw3D refreshes the experience texts on it each
        // time it runs in this mode.
        SetShown(m_TextSurface, true);
        if (m_SkillsPanel != nullptr)
            m_SkillsPanel->SelectPersonage(0);
    }
    if (m_InfoPanel != nullptr)
        m_InfoPanel->SetItem(nullptr);
    if (m_UnitPanel != nullptr)
        m_UnitPanel->SetMode(mode);
}

// ---------------------------------------------------------------------------------------------
// The list

void CPersonageScreen::UpdateListScrollBar()
{
    const int count = static_cast<int>(g_partyFileList.entries.size());
    // When everything fits there is nothing to scroll, and the offset must go back to 0 or the
    // first rows would be skipped.
    if (count <= kVisibleRows) {
        m_ListBar->SetRange(0);
        m_ListOffset = 0;
        return;
    }
    // The position is read before the range changes and put back afterwards. The offset is then
    // taken from the bar, so the two agree. With three more entries than rows the range is 3,
    // which gives offsets 0 to 3.
    int position = m_ListBar->Position();
    m_ListBar->SetRange(count - kVisibleRows);
    m_ListBar->SetPos(std::max(position, 0));
    m_ListOffset = std::max(m_ListBar->Position(), 0);
}

void CPersonageScreen::DrawPersonageList()
{
    if (m_ListSurface == nullptr)
        return;
    m_ListSurface->Clear();
    const auto& entries = g_partyFileList.entries;
    bool barShown = false;
    for (int k = 0; k < kVisibleRows; ++k) {
        const int index = m_ListOffset + k;
        if (index >= static_cast<int>(entries.size()))
            break;
        const CParty& party = *entries[static_cast<size_t>(index)].party;
        // A party without heroes still takes its row, with no name, so rows and entry indices stay
        // in step.
        const std::string name = party.heroes.empty() ? std::string() : party.heroes.front().name;
        m_ListSurface->DrawText(name.c_str(), RECT{12, 13 + 24 * k, 265, 33 + 24 * k}, 1, kValueColour, DT_NOPREFIX,
                                false);
        if (index == m_Selected) {
            PlaceBar(m_Layout.empty() ? nullptr : m_Layout[kFigureBar], 240.0f, 262.0f + 24.0f * static_cast<float>(k),
                     260.0f, 24.0f, m_Mode == kListMode);
            barShown = true;
        }
    }
    // The selected row has been scrolled out of view. The bar is hidden only in list mode, since
    // in look mode the same figure marks a voice.
    if (!barShown && !m_Layout.empty() && m_Layout[kFigureBar] != nullptr && m_Mode == kListMode)
        m_Layout[kFigureBar]->m_Visible = 0;
}

void CPersonageScreen::SelectEntry(int index)
{
    // Makes an entry the current personage: the old units go while the party still names them,
    // then the entry's data replaces the client's party. Whatever was in that party is
    // overwritten, which is how cancelling the look mode brings the listed personage back. An
    // index out of range leaves nothing selected and no figure.
    RemoveHeroUnits();
    m_Selected = -1;
    if (index >= 0 && index < static_cast<int>(g_partyFileList.entries.size())) {
        m_Selected = index;
        CPartyFileList::SEntry& entry = g_partyFileList.entries[static_cast<size_t>(index)];
        if (CParty* party = Party())
            party->Assign(*entry.party);
        g_partyFileList.current.Assign(*entry.party);
        // The file list is told both the party and its file name, so that its idea of the current
        // personage follows the selection.
        g_partyFileList.further = entry.fileName;
        BuildPreviewUnit(true);
        // The figure holds the personage's weapons, the current one in hand.
        const CPartyHero* hero = GetCurrentPersonage();
        if (m_Preview != nullptr && hero != nullptr)
            GiveHeroWeapons(*m_Preview, *hero);
        m_Angle = 0.0f;
    }
    DrawPersonageList();
}

void CPersonageScreen::BuildPreviewUnit(bool withHelmets)
{
    m_Preview = nullptr;
    CParty* party = Party();
    if (party == nullptr)
        return;
    // A party with no hero gets a default one, so there is a figure to show. If even that fails,
    // m_Preview stays null, which the code that changes the unit checks for.
    if (party->heroes.empty()) {
        party->Clear(false);
        party->AddHero("Hero", "Human Hero", "");
    }
    if (party->heroes.empty())
        return;
    g_worldClient.CreateHeroModels(HeroRecords(party), withHelmets);
    CPartyHero& hero = party->heroes.front();
    // The hero's unitKey is read after CreateHeroModels has run. The cast gives null when the
    // object is missing or is not a unit.
    m_Preview = dynamic_cast<CUnit*>(g_worldClient.GetObject(hero.unitKey));
    if (m_Preview == nullptr)
        return;
    m_Preview->SetPrototype(m_Preview->GetPrototype());
    // The low byte modulo 51 gives a number from 0 to 50. Of the 256 byte values six lead to 0 and
    // five to each other number, so the spread is almost even.
    PreparePersonageUnit(*m_Preview, hero.params, static_cast<int>((GetIsaacRandom().Next() & 0xFF) % 51));
}

void CPersonageScreen::MoveListSelection(int step)
{
    const int count = static_cast<int>(g_partyFileList.entries.size());
    if (count == 0)
        return;
    // Steps past either end stop at the first or last entry, so a page step near the end is fine.
    // The offset then moves just far enough to bring the selection into view: to the top row when
    // it lies above, to the bottom row when it lies below.
    const int selection = std::clamp(m_Selected + step, 0, count - 1);
    if (selection > m_ListOffset + kVisibleRows - 1)
        m_ListOffset = selection - (kVisibleRows - 1);
    else if (selection < m_ListOffset)
        m_ListOffset = selection;
    m_ListBar->SetPos(m_ListOffset);
    int ignored = 0;
    m_ListBar->GetPos(ignored); // the move is the list's own, not the player's drag
    SelectEntry(selection);
}

void CPersonageScreen::OpenConnectionScreen()
{
    m_Owner->PlaySound("buttons\\messbox\\ok.wav", false);
    if (m_Selected < 0) {
        m_Owner->PushScreen(new CMessageBoxScreen(m_Owner, "lmp_no_pers", "lmp_no_pers_msg", kNoPersonageBoxBase, MB_BOX_OK),
                            true, true);
        return;
    }
    // The personages are written out before the connection screen opens on top of this one. If
    // that screen cannot be built, nothing is pushed and this one stays.
    g_partyFileList.SaveAll();
    if (CInterfaceScreen* connection = CInterface3D::BuildScreen(kMultiplayerScreenId, m_Owner))
        m_Owner->PushScreen(connection, true, true);
}

void CPersonageScreen::LeaveNetworkGame()
{
    m_Owner->ShowNotice(InfoText("reserved_04").c_str());
    m_Owner->PlaySound("buttons\\messbox\\cancel.wav", false);
    // The notice goes up before the network game is ended, and the screen closes last.
    g_gameFlow.EndNetworkGame();
    m_Owner->CloseTopScreen(0);
}

void CPersonageScreen::BeginRename()
{
    if (m_Selected < 0)
        return;
    const CParty& party = *g_partyFileList.entries[static_cast<size_t>(m_Selected)].party;
    const std::string stored = party.heroes.empty() ? std::string() : party.heroes.front().name;
    std::string suffix;
    // For "Wolf | Raven" the label shows "Wolf | " and the box holds "Raven". A name without a bar
    // is kept whole as the prefix and the box starts empty. EndRename does not read
    // m_RenamePrefix; it works the prefix out again from the stored name.
    if (stored.find('|') != std::string::npos) {
        SplitPersonageName(stored, m_RenamePrefix, suffix);
    } else {
        m_RenamePrefix = stored;
        suffix.clear();
    }
    // While this is set, clicks on the hot regions and the paging keys are ignored, and Enter and
    // Escape go to EndRename, so the selection cannot change under the edit.
    m_Renaming = true;
    m_RenameBox->SetVisible(true, true);
    m_RenameBox->SetEnabled(true);
    m_RenameBox->SetText(suffix);
    if (m_RenameLabel != nullptr) {
        m_RenameLabel->Clear();
        // Right-aligned, so that the prefix ends at x 555, just before the edit box at 558.
        m_RenameLabel->DrawText((m_RenamePrefix + " | ").c_str(), RECT{0, 0, 130, 16}, 1, kValueColour, DT_RIGHT, false);
        SetShown(m_RenameLabel, true);
    }
}

void CPersonageScreen::EndRename(bool keep)
{
    if (keep && m_Selected >= 0) {
        CPartyFileList::SEntry& entry = g_partyFileList.entries[static_cast<size_t>(m_Selected)];
        if (!entry.party->heroes.empty()) {
            CPartyHero& hero = entry.party->heroes.front();
            hero.name = RenamePersonage(hero.name, m_RenameBox->GetText());
            // The renamed personage is written to its file at once, under its old file name; the
            // name shown and the file name are independent.
            entry.party->SaveFile(g_partyFileList.folder, entry.fileName);
        }
    }
    m_Renaming = false;
    SetShown(m_RenameLabel, false);
    m_RenameBox->SetVisible(false, false);
    m_RenameBox->SetEnabled(false);
    // Selecting again loads the new name into the client's party. Without it, OnChildClosed would
    // later copy the party with the old name back over the entry.
    if (keep)
        SelectEntry(m_Selected);
    else
        DrawPersonageList();
}

void CPersonageScreen::DeleteSelected()
{
    auto& entries = g_partyFileList.entries;
    if (m_Selected < 0 || m_Selected >= static_cast<int>(entries.size()))
        return;
    // This is a reference into the list, so the file has to be deleted before the erase below
    // invalidates it.
    const CPartyFileList::SEntry& entry = entries[static_cast<size_t>(m_Selected)];
    // File names come from the folder's own listing; one that is not a personage's is left alone.
    if (IsPartyFileName(entry.fileName))
        platform::DeleteFile(g_partyFileList.folder + entry.fileName);
    entries.erase(entries.begin() + m_Selected);
    // The same index now means the entry that followed. After deleting the last of three, index 2
    // becomes 1; after deleting a lone entry it becomes -1, no selection.
    int selection = m_Selected;
    if (selection >= static_cast<int>(entries.size()))
        selection = static_cast<int>(entries.size()) - 1;
    UpdateListScrollBar();
    // The list may have become shorter than the old window, so the offset is held to the last full
    // page.
    m_ListOffset = std::min(m_ListOffset, std::max(0, static_cast<int>(entries.size()) - kVisibleRows));
    SelectEntry(selection);
}

void CPersonageScreen::OnChildClosed(int result)
{
    // Comes here whichever screen closed on top of this one. The deletion goes first: it ends by
    // loading the newly selected entry into the client's party, so the copy below writes that
    // entry's own data back and not that of the deleted personage.
    if (result == kDeleteConfirmed)
        DeleteSelected();
    if (m_Selected >= 0) {
        CPartyFileList::SEntry& entry = g_partyFileList.entries[static_cast<size_t>(m_Selected)];
        // The client's party holds what changed while the other screen was open, such as new
        // equipment from the camp. Copying it into the entry before saving is what makes those
        // changes last.
        if (CParty* party = Party())
            entry.party->Assign(*party);
        entry.party->SaveFile(g_partyFileList.folder, entry.fileName);
    }
    SetScreenMode(kListMode);
}

// ---------------------------------------------------------------------------------------------
// Input

void CPersonageScreen::OnLButtonDown(uint32_t keys, int x, int y)
{
    CInventoryScreen::OnLButtonDown(keys, x, y);
    const int region = HotRegionAt(x, y);
    if (region < 0)
        return;
    // The turning regions work alike in all modes, so they are handled before the mode is looked
    // at. The capture is taken so that the release of the button reaches OnLButtonUp here even
    // when the mouse has left the region.
    if (region == 2 || region == 3) {
        if (m_Mode == kListMode && m_Renaming)
            return;
        m_Owner->PlaySound("buttons\\camp\\move.wav", false);
        m_Rotation = region == 2 ? 1 : 2;
        m_Owner->SetCaptureHandler(this);
        return;
    }
    if (m_Mode == kListMode) {
        if (m_Renaming)
            return;
        switch (region) {
        case 0: LeaveNetworkGame(); return;
        case 1: OpenConnectionScreen(); return;
        case 5: EnterLookMode(); return;
        case 6:
            m_Owner->PlaySound("buttons\\save\\select.wav", false);
            BeginRename();
            return;
        case 7:
            m_Owner->PlaySound("buttons\\save\\select.wav", false);
            // The box only asks; DeleteSelected runs from OnChildClosed when the answer is
            // kDeleteConfirmed.
            if (m_Selected >= 0)
                m_Owner->PushScreen(new CMessageBoxScreen(m_Owner, "lmp_deletepers", "lmp_deletepers_msg", kDeleteBoxBase,
                                                          MB_BOX_OK | MB_BOX_CANCEL),
                                    true, true);
            return;
        case 8:
            m_Owner->PlaySound("buttons\\save\\select.wav", false);
            if (m_Selected >= 0)
                PushPersonageCamp();
            return;
        default:
            if (region >= 9) {
                // Region 9 is the first visible row. With an offset of 2, a click on region 11
                // picks entry 4. Rows below the last entry have regions too, so the index is
                // checked.
                const int index = region - 9 + m_ListOffset;
                if (index < static_cast<int>(g_partyFileList.entries.size())) {
                    m_Owner->PlaySound("buttons\\save\\select.wav", false);
                    SelectEntry(index);
                }
            }
            return;
        }
    }
    if (m_Mode == kLookMode) {
        switch (region) {
        case 0:
            m_Owner->PlaySound("buttons\\messbox\\cancel.wav", false);
            SetScreenMode(kListMode);
            // The half-made personage sits in the client's party; selecting again replaces it with
            // the listed one, or just removes its figure when nothing was selected.
            SelectEntry(m_Selected);
            return;
        case 1: AcceptAppearance(); return;
        case 4: ResetLook(); return;
        default:
            if (region >= 9 && m_Voices != nullptr) {
                const int index = region - 9 + m_VoiceOffset;
                if (index < static_cast<int>(m_Voices->size())) {
                    m_Owner->PlaySound("buttons\\save\\select.wav", false);
                    // The voice is set first because PlayVoiceSample reads it from the hero. The
                    // redraw then moves the bar to the chosen row.
                    SetHeroVoice(index);
                    PlayVoiceSample();
                    DrawVoiceList();
                }
            }
            return;
        }
    }
    switch (region) {
    case 0: BackToLook(); return;
    case 1: FinishPersonage(); return;
    case 4: ResetEquipment(); return;
    default: return;
    }
}

void CPersonageScreen::OnLButtonUp(uint32_t keys, int x, int y)
{
    CInventoryScreen::OnLButtonUp(keys, x, y);
    if (m_Rotation != 0) {
        m_Rotation = 0;
        // The capture is given up only if this screen still holds it, so another holder is not cut
        // off.
        if (m_Owner->GetCaptureHandler() == this)
            m_Owner->SetCaptureHandler(nullptr);
    }
}

void CPersonageScreen::OnKeyDown(uint32_t key, int repeat, int flags)
{
    CInventoryScreen::OnKeyDown(key, repeat, flags);
    if (m_Handled)
        return;
    // The key is taken as handled up front, and the last line takes that back for keys that no
    // branch used.
    m_Handled = true;
    if (key == 13) {
        if (m_Mode == kListMode && m_Renaming)
            EndRename(true);
        else if (m_Mode == kListMode)
            OpenConnectionScreen();
        else if (m_Mode == kLookMode)
            AcceptAppearance();
        else
            FinishPersonage();
        return;
    }
    if (key == 27) {
        if (m_Mode == kListMode && m_Renaming) {
            EndRename(false);
        } else if (m_Mode == kListMode) {
            LeaveNetworkGame();
        } else if (m_Mode == kLookMode) {
            m_Owner->PlaySound("buttons\\messbox\\cancel.wav", false);
            SetScreenMode(kListMode);
            SelectEntry(m_Selected);
        } else {
            BackToLook();
        }
        return;
    }
    // These are the Windows key codes: 33 and 34 are Page Up and Page Down, 38 and 40 the up and
    // down arrows; 13 and 27 above are Enter and Escape.
    const bool paging = key == 33 || key == 34 || key == 38 || key == 40;
    if (paging && m_Mode == kListMode && !m_Renaming) {
        const int step = key == 33 ? -kVisibleRows : key == 34 ? kVisibleRows : key == 38 ? -1 : 1;
        m_Owner->PlaySound("buttons\\save\\select.wav", false);
        MoveListSelection(step);
        return;
    }
    if (paging && m_Mode == kLookMode) {
        const int step = key == 33 ? -kVisibleVoices : key == 34 ? kVisibleVoices : key == 38 ? -1 : 1;
        m_Owner->PlaySound("buttons\\save\\select.wav", false);
        MoveVoiceSelection(step);
        PlayVoiceSample();
        return;
    }
    m_Handled = false;
}

void CPersonageScreen::Tick()
{
    CInventoryScreen::Tick();
    if (m_Rotation != 0) {
        // Turns at 2 radians per unit of interface time, one way or the other. fmod keeps the
        // sign, so the angle stays between minus and plus one full turn.
        m_Angle += (m_Rotation == 1 ? 2.0f : -2.0f) * GetInterfaceTime();
        m_Angle = std::fmod(m_Angle, kTwoPi);
    }
    int position = 0;
    // GetPos reports a move of the bar. The selection methods read it once after SetPos so that
    // their own moves are not picked up here.
    if (m_ListBar->GetPos(position) && position != m_ListOffset) {
        m_ListOffset = std::max(position, 0);
        DrawPersonageList();
    }
    if (m_VoiceBar->GetPos(position) && position != m_VoiceOffset) {
        m_VoiceOffset = std::max(position, 0);
        // Outside look mode just the offset is noted. Drawing would put voices on the surface the
        // experience texts use and bring up the bar at the voice rows.
        if (m_Mode == kLookMode)
            DrawVoiceList();
    }
    if (m_Mode == kLookMode)
        if (CI3DFigure* accept = m_Layout.empty() ? nullptr : m_Layout[kFigureAccept]) {
            // The accept button is dimmed to half brightness until a name is typed and the points
            // are spent. It is checked at each tick because both can change without a call to this
            // class.
            const float factor = CanAcceptAppearance() ? 1.0f : 0.5f;
            accept->m_Colour[0] = accept->m_Colour[1] = accept->m_Colour[2] = factor;
        }
}

void CPersonageScreen::DrawExperienceTexts()
{
    if (m_TextSurface == nullptr || m_SkillsPanel == nullptr)
        return;
    m_TextSurface->Clear();
    const std::string available = InfoText("camp_current_exp") + " " + std::to_string(m_SkillsPanel->GetAvailableAtSnapshot());
    m_TextSurface->DrawText(available.c_str(), RECT{0, 110, 200, 130}, 1, kTitleColour, DT_CENTER, false);
    m_TextSurface->DrawText(InfoText("camp_level_up").c_str(), RECT{0, 130, 200, 150}, 1, kTitleColour, DT_CENTER, false);
    char spent[24];
    // The amount is shown as a change to the experience, so 30 spent reads "-30" and nothing spent
    // reads "+0".
    std::snprintf(spent, sizeof spent, "%+d", -m_SkillsPanel->GetSpentSinceSnapshot());
    m_TextSurface->DrawText(spent, RECT{0, 150, 200, 170}, 1, kTitleColour, DT_CENTER, false);
}

void CPersonageScreen::FeedInfoPanel()
{
    if (m_InfoPanel == nullptr)
        return;
    const int x = m_Owner->GetMouseX(), y = m_Owner->GetMouseY();
    int help = 0;
    // The hints have an order of rank: an item under the mouse, then a help number from the item
    // panels, then a skill, then the unit panel, then the voice rows. The first one found wins.
    // hoveredItem is written on each pass, so it goes back to null when the mouse leaves an item.
    hoveredItem = FindItemAtPoint({m_EquipmentPanel, m_SpellItemsPanel}, x, y, help);
    if (hoveredItem != nullptr) {
        m_InfoPanel->SetItem(hoveredItem);
        return;
    }
    if (help != 0) {
        m_InfoPanel->ShowCampHelp(help);
        return;
    }
    SSkillInfo record;
    if (m_SkillsPanel != nullptr && m_SkillsPanel->IsVisible())
        m_SkillsPanel->GetHoverInfo(x, y, record);
    if (record.kind == SSkillInfo::kNothing && m_UnitPanel != nullptr && m_UnitPanel->IsVisible())
        m_UnitPanel->GetHoverInfo(x, y, record);
    if (record.kind == SSkillInfo::kNothing && m_Mode == kLookMode && HotRegionAt(x, y) >= 9) {
        record.kind = SSkillInfo::kPlainText;
        record.name = "lmp_select_voice";
    }
    // Reached with an empty record too, when the mouse is over nothing that has a hint.
    m_InfoPanel->ShowSkillInfo(record);
}

bool CPersonageScreen::Draw3D(CD3DVisualizator* visualizator)
{
    if (m_Mode == kEquipMode)
        DrawExperienceTexts();
    // Texts and hints are brought up to date before the base class draws, so they belong to the
    // same frame. The figure follows after the base drawing.
    FeedInfoPanel();
    const bool drawn = CInventoryScreen::Draw3D(visualizator);
    // The x of 554 is the seam between the left and right background quarters in list mode, and
    // 400 is the one in look mode, so the figure stands in the middle of its picture. Equip mode
    // draws no figure here.
    if (m_Mode == kListMode && m_Selected >= 0)
        DrawPersonageFigure(visualizator, m_Preview, m_Angle, 554.0f, false);
    else if (m_Mode == kLookMode)
        DrawPersonageFigure(visualizator, m_Preview, m_Angle, 400.0f, false);
    return drawn;
}

// ---------------------------------------------------------------------------------------------
// A new personage: look, voice, points and name

CPartyHero* CPersonageScreen::GetCurrentPersonage()
{
    CParty* party = Party();
    // The pointer leads into the party, so it must be fetched again once the party has been
    // cleared or refilled.
    return party == nullptr || party->heroes.empty() ? nullptr : &party->heroes.front();
}

bool CPersonageScreen::CanAcceptAppearance()
{
    const CPartyHero* hero = GetCurrentPersonage();
    // The name is read from the edit box, not from the hero, whose name stays empty until
    // AcceptAppearance copies it over.
    return hero != nullptr && !m_NameBox->GetText().empty() &&
           ArePersonagePointsSpent(hero->params.strength, hero->params.dexterity, hero->params.intelligence);
}

void CPersonageScreen::ChooseFirstItems()
{
    const CPartyHero* hero = GetCurrentPersonage();
    // The choices are plain pointers into the hero's own lists. They go stale when the hero is
    // rebuilt, which is why SetPersonageModel calls this again after the starting kit.
    m_ChosenWeapon = hero != nullptr ? FirstOf(hero->weapons) : nullptr;
    m_ChosenQuickItem = hero != nullptr ? FirstOf(hero->quickItems) : nullptr;
    m_ChosenSpellItem = hero != nullptr ? FirstOf(hero->spellItems) : nullptr;
}

void CPersonageScreen::SetHeroVoice(int index)
{
    // An index outside the list changes nothing. What the hero stores is the unit name that
    // PlayVoiceSample looks up, not the label shown in the row.
    if (m_Voices == nullptr || index < 0 || index >= static_cast<int>(m_Voices->size()))
        return;
    m_SelectedVoice = index;
    if (CPartyHero* hero = GetCurrentPersonage())
        hero->voice = (*m_Voices)[static_cast<size_t>(index)].unitName;
}

std::string CPersonageScreen::GetVoice()
{
    const CPartyHero* hero = GetCurrentPersonage();
    return hero != nullptr ? hero->voice : std::string();
}

void CPersonageScreen::UpdateVoiceScrollBar()
{
    const int count = m_Voices != nullptr ? static_cast<int>(m_Voices->size()) : 0;
    m_VoiceBar->SetRange(count <= kVisibleVoices ? 0 : count - kVisibleVoices);
    // Back to the top, in step with the m_VoiceOffset of 0 that SetPersonageModel has just set.
    m_VoiceBar->SetPos(0);
}

void CPersonageScreen::SetPersonageModel(const std::string& unitName)
{
    CParty* party = Party();
    if (party == nullptr)
        return;
    // Replaces the hero with a fresh one of the given unit. Stats and morph[2] are read before the
    // party is cleared, so a change of face in look mode keeps what the player has set. The
    // defaults of 25 add up to the 75 points to be spent.
    float stats[3] = {25.0f, 25.0f, 25.0f};
    float tall = 0.7f;
    if (const CPartyHero* hero = GetCurrentPersonage()) {
        stats[0] = hero->params.strength;
        stats[1] = hero->params.dexterity;
        stats[2] = hero->params.intelligence;
        tall = hero->morph[2];
    }
    // The units are removed while the party still holds the old hero; after Clear there would be
    // no record left to find them by.
    RemoveHeroUnits();
    party->Clear(false);
    CPartyHero* hero = party->AddHero("Hero", unitName, unitName);
    if (hero == nullptr)
        return;
    party->ApplyStartingKit(*hero);
    // Still in list mode means that a new personage is being started, and the values just read
    // belong to the saved one that was selected, so they are dropped for the defaults.
    if (m_Mode == kListMode) {
        stats[0] = stats[1] = stats[2] = 25.0f;
        tall = 0.7f;
    }
    // Written after the starting kit so that these values stand, and to both the base and the
    // current value, which must match in a new personage.
    hero->params.strengthBase = hero->params.strength = stats[0];
    hero->params.dexterityBase = hero->params.dexterity = stats[1];
    hero->params.intelligenceBase = hero->params.intelligence = stats[2];
    hero->morph[2] = tall;

    const auto place = [&unitName](const std::vector<std::string>& faces) {
        const auto it = std::find(faces.begin(), faces.end(), unitName);
        // A unit missing from a list gives -1 for that strip, so picking a man's face clears the
        // mark among the women's and the other way round.
        return it == faces.end() ? -1 : static_cast<int>(it - faces.begin());
    };
    m_MaleFace = place(m_Faces.maleFaces);
    m_FemaleFace = place(m_Faces.femaleFaces);
    if (m_MaleStrip != nullptr)
        m_MaleStrip->SetSelected(m_MaleFace);
    if (m_FemaleStrip != nullptr)
        m_FemaleStrip->SetSelected(m_FemaleFace);
    const bool female = m_FemaleFace >= 0;
    // From here the order matters: the items come from the new starting kit, and the preview unit
    // must exist before RefreshPersonageStats, which passes the morph values on to it.
    ChooseFirstItems();
    SelectChosenItems();
    // Without helmets, so that the face shows.
    BuildPreviewUnit(false);
    ShowPersonageOnPanel(nullptr);
    if (m_SkillsPanel != nullptr) {
        // The snapshot is taken from the fresh hero; the experience shown in equip mode is counted
        // from it.
        m_SkillsPanel->SnapshotAll();
        m_SkillsPanel->SelectPersonage(0);
    }
    RefreshPersonageStats();

    m_ModelName = unitName;
    m_VoiceOffset = 0;
    m_SelectedVoice = 0;
    m_Voices = female ? &m_Faces.femaleVoices : &m_Faces.maleVoices;
    // Without a voice of the body's kind the personage keeps the voice of its own face.
    if (CPartyHero* current = GetCurrentPersonage())
        current->voice = m_Voices->empty() ? unitName : m_Voices->front().unitName;
    UpdateVoiceScrollBar();
    // When a new personage is being started the mode has not changed yet, and SetScreenMode draws
    // the list afterwards.
    if (m_Mode == kLookMode)
        DrawVoiceList();
}

void CPersonageScreen::SelectChosenItems()
{
    if (m_EquipmentPanel != nullptr) {
        // Passes the three choices on to the panels, null included, so a kind without an item is
        // reported as having no selection.
        m_EquipmentPanel->SelectWeapon(m_ChosenWeapon);
        m_EquipmentPanel->SelectQuickItem(m_ChosenQuickItem);
    }
    if (m_SpellItemsPanel != nullptr)
        m_SpellItemsPanel->SelectSpellItem(m_ChosenSpellItem);
}

void CPersonageScreen::ShowPersonageOnPanel(const char* name)
{
    if (m_UnitPanel != nullptr)
        m_UnitPanel->SetPersonage(0, name);
}

void CPersonageScreen::EnterLookMode()
{
    m_Owner->PlaySound("buttons\\save\\select.wav", false);
    // Called while m_Mode is still kListMode, which makes SetPersonageModel use the default stats.
    // Changing the mode first would carry over the stats of the selected personage. If the tables
    // offer no male face, "Human Hero" is used.
    SetPersonageModel(m_Faces.maleFaces.empty() ? std::string("Human Hero") : m_Faces.maleFaces.front());
    if (CPartyHero* hero = GetCurrentPersonage())
        hero->name.clear();
    ShowPersonageOnPanel("");
    if (m_ListSurface != nullptr)
        m_ListSurface->Clear();
    m_Angle = 0.0f;
    SetScreenMode(kLookMode);
    m_NameBox->SetText("");
}

void CPersonageScreen::ResetLook()
{
    m_Owner->PlaySound("buttons\\messbox\\cancel.wav", false);
    // With no male face to return to, the current model is kept.
    SetPersonageModel(m_Faces.maleFaces.empty() ? m_ModelName : m_Faces.maleFaces.front());
    if (CPartyHero* hero = GetCurrentPersonage()) {
        // SetPersonageModel carries the player's stats over in look mode, so a reset has to put
        // them back itself. That happens after its refresh, hence the second RefreshPersonageStats
        // at the end.
        hero->params.strengthBase = hero->params.strength = 25.0f;
        hero->params.dexterityBase = hero->params.dexterity = 25.0f;
        hero->params.intelligenceBase = hero->params.intelligence = 25.0f;
        hero->morph[2] = 0.7f;
        hero->name.clear();
    }
    m_NameBox->SetText("");
    ShowPersonageOnPanel("");
    RefreshPersonageStats();
}

void CPersonageScreen::AcceptAppearance()
{
    if (!CanAcceptAppearance()) {
        m_Owner->PlaySound("buttons\\messbox\\cancel.wav", false);
        return;
    }
    m_Owner->PlaySound("buttons\\messbox\\ok.wav", false);
    // The choice starts over with the first item of each kind, also when the player comes back
    // here after having gone to equip mode once.
    ChooseFirstItems();
    SelectChosenItems();
    if (CPartyHero* hero = GetCurrentPersonage())
        hero->name = m_NameBox->GetText();
    ShowPersonageOnPanel(m_NameBox->GetText().c_str());
    RefreshPersonageStats();
    SetScreenMode(kEquipMode);
}

void CPersonageScreen::RefreshPersonageStats()
{
    CPartyHero* hero = GetCurrentPersonage();
    if (hero != nullptr && m_Preview != nullptr) {
        hero->params.RestoreBodyParts();
        float a = 0.0f, b = 0.0f;
        // The first two morph values are worked out from the stats, while morph[2] is kept as it
        // was set. The panel text is rebuilt last so that it shows the new figures, and also when
        // there is no hero or unit.
        hero->params.GetMorphValues(a, b);
        hero->morph[0] = a;
        hero->morph[1] = b;
        m_Preview->SetMorphParameters(a, b, hero->morph[2]);
        m_Preview->UpdateHealth(hero->params);
    }
    if (m_UnitPanel != nullptr)
        m_UnitPanel->RebuildText();
}

void CPersonageScreen::DrawVoiceList()
{
    if (m_TextSurface == nullptr)
        return;
    // Draws the visible part of the list and moves the shared bar to the chosen row. The mode is
    // not checked here, so it must be called in look mode only; elsewhere it would take the bar
    // away from the personage list.
    m_TextSurface->Clear();
    m_TextSurface->DrawText(InfoText("lmp_voices").c_str(), RECT{10, 5, 190, 20}, 0, kTitleColour, DT_CENTER, false);
    bool barShown = false;
    if (m_Voices != nullptr)
        for (int k = 0; k < kVisibleVoices; ++k) {
            const int index = m_VoiceOffset + k;
            if (index >= static_cast<int>(m_Voices->size()))
                break;
            m_TextSurface->DrawText((*m_Voices)[static_cast<size_t>(index)].label.c_str(),
                                    RECT{20, 25 + 15 * k, 175, 40 + 15 * k}, 0, kValueColour, DT_NOPREFIX, false);
            if (index == m_SelectedVoice) {
                // Row k spans 325 + 15k to 340 + 15k on the screen, so its centre is 332.5 + 15k.
                // That matches the text at 25 + 15k on a surface whose top is 300.
                PlaceBar(m_Layout.empty() ? nullptr : m_Layout[kFigureBar], 97.5f, 332.5f + 15.0f * static_cast<float>(k),
                         165.0f, 15.0f, true);
                barShown = true;
            }
        }
    if (!barShown && !m_Layout.empty() && m_Layout[kFigureBar] != nullptr)
        m_Layout[kFigureBar]->m_Visible = 0;
}

void CPersonageScreen::MoveVoiceSelection(int step)
{
    if (m_Voices == nullptr || m_Voices->empty())
        return;
    // Works as MoveListSelection does: stop at the ends, shift the window just enough, move the
    // bar and swallow its report. The hero's voice changes before the redraw.
    const int selection = std::clamp(m_SelectedVoice + step, 0, static_cast<int>(m_Voices->size()) - 1);
    if (selection > m_VoiceOffset + kVisibleVoices - 1)
        m_VoiceOffset = selection - (kVisibleVoices - 1);
    else if (selection < m_VoiceOffset)
        m_VoiceOffset = selection;
    m_VoiceBar->SetPos(m_VoiceOffset);
    int ignored = 0;
    m_VoiceBar->GetPos(ignored);
    SetHeroVoice(selection);
    DrawVoiceList();
}

void CPersonageScreen::PlayVoiceSample()
{
    // The previous sample is stopped first, so quick steps through the list do not talk over each
    // other. -1 means that no sample is playing, and it stays so when the voice has no sounds.
    if (m_VoiceSample >= 0)
        m_Owner->StopSound(m_VoiceSample);
    m_VoiceSample = -1;
    const CAckSet* set = g_acksDatabase.FindAckSet(GetVoice());
    if (set == nullptr)
        return;
    std::vector<const CAckSound*> samples;
    // A sound must carry all four bits of kSampleSituations, 0x2000, 0x200, 0x80 and 0x2; one
    // marked 0x2280 is passed over.
    for (const CAckSoundList& list : set->byKind)
        for (const CAckSound& sound : list)
            if ((sound.situations & kSampleSituations) == kSampleSituations && !sound.sound.empty())
                samples.push_back(&sound);
    if (samples.empty())
        return;
    const size_t count = samples.size();
    // Scales the random number to an index. At its largest value the quotient equals count, so
    // with 4 samples it would be 4, and the remainder brings it back to 0.
    const size_t first = static_cast<size_t>(count * static_cast<size_t>(CrtRand()) / kCrtRandMax) % count;
    // Starts at the random place and goes round the list once, until a sound gets a valid id, so
    // one that fails to play does not leave the voice silent.
    for (size_t k = 0; k < count && m_VoiceSample < 0; ++k) {
        const int id = m_Owner->PlaySound(samples[(first + k) % count]->sound.c_str(), false);
        if (id >= 0)
            m_VoiceSample = id;
    }
}

// ---------------------------------------------------------------------------------------------
// A new personage: equipment and first skills

void CPersonageScreen::OnItemClicked(CItem* item, int panelId)
{
    // A click only marks the item as chosen; the others stay with the hero until FinishPersonage,
    // so the choice can be changed freely.
    if (item == nullptr || panelId != 0 || m_Mode != kEquipMode)
        return;
    switch (item->GetItemType()) {
    case ItemType::Weapon: m_ChosenWeapon = item; break;
    case ItemType::Quick: m_ChosenQuickItem = item; break;
    case ItemType::Spell: m_ChosenSpellItem = item; break;
    default: RefreshPersonageStats(); return;
    }
    SelectChosenItems();
    m_Owner->PlaySound("buttons\\messbox\\ok.wav", false);
    RefreshPersonageStats();
}

bool CPersonageScreen::CanAcceptItem(CItem* item, int)
{
    const CPartyHero* hero = GetCurrentPersonage();
    // With no personage there is nothing to test against, and the item is accepted.
    return hero == nullptr || CanHeroUseItem(*hero, item);
}

float CPersonageScreen::GetChosenEquipmentWeight()
{
    float weight = 0.0f;
    // The hero still holds the whole starting kit, but just the chosen item of each kind counts,
    // as those are the ones FinishPersonage keeps. Worn armour counts in full.
    for (const CItem* item : {m_ChosenWeapon, m_ChosenQuickItem, m_ChosenSpellItem})
        if (item != nullptr)
            weight += item->GetWeight();
    if (const CPartyHero* hero = GetCurrentPersonage())
        for (const auto& armour : hero->armor)
            if (armour.Get() != nullptr)
                weight += armour.Get()->GetWeight();
    return weight;
}

void CPersonageScreen::BackToLook()
{
    m_Owner->PlaySound("buttons\\messbox\\cancel.wav", false);
    ShowPersonageOnPanel("");
    if (m_ListSurface != nullptr)
        m_ListSurface->Clear();
    if (m_SkillsPanel != nullptr)
        m_SkillsPanel->CommitOrRevert(false, false);
    SetScreenMode(kLookMode);
    // AcceptAppearance stored the name in the hero, so the box can be refilled from it and the
    // player can accept again without retyping.
    if (const CPartyHero* hero = GetCurrentPersonage())
        m_NameBox->SetText(hero->name);
}

void CPersonageScreen::ResetEquipment()
{
    m_Owner->PlaySound("buttons\\messbox\\cancel.wav", false);
    if (m_SkillsPanel != nullptr)
        m_SkillsPanel->CommitOrRevert(false, false);
    // The choice goes back to the first item of each kind, as on entering the mode.
    ChooseFirstItems();
    SelectChosenItems();
}

void CPersonageScreen::FinishPersonage()
{
    m_Owner->PlaySound("buttons\\messbox\\ok.wav", false);
    CParty* party = Party();
    CPartyHero* hero = GetCurrentPersonage();
    if (party == nullptr || hero == nullptr)
        return;
    auto keepOnly = [](CPartyHero::ItemList& list, CItem* chosen) {
        // Compares by identity, not by kind of item, so a second item like the chosen one goes
        // too. When nothing was chosen the items of that kind are all dropped.
        std::erase_if(list, [chosen](const CInstanceRef<CItem>& held) { return held.Get() != chosen; });
    };
    keepOnly(hero->weapons, m_ChosenWeapon);
    keepOnly(hero->quickItems, m_ChosenQuickItem);
    keepOnly(hero->spellItems, m_ChosenSpellItem);
    // The list now holds the chosen weapon or nothing, so the slot is 0 or, without a weapon, -1.
    hero->weaponSlot = hero->weapons.empty() ? -1 : 0;
    // A spell the personage cannot cast yet waits in the party's pack.
    if (m_ChosenSpellItem != nullptr && !CanHeroUseItem(*hero, m_ChosenSpellItem)) {
        // The item enters the pack before it leaves the hero's list, which may hold the last
        // reference to it.
        party->AddItem(m_ChosenSpellItem, true, true);
        hero->RemoveSpellItem(m_ChosenSpellItem);
    }
    // The choices are over, and items may have been dropped or moved, so no pointer to them is
    // kept.
    m_ChosenWeapon = m_ChosenQuickItem = m_ChosenSpellItem = nullptr;

    platform::CreateDirectory(g_partyFileList.folder);
    CPartyFileList::SEntry entry;
    entry.party = std::make_unique<CParty>();
    // The number comes from the files on disk, so the folder has to exist first and the file must
    // be saved before another name is asked for, or two personages would get the same one.
    entry.fileName = NextPersonageFileName(g_partyFileList.folder);
    entry.party->Assign(*party);
    entry.party->SaveFile(g_partyFileList.folder, entry.fileName);
    g_partyFileList.entries.push_back(std::move(entry));
    UpdateListScrollBar();
    SetScreenMode(kListMode);
    // A step as long as the list reaches the last entry, the new one, from any selection: with
    // three entries, -1 + 3 is 2, and larger sums are cut to 2. SelectEntry then loads it and
    // builds its figure with helmet and weapons.
    MoveListSelection(static_cast<int>(g_partyFileList.entries.size()));
}

void CPersonageScreen::PushPersonageCamp()
{
    // Re-equipping runs in the camp screen opened for the personage; it closes back to this
    // screen, whose OnChildClosed stores what changed.
    m_Owner->PushScreen(new CCampScreen(m_Owner, true), false, false);
}

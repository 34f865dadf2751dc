/*
 * Lists the save folders, edits the name of the selected line, and passes saves and loads on to
 * g_gameFlow. Scan fills m_Entries, PickLine sets the selection and its edit buffer, and DrawList
 * redraws the text, caret, highlight and preview from that state, so a change to it is followed by
 * DrawList. In save mode entry 0 is not a folder on disk but the running game, which several
 * methods treat apart. Questions to the player are pushed as message boxes, whose answers arrive
 * later in OnChildClosed. Two free functions at the end save and load without the screen.
 */
#include "ui/game/SaveLoadScreen.h"

#include <algorithm>
#include <cstring>
#include <ctime>

#include "api/AppAPI.h"
#include "api/ClientAPI.h"
#include "core/resources/TextManager.h"
#include "game/server/GameFlow.h"
#include "models/interface/I3DFigure.h"
#include "platform/DDraw.h"
#include "platform/FileSystem.h"
#include "render/DXDirectDrawSurface.h"
#include "render/RenderLock.h"
#include "ui/framework/Controls.h"
#include "ui/framework/HotRegion.h"
#include "ui/framework/Interface3D.h"
#include "ui/framework/InterfaceSurface.h"
#include "ui/framework/MessageBoxScreen.h"
#include "ui/framework/ModelView.h"
#include "ui/framework/MouseCursor.h"
#include "ui/game/TitlePlate.h"
#include "platform/NoCase.h"

namespace {

// Result bases of the boxes the screen asks.
constexpr int kDeleteBox = 0x10000;
constexpr int kOverwriteBox = 0x20000;
constexpr int kNoSpaceBox = 0x30000;
// The selection bar's colour (ARGB).
constexpr uint32_t kHighlightColour = 0xC8A06800u;
// The widest name, in layout units, and the longest.
constexpr int kNameWidth = 178;
constexpr size_t kNameLength = 60;

// The comparison is in lower case, so a folder spelt "SaveQ" on disk still counts as "saveq".
bool IsSpecialFolder(const std::string& folder)
{
    const std::string lower = platform::LowerCase(folder);
    return lower == "saveq" || lower == "savea" || lower == "saveb";
}

// Sums the files in "saves\current\" on top of a fixed 1,000,000 bytes: files of 300,000 and
// 200,000 bytes give 1,500,000. A file that can't be opened or measured adds nothing.
uint64_t EstimateSaveSize(const std::string& workPath)
{
    uint64_t size = 1000000;
    const std::string folder = workPath + "saves\\current\\";
    for (const std::string& name : platform::FindFiles(folder + "*.*")) {
        if (FILE* f = platform::OpenFile(folder + name, "rb")) {
            std::fseek(f, 0, SEEK_END);
            const long n = std::ftell(f);
            size += n > 0 ? static_cast<uint64_t>(n) : 0;
            std::fclose(f);
        }
    }
    return size;
}

// True when the work drive reports its free space and it is less than a save needs.
bool TooLittleSpace(const std::string& workPath)
{
    uint64_t free = 0;
    // A failed query or a reported zero counts as unknown, and the save is then tried rather than
    // refused. An empty work path means the current directory, hence ".".
    if (!platform::GetFreeDiskSpace(workPath.empty() ? std::string(".") : workPath, free) || free == 0)
        return false;
    return EstimateSaveSize(workPath) > free;
}

// The pixels must hold 256 x 192 values, since the size isn't passed; null gives an empty vector,
// which callers take as "no picture". Each pixel is stored low byte first, whatever the machine's
// order: 0xF81F becomes 1F F8.
std::vector<uint8_t> PictureBytes(const uint16_t* pixels)
{
    std::vector<uint8_t> bytes;
    if (pixels == nullptr)
        return bytes;
    bytes.resize(kSaveShotBytes);
    for (size_t i = 0; i < kSaveShotBytes / 2; ++i) {
        bytes[2 * i] = static_cast<uint8_t>(pixels[i] & 0xFF);
        bytes[2 * i + 1] = static_cast<uint8_t>(pixels[i] >> 8);
    }
    return bytes;
}

// A missing text manager or an unknown key gives an empty string, which DrawList relies on to put
// "Unknown" in place of a region without a text.
std::string SaveText(const char* key)
{
    std::string text;
    if (CTextManager* texts = CAppAPI::GetTextManager())
        if (texts->GetText(key, text) != 0)
            return text;
    return {};
}

// The game save through the game flow, then the description and the picture. The description is
// written only after the game itself was saved, so that a failed save leaves the older one whole.
bool SaveWithInfo(const SSaveEntry& entry, const std::vector<uint8_t>& picture)
{
    // The name is checked first, so that a folder name that could lead out of "saves\" never
    // reaches the game flow.
    if (!IsSaveFolderName(entry.folder) || !g_gameFlow.SaveGame(entry.folder))
        return false;
    if (!WriteSaveInfo(CAppAPI::GetWorkPath(), entry))
        return false;
    // The picture is optional: the result of writing it is ignored, and the save counts as done
    // without it.
    if (!picture.empty())
        WriteSaveShot(CAppAPI::GetWorkPath(), entry.folder, picture);
    return true;
}

} // namespace

CSaveLoadScreen::CSaveLoadScreen(CInterface3D* owner, bool saveMode, bool sliding)
    : CInterfaceScreen(owner), m_SaveMode(saveMode), m_Sliding(sliding)
{
}

// The order inside matters: hot regions are told apart by the order they are added in, and Scan
// needs the scroll bar, PickLine the entries and DrawList the surfaces.
void CSaveLoadScreen::Create()
{
    SetLayoutRect(0, 0, 800, 600);
    LoadTexture("saveload", 3, nullptr);
    auto quad = [this](float z, int x0, int y0, int x1, int y1, int u0, int v0, int u1, int v1) {
        CI3DFigure* figure = AddEmptyFigure();
        if (figure != nullptr)
            figure->BuildQuad(z, 100.0f, static_cast<float>(x0), static_cast<float>(y0), static_cast<float>(x1),
                              static_cast<float>(y1), u0, v0, u1, v1);
        return figure;
    };
    auto dark = [&](int x0, int y0, int x1, int y1) {
        if (CI3DFigure* back = quad(5.0f, x0, y0, x1, y1, 0, 0, 256, 256)) {
            back->m_Texture = nullptr;
            back->SetFlatColour(0xA0000000u);
        }
    };
    auto frame = [&](int x0, int y0, int x1, int y1) {
        if (CI3DFigure* figure = AddEmptyFigure())
            figure->BuildBorderedQuad(2.0f, 100.0f, static_cast<float>(x0), static_cast<float>(y0), static_cast<float>(x1),
                                      static_cast<float>(y1), 5.0f, 2, 254, 180, 249);
    };
    // One button is a 74 x 48 picture with a hot region over the same rectangle.
    auto button = [&](int x0, int u0, int u1, int tip) {
        quad(3.0f, x0, 526, x0 + 74, 574, u0, 2, u1, 50);
        CHotRegion* region = AddHotRegion();
        region->SetRect(x0, 526, x0 + 74, 574);
        region->SetTipTooltip(tip, 1, 0);
    };
    // These three calls fix regions 0, 1 and 2 as accept, close and delete, the numbers
    // OnLButtonDown tests. The numbers follow the calls, not the screen: the middle button, at x
    // 363, is region 2.
    button(163, 81, 155, m_SaveMode ? 60100 : 60101);
    button(563, 160, 234, 60103);
    button(363, 2, 76, 60102);
    frame(95, 95, 395, 505);
    frame(405, 95, 705, 325);
    frame(405, 335, 705, 505);
    dark(100, 100, 390, 500);
    dark(410, 100, 700, 320);
    dark(410, 340, 700, 500);
    // The bar under the selected line: a translucent amber quad, moved from line to line.
    m_Highlight = quad(3.0f, 108, 108, 370, 132, 0, 0, 256, 256);
    if (m_Highlight != nullptr) {
        m_Highlight->m_Texture = nullptr;
        m_Highlight->SetFlatColour(kHighlightColour);
        m_Highlight->m_Visible = 0;
    }
    for (int k = 0; k < kVisibleLines; ++k)
        AddHotRegion()->SetRect(108, 108 + 24 * k, 370, 132 + 24 * k);
    m_ScrollBar = new CScrollBar(m_Owner, 108, 108, 384, 492, 3.0f, 0, 1.0f);
    AddChild(m_ScrollBar);
    m_Preview = AddSurface(new CInterfaceSurface(m_Owner, RECT{410, 100, 700, 320}, 0));
    m_Text = AddSurface(new CInterfaceSurface(m_Owner, RECT{100, 100, 700, 500}, SURFACE_COLORKEY | SURFACE_SHOWN));
    // The title: the escape menu's tablet showing only the stone of this mode.
    m_Title = AddModelView();
    if (LoadTitlePlate(*m_Title, m_SaveMode ? "save" : "load", m_SaveMode ? "savelabel" : "loadlabel"))
        m_Title->SetPosition(kTabletX, TitleY(), kTabletScale);
    Scan();
    // Save mode has at least the line of the running game; an empty list in load mode leaves
    // m_Selected at -1, which the other methods check for.
    if (m_SaveMode || !m_Entries.empty())
        PickLine(0);
    DrawList();
    // With a slide, Tick makes this call once the plate has arrived.
    if (!m_Sliding)
        m_Owner->ShowScreenTutorial(false);
}

void CSaveLoadScreen::Destroy()
{
    m_Picture.clear();
}

// Rebuilds the entries but leaves m_Selected as it was, so it may point past the new end: call
// PickLine before anything that reads the selection.
void CSaveLoadScreen::Scan()
{
    int greatest = 0;
    m_Entries = ScanSaves(CAppAPI::GetWorkPath(), CAppAPI::GetTextManager(), greatest);
    m_NextNumber = NextSaveNumber(CAppAPI::GetWorkPath(), greatest);
    if (m_SaveMode) {
        // The new save goes in front under the next number, so folders on disk start at index 1 in
        // save mode and at 0 in load mode.
        SSaveEntry line = DescribeRunningGame("save" + std::to_string(m_NextNumber));
        line.name = SaveDisplayName(line, CAppAPI::GetTextManager());
        m_Entries.insert(m_Entries.begin(), line);
        m_Picture = PictureBytes(m_Owner->GetSavePicture());
    }
    if (m_ScrollBar != nullptr) {
        const int entries = static_cast<int>(m_Entries.size());
        if (entries <= kVisibleLines) {
            m_ScrollBar->SetRange(0);
        } else {
            // The range is the greatest top line: 20 entries with 16 visible give 4. The bar's old
            // position is read before the range changes and set again after it; where it differs
            // from the top line of 0 set below, the next Tick copies it back into m_ScrollTop.
            int position = 0;
            m_ScrollBar->GetPos(position);
            m_ScrollBar->SetRange(entries - kVisibleLines);
            m_ScrollBar->SetPos(position);
        }
    }
    m_ScrollTop = 0;
}

// False without a selection and for the quick and automatic saves. Ordinary lines show a caret and
// start a fresh name on the first key typed.
bool CSaveLoadScreen::IsOrdinaryLine() const
{
    return m_Selected >= 0 && !IsSpecialFolder(m_Entries[static_cast<size_t>(m_Selected)].folder);
}

// Converts screen pixels to the 800-wide layout, the unit of kNameWidth and the caret: 200 pixels
// on a 1600-wide screen are 100 units. The lower bound of 1 keeps a zero width from dividing.
int CSaveLoadScreen::TextWidth(const std::string& text) const
{
    const SIZE size = m_Owner->GetTextExtent(text.c_str(), 1);
    return size.cx * 800 / std::max(m_Owner->GetWidth(), 1);
}

// Takes -1 or a valid index. Any name typed but not saved is dropped, and the caret goes to the
// end of the line's name. It neither scrolls nor redraws, which Select and the mouse handlers do
// around it.
void CSaveLoadScreen::PickLine(int index)
{
    m_Selected = index;
    m_Edited = false;
    m_EditName = index >= 0 ? m_Entries[static_cast<size_t>(index)].name : std::string();
    m_Caret = static_cast<int>(m_EditName.size());
}

void CSaveLoadScreen::Select(int index)
{
    const int count = static_cast<int>(m_Entries.size());
    index = count == 0 ? -1 : std::clamp(index, 0, count - 1);
    if (index >= 0) {
        if (index >= m_ScrollTop + kVisibleLines)
            m_ScrollTop = index - (kVisibleLines - 1);
        else if (index < m_ScrollTop)
            m_ScrollTop = index;
    }
    // The bar must follow m_ScrollTop, or the next Tick would see a different position and scroll
    // the list back.
    if (m_ScrollBar != nullptr)
        m_ScrollBar->SetPos(m_ScrollTop);
    PickLine(index);
    DrawList();
}

void CSaveLoadScreen::DrawList()
{
    // OnKeyDown moves the caret without checking the ends and leaves it to this clamp, so it has
    // to come before the early return.
    m_Caret = std::clamp(m_Caret, 0, static_cast<int>(m_EditName.size()));
    if (m_Text == nullptr)
        return;
    m_Text->Clear();
    // Hidden first and shown again only when the loop meets the selected line, so the bar vanishes
    // when the selection is scrolled out of view.
    if (m_Highlight != nullptr)
        m_Highlight->m_Visible = 0;
    for (int k = 0; k < kVisibleLines; ++k) {
        const int index = m_ScrollTop + k;
        if (index >= static_cast<int>(m_Entries.size()))
            break;
        const SSaveEntry& entry = m_Entries[static_cast<size_t>(index)];
        const std::string& name = index == m_Selected && m_SaveMode && m_Edited ? m_EditName : entry.name;
        const int top = 11 + 24 * k, bottom = 32 + 24 * k;
        if (index == m_Selected && m_Highlight != nullptr) {
            m_Highlight->m_Visible = 1;
            m_Highlight->SetScreenPosition(239.0f, static_cast<float>(120 + 24 * k), 3.0f);
        }
        m_Text->DrawText(name.c_str(), RECT{12, top, 190, bottom}, 1, 0xA7D7E4, DT_NOPREFIX, true);
        // The line of the running game has no date yet, and a save time of 0 means none is known.
        if (!(m_SaveMode && index == 0) && entry.saveTime != 0) {
            const std::time_t when = entry.saveTime;
            char date[32] = "";
            if (const std::tm* local = std::localtime(&when))
                std::strftime(date, sizeof date, "%d/%m, %H:%M", local);
            m_Text->DrawText(date, RECT{190, top, 265, bottom}, 1, 0xA7D7E4, DT_RIGHT, true);
        }
        if (index == m_Selected && m_SaveMode && IsOrdinaryLine()) {
            const int width = TextWidth(m_EditName.substr(0, static_cast<size_t>(m_Caret)));
            // The caret stops short of x 12 + 178 = 190, where the date column begins.
            if (width < kNameWidth)
                m_Text->FrameRect(RECT{12 + width, top, 13 + width, bottom - 3}, 0x31B3FF);
        }
    }
    if (m_Selected >= 0 && !m_Entries[static_cast<size_t>(m_Selected)].broken) {
        const SSaveEntry& entry = m_Entries[static_cast<size_t>(m_Selected)];
        CTextManager* texts = CAppAPI::GetTextManager();
        std::string region = entry.region.empty() ? std::string() : SaveText(("tolvi " + entry.region).c_str());
        if (region.empty())
            region = "Unknown";
        // Without its folder name, a quick or automatic save is described by its zone's title here
        // instead of by its own text, which the list already shows.
        SSaveEntry place = entry;
        place.folder.clear();
        const std::string lines[3] = {region, SaveDisplayName(place, texts), FormatGameDay(entry.gameTime, texts)};
        for (int i = 0; i < 3; ++i)
            m_Text->DrawText(lines[i].c_str(), RECT{340, 260 + 24 * i, 590, 284 + 24 * i}, 1, 0xA7D7E4, DT_NOPREFIX, true);
        m_Text->DrawText(entry.folder.c_str(), RECT{340, 360, 580, 385}, 1, 0xA7D7E4, DT_RIGHT, true);
    }
    ShowPreview();
}

bool CSaveLoadScreen::IsPreviewShown() const
{
    return m_Preview != nullptr && m_Preview->IsShown();
}

void CSaveLoadScreen::ShowPreview()
{
    if (m_Preview == nullptr)
        return;
    // Hidden up front, so that each early return below leaves no picture of an earlier selection
    // on show.
    m_Preview->SetFlags(m_Preview->GetFlags() & ~SURFACE_SHOWN);
    if (m_Selected < 0 || m_Entries[static_cast<size_t>(m_Selected)].broken)
        return;
    std::vector<uint8_t> picture;
    if (m_SaveMode && m_Selected == 0) {
        picture = m_Picture;
    } else {
        const std::string path = SaveFolderPath(CAppAPI::GetWorkPath(), m_Entries[static_cast<size_t>(m_Selected)].folder);
        // A file of any other size is treated as no picture, because the loop below indexes the
        // full 98,304 bytes.
        if (!platform::ReadWholeFile(path + "shot.sav", picture, kSaveShotBytes) || picture.size() != kSaveShotBytes)
            picture.clear();
    }
    if (picture.empty())
        return;
    m_Preview->SetFlags(m_Preview->GetFlags() | SURFACE_SHOWN);
    CDXDirectDrawSurface* holder = m_Preview->GetSurface();
    if (holder == nullptr || holder->m_Surface == nullptr)
        return;
    // The 256 x 192 picture of 5-6-5 pixels, stretched over the preview.
    IDirectDrawSurface7* surface = holder->m_Surface;
    CRenderLockGuard lock;
    DDSURFACEDESC2 desc;
    if (surface->Lock(nullptr, &desc, 0) != DD_OK)
        return;
    const PixelLayout layout(surface->Format());
    const int w = surface->Width(), h = surface->Height();
    for (int y = 0; y < h; ++y) {
        // Rows are stepped by lPitch, as a locked surface may have padding after the pixels of a
        // row.
        auto* row = static_cast<uint8_t*>(desc.lpSurface) + static_cast<ptrdiff_t>(y) * desc.lPitch;
        // Takes the nearest source row, rounding down, so the index stays below 192: on a surface
        // 440 rows high, row 439 reads 439 * 192 / 440 = 191. Columns work the same way.
        const size_t sy = static_cast<size_t>(y) * kSaveShotHeight / static_cast<size_t>(h);
        for (int x = 0; x < w; ++x) {
            const size_t sx = static_cast<size_t>(x) * kSaveShotWidth / static_cast<size_t>(w);
            const size_t at = (sy * kSaveShotWidth + sx) * 2;
            const uint32_t v = picture[at] | (picture[at + 1] << 8);
            // Widens each channel to 8 bits so that the greatest value becomes 255: a red of 31
            // gives 255 and one of 16 gives 131. Green has 6 bits and so divides by 63.
            const uint32_t argb = 0xFF000000u | ((v >> 11) & 31) * 255 / 31 << 16 | ((v >> 5) & 63) * 255 / 63 << 8 |
                                  (v & 31) * 255 / 31;
            const uint32_t pixel = layout.FromArgb(argb);
            std::memcpy(row + static_cast<size_t>(x) * layout.bytes, &pixel, static_cast<size_t>(layout.bytes));
        }
    }
    surface->Unlock(nullptr);
}

float CSaveLoadScreen::TitleY() const
{
    // The plate rises 80 units in save mode and 150 in load mode, so that either stone ends above
    // the lists.
    const float rise = m_SaveMode ? 80.0f : 150.0f;
    // In save mode the plate starts at 700, stands at 660 halfway through the slide and rests at
    // 620; in load mode it rests at 550. Without a slide the full rise applies at once.
    return kTabletY - rise * (m_Sliding ? TitleSlideEase(std::clamp(m_Slide, 0.0f, 1.0f)) : 1.0f);
}

bool CSaveLoadScreen::Draw3D(CD3DVisualizator* visualizator)
{
    if (m_Title != nullptr)
        m_Title->SetPosition(kTabletX, TitleY(), kTabletScale);
    // While the plate slides in, it is all that shows.
    if (m_Sliding) {
        // The text surface is hidden by its flag as well, and the flag is set again on each frame
        // drawn after the slide.
        if (m_Text != nullptr)
            m_Text->SetFlags(m_Text->GetFlags() & ~SURFACE_SHOWN);
        DrawTitlePlateAlone(m_Title, visualizator);
        return true;
    }
    if (m_Text != nullptr)
        m_Text->SetFlags(m_Text->GetFlags() | SURFACE_SHOWN);
    return CInterfaceScreen::Draw3D(visualizator);
}

void CSaveLoadScreen::DrawSurfaces()
{
    if (!m_Sliding)
        CInterfaceScreen::DrawSurfaces();
}

void CSaveLoadScreen::Tick()
{
    CInterfaceScreen::Tick();
    if (m_Sliding) {
        // The slide is complete when the interface times added up here reach 0.5. An overshoot
        // does no harm, as TitleY clamps the progress and drops it once m_Sliding is false.
        m_Slide += GetInterfaceTime() / 0.5f;
        if (m_Slide >= 1.0f) {
            m_Sliding = false;
            m_Owner->ShowScreenTutorial(false);
        }
    }
    int position = 0;
    // The scroll bar is polled rather than reporting its moves; the list is redrawn only when the
    // position has changed. The selection stays where it is, even out of view.
    if (m_ScrollBar != nullptr && m_ScrollBar->GetPos(position) && position != m_ScrollTop) {
        m_ScrollTop = std::max(position, 0);
        DrawList();
    }
}

// The accept button, Enter and a double click on a line all end here. Only overwriting an older
// save asks first; a new save and a load start at once.
void CSaveLoadScreen::Act()
{
    if (m_Selected < 0)
        return;
    if (!m_SaveMode) {
        LoadSelected();
        return;
    }
    m_Owner->PlaySound("buttons\\messbox\\ok.wav", false);
    if (m_Selected == 0)
        SaveSelected();
    else
        m_Owner->PushScreen(new CMessageBoxScreen(m_Owner, "overwrite", "overwrite_msg", kOverwriteBox,
                                                  MB_BOX_OK | MB_BOX_CANCEL),
                            true, true);
}

void CSaveLoadScreen::SaveSelected()
{
    if (m_Selected < 0)
        return;
    const std::string& workPath = CAppAPI::GetWorkPath();
    if (TooLittleSpace(workPath)) {
        m_Owner->PushScreen(new CMessageBoxScreen(m_Owner, "no_disc_space", "no_disc_space_msg", kNoSpaceBox, MB_BOX_OK),
                            true, true);
        return;
    }
    m_Owner->ShowNotice(SaveText("notify_saving").c_str());
    // Line 0 describes the running game; the folder is the selected line's.
    SSaveEntry info = m_Entries[0];
    info.folder = m_Entries[static_cast<size_t>(m_Selected)].folder;
    info.name = m_Edited ? m_EditName : (m_Selected != 0 ? m_Entries[static_cast<size_t>(m_Selected)].name : std::string());
    info.saveTime = static_cast<int32_t>(std::time(nullptr));
    g_mouseCursor.SetCursor(3);
    const bool saved = SaveWithInfo(info, m_Picture);
    // Set back before the result is looked at, so that success and failure both restore the
    // cursor.
    g_mouseCursor.SetCursor(0);
    if (!saved) {
        // The older save in the folder is left as it was; the player is told and the screen
        // closes after the box, as after the disc-space box.
        m_Owner->PushScreen(new CMessageBoxScreen(m_Owner, "save_failed", "save_failed_msg", kNoSpaceBox, MB_BOX_OK),
                            true, true);
        return;
    }
    m_Owner->CloseTopScreen(kSaveLoadDone);
}

// A broken entry is passed over silently, as it has nothing to load. The screen does not close
// itself here.
void CSaveLoadScreen::LoadSelected()
{
    if (m_Selected < 0 || m_Entries[static_cast<size_t>(m_Selected)].broken)
        return;
    m_Owner->ShowNotice(SaveText("notify_loading").c_str());
    // Sounds are stopped before the click is played; the other way round the click would be cut
    // off.
    CClientAPI::StopAllSounds(1);
    m_Owner->PlaySound("buttons\\messbox\\ok.wav", false);
    g_gameFlow.OrderLoadGame(m_Entries[static_cast<size_t>(m_Selected)].folder, 0);
}

void CSaveLoadScreen::AskDelete()
{
    if (m_Selected < 0 || (m_SaveMode && m_Selected == 0))
        return;
    m_Owner->PlaySound("buttons\\save\\delete.wav", false);
    m_Owner->PushScreen(new CMessageBoxScreen(m_Owner, "delete", "delete_msg", kDeleteBox, MB_BOX_OK | MB_BOX_CANCEL), true,
                        true);
}

void CSaveLoadScreen::DeleteSelected()
{
    if (m_Selected < 0 || (m_SaveMode && m_Selected == 0))
        return;
    DeleteSaveFolder(CAppAPI::GetWorkPath(), m_Entries[static_cast<size_t>(m_Selected)].folder);
    const int previous = m_Selected;
    Scan();
    PickLine(m_Entries.empty() ? -1 : std::min(previous, static_cast<int>(m_Entries.size()) - 1));
    DrawList();
}

// A box answers with its base and the button's bit, so OK on the delete box arrives as 0x10001.
// Cancel matches nothing and returns the player to the list, while the disc-space and failure
// boxes share a code that closes the screen.
void CSaveLoadScreen::OnChildClosed(int code)
{
    if (code == (kDeleteBox | 1))
        DeleteSelected();
    else if (code == (kOverwriteBox | 1))
        SaveSelected();
    else if (code == (kNoSpaceBox | 1))
        m_Owner->CloseTopScreen(kSaveLoadDone);
}

void CSaveLoadScreen::OnLButtonDown(uint32_t keys, int x, int y)
{
    if (m_Sliding)
        return;
    const int region = HotRegionAt(x, y);
    if (region == 0) {
        Act();
    } else if (region == 1) {
        m_Owner->PlaySound("buttons\\messbox\\cancel.wav", false);
        m_Owner->CloseTopScreen(kSaveLoadClosed);
    } else if (region == 2) {
        AskDelete();
    } else if (region >= 3) {
        // With the top line at 4, region 5 is the third visible line and gives index 6. Lines
        // below the last entry are ignored.
        const int index = m_ScrollTop + region - 3;
        if (index < static_cast<int>(m_Entries.size())) {
            m_Owner->PlaySound("buttons\\save\\select.wav", false);
            // Clicking the selected line again must not call PickLine, which would throw away the
            // name being typed.
            if (index != m_Selected) {
                PickLine(index);
                DrawList();
            }
        }
    }
    CInterfaceScreen::OnLButtonDown(keys, x, y);
}

// Makes sure the line under the mouse is selected before acting, so Act never works on another
// one.
void CSaveLoadScreen::OnLButtonDblClk(uint32_t keys, int x, int y)
{
    if (m_Sliding)
        return;
    const int region = HotRegionAt(x, y);
    const int index = m_ScrollTop + region - 3;
    if (region >= 3 && index < static_cast<int>(m_Entries.size())) {
        if (index != m_Selected) {
            PickLine(index);
            DrawList();
        }
        Act();
    }
    CInterfaceScreen::OnLButtonDblClk(keys, x, y);
}

void CSaveLoadScreen::OnKeyDown(uint32_t key, int repeat, int flags)
{
    if (m_Sliding)
        return;
    // The base class sees the key first; what it marks as handled goes no further.
    CInterfaceScreen::OnKeyDown(key, repeat, flags);
    if (m_Handled)
        return;
    m_Handled = true;
    switch (key) {
    // The keys are Windows virtual key codes: 13 is Enter, 27 Escape, 33 and 34 Page Up and Page
    // Down, 38 and 40 Up and Down.
    case 13: Act(); return;
    case 27:
        m_Owner->PlaySound("buttons\\messbox\\cancel.wav", false);
        m_Owner->CloseTopScreen(kSaveLoadClosed);
        return;
    case 33: case 34: case 38: case 40: {
        const int step = key == 33 ? -kVisibleLines : key == 34 ? kVisibleLines : key == 38 ? -1 : 1;
        m_Owner->PlaySound("buttons\\save\\select.wav", false);
        Select(m_Selected + step);
        return;
    }
    default: break;
    }
    if (!m_SaveMode || m_Selected < 0 || m_Selected >= static_cast<int>(m_Entries.size())) {
        // Handing the key back as unhandled lets others use it; load mode has no name to edit.
        m_Handled = false;
        return;
    }
    const std::string& name = m_Entries[static_cast<size_t>(m_Selected)].name;
    // The first step, which empties or takes over the name, is for ordinary lines only: the quick
    // and automatic lines are edited from the name they show, as typing does there.
    const bool firstStep = IsOrdinaryLine() && !m_Edited;
    // Backspace (8) removes the character before the caret, Delete (46) the one after it. On an
    // untouched ordinary line either one empties the whole name.
    if (key == 8 || key == 46) {
        if (firstStep)
            m_EditName.clear(), m_Caret = 0;
        m_Edited = true;
        m_Caret = std::clamp(m_Caret, 0, static_cast<int>(m_EditName.size()));
        if (key == 8 && m_Caret > 0)
            m_EditName.erase(static_cast<size_t>(--m_Caret), 1);
        else if (key == 46 && m_Caret < static_cast<int>(m_EditName.size()))
            m_EditName.erase(static_cast<size_t>(m_Caret), 1);
    } else if (key == 35 || key == 36 || key == 37 || key == 39) {
        if (firstStep)
            m_EditName = name, m_Caret = static_cast<int>(m_EditName.size());
        m_Edited = true;
        if (key == 35)
            m_Caret = static_cast<int>(m_EditName.size());
        else if (key == 36)
            m_Caret = 0;
        else
            m_Caret += key == 37 ? -1 : 1;
    } else {
        m_Handled = false;
        return;
    }
    DrawList();
}

void CSaveLoadScreen::OnChar(uint32_t key, int repeat, int flags)
{
    CInterfaceScreen::OnChar(key, repeat, flags);
    // Backspace, Tab, Enter and Escape also arrive as characters and must not be typed into the
    // name. Only codes 32 to 255 fit the one-byte characters stored.
    if (m_Sliding || key == 8 || key == 9 || key == 13 || key == 27 || !m_SaveMode || m_Selected < 0 || key > 0xFF ||
        key < 32)
        return;
    // Typing on an untouched ordinary line replaces its name instead of adding to it.
    if (IsOrdinaryLine() && !m_Edited)
        m_EditName.clear(), m_Edited = true, m_Caret = 0;
    if (!m_Owner->IsCtrl() && m_EditName.size() < kNameLength) {
        // The character is tried on a copy, so one that makes the name too wide leaves it
        // unchanged. The length test comes before the insertion, so a name can reach 60
        // characters.
        std::string next = m_EditName;
        next.insert(static_cast<size_t>(std::clamp(m_Caret, 0, static_cast<int>(next.size()))), 1, static_cast<char>(key));
        if (TextWidth(next) < kNameWidth) {
            m_EditName = next;
            m_Edited = true;
            ++m_Caret;
        }
    }
    DrawList();
}

bool SaveGameWithInfo(const std::string& folder, bool renderFirst)
{
    if (g_gameFlow.IsNetworkGame() || TooLittleSpace(CAppAPI::GetWorkPath()))
        return false;
    CInterface3D& root = g_interface;
    // A fresh frame is drawn on request, so that the capture below shows the game's current state.
    if (renderFirst && root.GetHost() != nullptr)
        root.GetHost()->RenderFrame(true);
    std::vector<uint8_t> picture;
    {
        // The picture is taken before the notice is put up, which keeps the notice out of it.
        // PictureBytes copies the pixels, so the capture surface can go at the end of this block.
        CInterfaceSurface capture(&root, RECT{0, 0, 800, 600}, SURFACE_SHOWN);
        capture.CaptureScreen();
        std::unique_ptr<uint16_t[]> pixels = capture.ReadPixels16(kSaveShotWidth, kSaveShotHeight);
        picture = PictureBytes(pixels.get());
    }
    g_mouseCursor.SetCursor(3);
    // The game is saved with the pause it is in now.
    root.SetSavedPause(CAppAPI::IsServerPaused());
    root.ShowNotice(SaveText("notify_saving").c_str());
    SSaveEntry info = DescribeRunningGame(folder);
    info.saveTime = static_cast<int32_t>(std::time(nullptr));
    const bool saved = SaveWithInfo(info, picture);
    g_mouseCursor.SetCursor(0);
    return saved;
}

// Follows the order of LoadSelected, without the click sound and without looking whether the
// folder is broken.
void LoadGameWithNotice(const std::string& folder)
{
    if (g_gameFlow.IsNetworkGame())
        return;
    g_interface.ShowNotice(SaveText("notify_loading").c_str());
    CClientAPI::StopAllSounds(1);
    g_gameFlow.OrderLoadGame(folder, 0);
}

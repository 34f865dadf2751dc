/*
 * Shows a paged help panel whose content is a text entry, read again for each page. Create
 * collects the page headings, clamps the starting page and calls BuildPage, which throws away the
 * surfaces, hot regions and figures and lays out the current page from scratch. Clicks and keys
 * change m_Page and call BuildPage again, or go through Close, which hands the page back to the
 * owner. Tick recolours the highlight frames that BuildPage left in m_Highlights, so that list
 * must match the live figures.
 */
#include "ui/game/TutorialScreen.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "client/WorldClient.h"
#include "core/resources/TextManager.h"
#include "models/interface/I3DFigure.h"
#include "platform/D3DDevice.h"
#include "render/DXDirect3DDevice.h"
#include "ui/framework/HotRegion.h"
#include "ui/framework/Interface3D.h"
#include "ui/framework/InterfaceSurface.h"

namespace {
constexpr int kTutorialKeyAction = 59;
// The page's pictures go into 64 x 64 cells of a texture of their own, four to a column.
constexpr int kTutorialPictureCell = 64;
// The picture texture is 256 x 256, so 64-texel cells give 4 x 4 = 16. A block past the sixteenth
// picture is laid out as plain text.
constexpr int kTutorialMaxPictures = 16;
// A highlight frame starts half seen through in red; its pulse then changes colour and alpha.
constexpr uint32_t kTutorialHighlightColour = 0x82FF0000u;

int ToInt(const std::string& text) { return static_cast<int>(std::strtol(text.c_str(), nullptr, 10)); }

// True when the text starts with an integer; trailing characters are accepted, so "12px" counts
// and ToInt reads it as 12.
bool IsNumber(const std::string& text)
{
    char* end = nullptr;
    std::strtol(text.c_str(), &end, 10);
    return !text.empty() && end != text.c_str();
}

CStringArray Words(const std::string& line)
{
    CStringArray words;
    std::string word;
    // The added space ends the last word, so no separate flush is needed after the loop. Runs of
    // blanks give no empty words.
    for (char c : line + " ") {
        if (c == ' ' || c == '\t' || c == '\r') {
            if (!word.empty())
                words.push_back(word);
            word.clear();
        } else {
            word += c;
        }
    }
    return words;
}
} // namespace

// The page is stored as given; it is Create that brings it into range once the number of pages is
// known.
CTutorialScreen::CTutorialScreen(CInterface3D* owner, bool script, const std::string& name, int page, CTextManager* texts)
    : CInterfaceScreen(owner), m_Script(script), m_Name(name), m_Page(page), m_Texts(texts)
{
}

CInterfaceScreen* MakeTutorialScreen(CInterface3D* owner, bool script, const std::string& name, int page)
{
    return new CTutorialScreen(owner, script, name, page, g_worldClient.GetTextManager());
}

// Copies the whole entry out and closes it before returning, because TutorText opens other entries
// in the same manager while the lines are being worked through. False means there is no manager or
// no such entry.
bool CTutorialScreen::ReadEntry(std::vector<std::string>& lines)
{
    lines.clear();
    if (m_Texts == nullptr)
        return false;
    m_Texts->CloseEntry();
    if (m_Texts->OpenEntry("tutorial " + m_Name) == 0)
        return false;
    std::string line;
    while (m_Texts->ReadLine(line, true) != 0)
        lines.push_back(line);
    m_Texts->CloseEntry();
    return true;
}

// Only the first line of the "tutor" entry is used. A missing entry gives the key itself for
// titles and headings, which keeps the gap visible, and nothing for body text.
std::string CTutorialScreen::TutorText(const std::string& key, bool keyWhenMissing)
{
    std::string text;
    if (m_Texts != nullptr && m_Texts->OpenEntry("tutor " + key) != 0) {
        m_Texts->ReadLine(text, false);
        m_Texts->CloseEntry();
        return text;
    }
    return keyWhenMissing ? key : std::string();
}

void CTutorialScreen::Create()
{
    LoadTexture("saveload", 3, nullptr);
    m_PictureTexture = CreateTexture(256, 256, 32);
    std::vector<std::string> lines;
    const bool found = ReadEntry(lines);
    m_Headings.clear();
    for (size_t i = 1; i < lines.size(); ++i)
        if (Words(lines[i]).size() > 0 && Words(lines[i])[0] == "#screen" && i + 1 < lines.size())
            m_Headings.push_back(TutorText(Words(lines[i + 1]).empty() ? "" : Words(lines[i + 1])[0], true));
    if (!found || m_Headings.empty()) {
        m_Owner->CloseTopScreen(0);
        return;
    }
    m_Title = TutorText(Words(lines[0]).empty() ? "" : Words(lines[0])[0], true);
    // The remembered page may lie beyond the present script: page 7 of a three-page entry becomes
    // 2. BuildPage indexes m_Headings with m_Page, so this has to come before it.
    m_Page = std::clamp(m_Page, 0, static_cast<int>(m_Headings.size()) - 1);
    if (CDXDirect3DDevice* device = m_Owner->GetDevice(); device != nullptr && device->m_Device != nullptr)
        device->m_Device->SetRenderState(D3DRENDERSTATE_ALPHAREF, 1);
    BuildPage();
}

// The highlight and picture lists are plain pointers to the screen's figures, so they are emptied
// along with them.
void CTutorialScreen::Destroy()
{
    m_Highlights.clear();
    m_Pictures.clear();
    ClearSurfaces();
    ClearHotRegions();
    ClearFigures();
}

// Rebuilds everything for m_Page. The order matters: the panel's left, top and right come first,
// then the text, which may decide the bottom edge, and only then the background, border, buttons
// and foot that hang on that edge.
void CTutorialScreen::BuildPage()
{
    m_Highlights.clear();
    m_Pictures.clear();
    m_HighlightCount = 0;
    m_BlockTops.clear();
    ClearSurfaces();
    ClearHotRegions();
    ClearFigures();
    std::vector<std::string> lines;
    if (!ReadEntry(lines)) {
        m_Owner->CloseTopScreen(0);
        return;
    }
    size_t at = 0;
    int seen = -1;
    // Counts "#screen" lines from zero until the one for m_Page; "at" stays on that line.
    for (; at < lines.size(); ++at) {
        const CStringArray w = Words(lines[at]);
        if (!w.empty() && w[0] == "#screen" && ++seen == m_Page)
            break;
    }
    if (at >= lines.size()) {
        m_Owner->CloseTopScreen(0);
        return;
    }
    at += 2; // the "#screen" line and its heading
    const int count = static_cast<int>(m_Headings.size());
    const bool last = m_Page == count - 1;

    // The panel: a "#position" line anywhere further on places it.
    int left = 200, top = 50, right = 600, bottom = 560;
    bool explicitSize = false;
    // The search does not stop at the next "#screen", so a page without its own "#position" takes
    // the first one found on a later page.
    for (size_t i = at; i < lines.size(); ++i) {
        const CStringArray w = Words(lines[i]);
        if (w.size() >= 4 && w[0] == "#position" && IsNumber(w[1]) && IsNumber(w[2]) && IsNumber(w[3])) {
            left = ToInt(w[1]);
            top = ToInt(w[2]);
            right = ToInt(w[3]);
            int rows = 1;
            if (w.size() >= 5 && IsNumber(w[4])) {
                rows = ToInt(w[4]);
                explicitSize = true;
            }
            // The panel is at least 300 wide. Its height is 16 per text row plus 55 for the header
            // and 55 for the foot: top 50 with 10 rows gives a bottom of 320. From 31 rows on, the
            // height is held at 600.
            right = std::max(right, left + 300);
            bottom = std::min(top + rows * 16 + 110, top + 600);
            break;
        }
    }
    const int m = right - left;

    // In order: background, border, previous, close and next button. They are created here but get
    // their quads only after the text has settled the bottom edge.
    CI3DFigure* figures[5] = {};
    for (auto& figure : figures)
        figure = AddEmptyFigure();
    if (figures[0] != nullptr) {
        const uint32_t colour = m_Script ? 0xFF282313u : 0xFF211B11u;
        figures[0]->m_Texture = nullptr;
        figures[0]->SetFlatColour(colour);
    }
    if (figures[2] != nullptr) {
        figures[2]->m_Visible = m_Page > 0 ? 1 : 0;
        for (float& c : figures[2]->m_Colour)
            c *= 0.6f;
    }
    // The close button is dimmed while further pages follow and keeps its full colour on the last
    // one, where it is the way on.
    if (figures[3] != nullptr && !last)
        for (float& c : figures[3]->m_Colour)
            c *= 0.6f;
    if (figures[4] != nullptr)
        figures[4]->m_Visible = last ? 0 : 1;

    CInterfaceSurface* header = AddSurface(new CInterfaceSurface(m_Owner, RECT{left, top, right, top + 55}, SURFACE_COLORKEY));
    header->Clear();
    header->DrawText(m_Headings[static_cast<size_t>(m_Page)].c_str(), RECT{0, 8, m, 30}, 2, kHeadingColour, DT_CENTER, true);
    char counter[512];
    std::snprintf(counter, sizeof counter, "%s (%d/%d)", m_Title.c_str(), m_Page + 1, count);
    header->DrawText(counter, RECT{0, 30, m, 50}, 1, kHeadingColour, DT_CENTER, true);

    struct Block {
        std::string key, picture;
    };
    std::vector<Block> blocks;
    for (size_t i = at; i < lines.size(); ++i) {
        const CStringArray w = Words(lines[i]);
        if (w.empty())
            continue;
        if (w[0] == "#screen")
            break;
        // The four words are the frame's left, top, right and bottom in screen layout units, not
        // relative to the panel.
        if (w[0] == "#rectangle" && w.size() >= 5) {
            if (CI3DFigure* frame = AddEmptyFigure()) {
                frame->BuildBorderedQuad(3.0f, 100.0f, static_cast<float>(ToInt(w[1])), static_cast<float>(ToInt(w[2])),
                                         static_cast<float>(ToInt(w[3])), static_cast<float>(ToInt(w[4])), 5.0f, 0, 0, 256, 256);
                frame->m_Texture = nullptr;
                frame->SetFlatColour(kTutorialHighlightColour);
                m_Highlights.push_back(frame);
            }
            // Counts the script's rectangles, including one whose figure could not be made, so it
            // can exceed the size of m_Highlights.
            ++m_HighlightCount;
        } else if (w[0] == "#text" && i + 1 < lines.size()) {
            // The line after "#text" holds the key of the body text and is used up here; the
            // optional second word of "#text" names the picture.
            const CStringArray next = Words(lines[i + 1]);
            blocks.push_back({next.empty() ? "" : next[0], w.size() >= 2 ? w[1] : ""});
            ++i;
        }
    }

    // Without an explicit size the text is laid out once to find the panel's height.
    const int passes = explicitSize ? 1 : 2;
    for (int pass = 0; pass < passes; ++pass) {
        // The lower limit on the bottom edge keeps the surface at least one unit high when the
        // script asks for very few rows.
        CInterfaceSurface* text =
            AddSurface(new CInterfaceSurface(m_Owner, RECT{left, top + 55, right, std::max(bottom - 55, top + 56)}, SURFACE_COLORKEY));
        text->Clear();
        int y = 0;
        int pictures = 0;
        m_BlockTops.clear();
        for (const Block& block : blocks) {
            m_BlockTops.push_back(y);
            int x = 15;
            const bool picture = !block.picture.empty() && pictures < kTutorialMaxPictures;
            if (picture) {
                // The picture stands left of its text; the layout of both passes is the same, so
                // the first places it.
                if (pass == 0)
                    AddPicture(block.picture, pictures, left + 47, top + y + 95);
                ++pictures;
                x = 90;
            }
            const std::string body = TutorText(block.key, false);
            const int rows = text->DrawWrappedText(body.c_str(), RECT{x, y, m - 30, y + 16}, 100, 1, kBodyColour,
                                                   DT_WORDBREAK, true);
            // A block with a picture is never lower than 80, so the next one cannot run into it: 3
            // rows take 80 instead of 48, while 6 rows take 96.
            y += picture ? std::max(rows * 16, 80) : rows * 16;
        }
        // The first pass only measured. Its surface, the last one added, is dropped, and the
        // second pass draws into one of the right height.
        if (pass + 1 < passes) {
            RemoveSurface(static_cast<int>(m_Surfaces.size()) - 1);
            bottom = top + y + 110;
        }
    }
    m_Panel = {left, top, right, bottom};

    if (figures[0] != nullptr)
        figures[0]->BuildQuad(3.0f, 100.0f, static_cast<float>(left), static_cast<float>(top), static_cast<float>(right),
                              static_cast<float>(bottom), 0, 0, 256, 256);
    if (figures[1] != nullptr)
        figures[1]->BuildBorderedQuad(3.0f, 100.0f, static_cast<float>(left - 5), static_cast<float>(top - 5),
                                      static_cast<float>(right + 5), static_cast<float>(bottom + 5), 5.0f, 2,
                                      m_Script ? 238 : 245, 180, m_Script ? 233 : 240);
    // Three buttons of 50 share the width with six equal margins. A width of 400 gives e = 41 and
    // buttons starting 41, 173 and 305 from the left edge.
    const int e = (m - 150) / 6;
    const int tips[3] = {30101, 30100, 30102};
    const int texels[3][4] = {{2, 51, 52, 71}, {2, 93, 52, 113}, {2, 72, 52, 92}};
    for (int i = 0; i < 3; ++i) {
        const int bx = left + e + i * (50 + 2 * e);
        // All three regions are added on every page, even where the button is hidden, because
        // OnLButtonDown tells them apart by index: 0 previous, 1 close, 2 next. Only the tooltip
        // is left out for a button that leads nowhere.
        CHotRegion* region = AddHotRegion();
        region->SetRect(bx, bottom - 30, bx + 50, bottom - 10);
        if (i == 1 || (i == 0 && m_Page > 0) || (i == 2 && !last))
            region->SetTipTooltip(tips[i], 1, 0);
        if (CI3DFigure* figure = figures[2 + i])
            figure->BuildQuad(3.0f, 100.0f, static_cast<float>(bx), static_cast<float>(bottom - 30), static_cast<float>(bx + 50),
                              static_cast<float>(bottom - 10), texels[i][0], texels[i][1], texels[i][2], texels[i][3]);
    }

    CInterfaceSurface* foot = AddSurface(new CInterfaceSurface(m_Owner, RECT{left, bottom - 55, right, bottom}, SURFACE_COLORKEY));
    foot->Clear();
    if (m_Page > 0)
        foot->DrawText(m_Headings[static_cast<size_t>(m_Page - 1)].c_str(), RECT{0, 5, m / 3, 25}, 0, kHeadingColour,
                       DT_CENTER, true);
    // The middle third of the foot names the key bound to the tutorial action; without a bound key
    // nothing is drawn there.
    const std::string key = m_Owner->GetHost() != nullptr ? m_Owner->GetHost()->FindActionKeyName(kTutorialKeyAction) : "";
    if (!key.empty()) {
        std::string hint = "show_tutorial_key";
        if (CTextManager* texts = m_Texts)
            texts->GetText(hint, hint);
        foot->DrawText((hint + " " + key).c_str(), RECT{m / 3, 5, 2 * m / 3, 25}, 0, kHeadingColour, DT_CENTER, true);
    }
    if (!last)
        foot->DrawText(m_Headings[static_cast<size_t>(m_Page + 1)].c_str(), RECT{2 * m / 3, 5, m, 25}, 0, kHeadingColour,
                       DT_CENTER, true);
}

void CTutorialScreen::AddPicture(const std::string& picture, int index, int x, int y)
{
    // Cells fill downwards, column by column: index 5 is column 1, row 1. The texture outlives
    // page changes, so each page loads its pictures over the same cells.
    const int column = index / 4, row = index % 4;
    CTexture* texture = m_PictureTexture;
    if (texture != nullptr)
        LoadMmpToTexture(texture, "tutorial_" + picture, kTutorialPictureCell, kTutorialPictureCell, kTutorialPictureCell, kTutorialPictureCell,
                         column * kTutorialPictureCell, row * kTutorialPictureCell);
    CI3DFigure* figure = AddEmptyFigure();
    if (figure == nullptr)
        return;
    const float half = kTutorialPictureCell / 2.0f;
    figure->BuildQuad(3.0f, 100.0f, static_cast<float>(x) - half, static_cast<float>(y) - half, static_cast<float>(x) + half,
                      static_cast<float>(y) + half, 0, 0, kTutorialPictureCell, kTutorialPictureCell);
    // The quad's texels address the first cell in the texture's last rows; the offset moves them
    // onto this picture's cell.
    figure->m_Texture = texture;
    figure->m_TexOffsetU = static_cast<float>(column * kTutorialPictureCell) / 256.0f;
    // The extra cell makes the offset wrap round: for row 1 the quad's start at 192 plus 128 is
    // 320, which is 64 again in a 256 texture, the top of that row.
    figure->m_TexOffsetV = static_cast<float>(row * kTutorialPictureCell + kTutorialPictureCell) / 256.0f;
    m_Pictures.push_back(figure);
}

void CTutorialScreen::Tick()
{
    CInterfaceScreen::Tick();
    // The pulse time runs on across page changes. A full cycle takes 2 pi / 5, about 1.26 units of
    // interface time.
    m_PulseTime += GetInterfaceTime();
    // From see-through grey to opaque red and back.
    const float a = (std::cos(5.0f * m_PulseTime) + 1.0f) / 2.0f;
    // Clamping keeps a channel inside its eight bits so it cannot spill into its neighbour.
    // Halfway, with a = 0.5, the channels are 127, 167, 40 and 40, giving 0x7FA72828.
    auto channel = [](float value) { return static_cast<uint32_t>(std::clamp(static_cast<int>(value), 0, 255)); };
    const uint32_t colour = channel(a * 255.0f) << 24 | channel(80.0f * (1.0f - a) + 255.0f * a) << 16 |
                            channel(80.0f * (1.0f - a)) << 8 | channel(80.0f * (1.0f - a));
    for (CI3DFigure* frame : m_Highlights)
        frame->SetFlatColour(colour);
}

bool CTutorialScreen::Draw3D(CD3DVisualizator* visualizator)
{
    CDXDirect3DDevice* device = m_Owner->GetDevice();
    uint32_t alphaRef = 0;
    const bool haveDevice = device != nullptr && device->m_Device != nullptr;
    if (haveDevice) {
        // The alpha reference belongs to the device, not to this screen, so the old value is read
        // first and put back after drawing.
        device->m_Device->GetRenderState(D3DRENDERSTATE_ALPHAREF, &alphaRef);
        device->m_Device->SetRenderState(D3DRENDERSTATE_ALPHAREF, 1);
    }
    CInterfaceScreen::Draw3D(visualizator);
    if (haveDevice)
        device->m_Device->SetRenderState(D3DRENDERSTATE_ALPHAREF, alphaRef);
    return true;
}

// Both the buttons and the keys end here. The page is handed to the owner before the screen is
// closed, so that the next opening can start from it.
void CTutorialScreen::Close()
{
    m_Owner->PlaySound("buttons\\tutorial\\ok.wav", false);
    if (m_Script)
        m_Owner->SetScriptTutorialPosition(m_Page);
    else
        m_Owner->SetTutorialState(m_Name, m_Page);
    m_Owner->CloseTopScreen(0);
}

void CTutorialScreen::OnLButtonDown(uint32_t keys, int x, int y)
{
    CInterfaceScreen::OnLButtonDown(keys, x, y);
    const int region = HotRegionAt(x, y);
    const int count = GetPageCount();
    // The region exists even where its button is hidden, so the page limits are tested again here.
    // The else chain allows one action per click, since BuildPage replaces the regions.
    if (region == 0 && m_Page > 0) {
        m_Owner->PlaySound("buttons\\tutorial\\next.wav", false);
        --m_Page;
        BuildPage();
    } else if (region == 2 && m_Page < count - 1) {
        m_Owner->PlaySound("buttons\\tutorial\\next.wav", false);
        ++m_Page;
        BuildPage();
    } else if (region == 1) {
        Close();
    }
}

void CTutorialScreen::OnKeyDown(uint32_t key, int repeat, int flags)
{
    CInterfaceScreen::OnKeyDown(key, repeat, flags);
    // Enter walks forward through the pages and closes on the last one. It is tested first, so it
    // does this even if it is also bound to the tutorial action.
    if (key == 13) {
        if (m_Page < GetPageCount() - 1) {
            m_Owner->PlaySound("buttons\\tutorial\\next.wav", false);
            ++m_Page;
            BuildPage();
        } else {
            Close();
        }
        // Set only for keys used here; other keys leave the mark as the base class left it.
        m_Handled = true;
    } else if (key == 27 ||
               (m_Owner->GetHost() != nullptr && m_Owner->GetHost()->GetKeyAction(flags & 0x1FF) == kTutorialKeyAction)) {
        Close();
        m_Handled = true;
    }
}

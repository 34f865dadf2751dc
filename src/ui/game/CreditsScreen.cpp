/*
 * Plays the credits as a small state machine driven by the frame call. Create plays the lead-in
 * movies, reads the page list from the archive, builds a hidden text window and title and opens
 * the background video. Draw3D then moves from page to page whenever the current one has stood
 * long enough or stopped scrolling. When the pages and the video are both over, the closing movies
 * play and Leave is called; a click or one of three keys calls Leave at once. m_Left makes leaving
 * happen once, and Destroy puts back the clear colour and the mouse cursor.
 */
#include "ui/game/CreditsScreen.h"

#include <cstdlib>
#include <strings.h>

#include "api/AppAPI.h"
#include "api/ClientAPI.h"
#include "client/WorldClient.h"
#include "core/resources/IniFile.h"
#include "game/server/GameFlow.h"
#include "platform/FileSystem.h"
#include "render/Visualizator.h"
#include "runtime/Settings.h"
#include "sound/Movie.h"
#include "sound/MusicSystem.h"
#include "ui/framework/Interface3D.h"
#include "ui/framework/InterfaceSurface.h"
#include "ui/framework/MouseCursor.h"
#include "ui/framework/RichEditWindow.h"

namespace {

float CreditsClock() { return CClientAPI::GetTime(); }

// The movies listed under "movies" of a section of "config\movie.ini", one after the other.
void PlayCreditsMovies(const std::string& section, bool clearBefore)
{
    CIniFile ini;
    ini.SetFileName(CAppAPI::GetWorkPath() + "config\\movie.ini");
    CStringArray movies;
    ini.GetList(section, "movies", ',', movies);
    // The screen is cleared only when there is a movie to follow, so a section without movies
    // leaves the picture as it was.
    if (clearBefore && !movies.empty())
        ClearMovieScreen();
    for (const std::string& name : movies)
        PlayMovie(CAppAPI::GetCDPath() + "Movies\\" + name, 0, 1, 0, 0, false, false);
}

// The result has at least one element, even for an empty text, and the parser relies on that when
// it reads the first field. Two separators in a row give an empty part between them: "a  b" cut at
// blanks yields "a", "" and "b".
std::vector<std::string> SplitAt(const std::string& text, char separator)
{
    std::vector<std::string> parts;
    size_t start = 0;
    for (size_t at; (at = text.find(separator, start)) != std::string::npos; start = at + 1)
        parts.push_back(text.substr(start, at - start));
    // The rest after the last separator is a part too; it is empty when the text ends in one.
    parts.push_back(text.substr(start));
    return parts;
}

} // namespace

// The line "#scroll 2 cast.rtf Cast" gives a scrolling page with number 2, text "cast.rtf" and
// title "Cast". Missing fields keep the defaults of CCreditsPage, and fields past the fourth are
// ignored. A null pointer or a size of zero gives no pages.
std::vector<CCreditsPage> ParseCreditsScript(const char* bytes, size_t size)
{
    std::string text;
    if (bytes != nullptr)
        for (size_t i = 0; i < size; ++i)
            if (bytes[i] != '\r')
                text += bytes[i];
    std::vector<CCreditsPage> pages;
    // This return must come before back(), which is undefined on an empty string, and it also
    // keeps an empty script from becoming one blank page.
    if (text.empty())
        return pages;
    // A final line break adds no empty line.
    if (text.back() == '\n')
        text.pop_back();
    for (const std::string& line : SplitAt(text, '\n')) {
        const std::vector<std::string> fields = SplitAt(line, ' ');
        CCreditsPage page;
        page.scrolling = strcasecmp(fields[0].c_str(), "#scroll") == 0;
        // strtof gives 0 for a field that does not begin with a number, so such a page has no
        // standing time or speed.
        if (fields.size() > 1)
            page.number = std::strtof(fields[1].c_str(), nullptr);
        if (fields.size() > 2)
            page.text = fields[2];
        if (fields.size() > 3)
            page.title = fields[3];
        pages.push_back(std::move(page));
    }
    return pages;
}

// A null name becomes an empty one, because a std::string must not be built from a null pointer.
CCreditsScreen::CCreditsScreen(CInterface3D* owner, bool fromMenu, const char* name)
    : CInterfaceScreen(owner), m_FromMenu(fromMenu), m_Name(name != nullptr ? name : "")
{
}

// Defined here and not in the header, since the unique_ptr needs the full CBinkVideo type to
// delete it and the header only declares that class.
CCreditsScreen::~CCreditsScreen() = default;

void CCreditsScreen::Create()
{
    // At the end of the game the sounds and music of the world are stopped here. From the main
    // menu they are left alone, as the menu has already stopped what it wants silent.
    if (!m_FromMenu) {
        CClientAPI::StopAllSounds(1);
        if (CMusicSystem* music = g_worldClient.GetMusicSystem())
            music->Stop();
    }
    g_mouseCursor.Show(false);
    // The section name is the screen's name with a suffix: "Titles" looks up "Titlesfin" here and
    // "Titlesfout" at the end.
    PlayCreditsMovies(m_Name + "fin", true);
    // Our text drawing has no font smoothing to switch off.

    // The archive is opened only when it is there: a missing one means no pages, not a fatal error.
    const std::string archive = g_settings.resourcesPath + "outro.res";
    if (platform::FileExists(archive) && m_Archive.OpenResource(archive.c_str(), false) == 1) {
        uint32_t size = 0;
        if (uint8_t* script = m_Archive.GetResource("credits.scr", &size)) {
            // The pages are copied into strings, so the script can be closed right after. The
            // archive itself stays open, because Draw3D loads the text of each page from it.
            m_Pages = ParseCreditsScript(reinterpret_cast<const char*>(script), size);
            m_Archive.CloseFile(script);
        }
    }
    m_Current = 0;

    m_Text = new CRichEditWindow(m_Owner, RECT{10, 150, 790, 450}, CreditsClock);
    AddSurface(m_Text);
    // Text and title stay hidden until Draw3D has filled them for a page.
    m_Text->Show(false, false);
    m_Title = AddSurface(new CInterfaceSurface(m_Owner, RECT{10, 110, 790, 140}, SURFACE_COLORKEY | SURFACE_SHOWN));
    m_Title->Show(false, false);

    if (m_FromMenu)
        CAppAPI::SetServerPaused(false);
    if (CD3DVisualizator* renderer = GetVisualizator()) {
        // The old clear colour is kept for Destroy; behind the credits the background is opaque
        // black.
        m_SavedClearColour = renderer->clearColor;
        renderer->clearColor = 0xFF000000;
    }
    m_Video = std::make_unique<CBinkVideo>();
    // A video that cannot be opened counts as over.
    m_VideoOpen = m_Video->Open(CAppAPI::GetCDPath() + "Movies\\" + m_Name + ".bik", false);
    m_Done = false;
}

void CCreditsScreen::Destroy()
{
    m_Pages.clear();
    if (CD3DVisualizator* renderer = GetVisualizator())
        renderer->clearColor = m_SavedClearColour;
    m_Owner->screenReady = true;
    g_mouseCursor.Show(true);
}

// Whatever the child's code, the background video is closed. The pointer is null until Create has
// run.
void CCreditsScreen::OnChildClosed(int)
{
    if (m_Video != nullptr)
        m_Video->Close();
}

bool CCreditsScreen::Draw3D(CD3DVisualizator* visualizator)
{
    // After leaving, only the base class draws, so no further page starts and the closing movies
    // cannot play a second time.
    if (m_Left)
        return CInterfaceScreen::Draw3D(visualizator);
    const float now = CClientAPI::GetTime();
    // A page is over when its standing time has passed and the text is not scrolling. m_EndTime
    // starts at zero, so the first page comes up without a wait.
    if (now > m_EndTime && m_Text != nullptr && !m_Text->IsScrolling()) {
        // Zero lets a scrolling page depend on IsScrolling alone; only a standing page sets a new
        // end time below.
        m_EndTime = 0.0f;
        m_Text->Show(false, false);
        m_Title->Show(false, false);
        // With no pages at all this is reached on the first pass, and the screen then lasts as
        // long as its video.
        if (m_Current >= m_Pages.size()) {
            m_Done = true;
        } else {
            const CCreditsPage& page = m_Pages[m_Current];
            // A missing entry shows an empty window for the page's time.
            if (!m_Archive.IsOpen() || !m_Text->LoadFromArchive(m_Archive, page.text.c_str()))
                m_Text->StreamIn("", 0);
            m_Text->StartScroll(0.0f, false);
            if (page.scrolling) {
                m_Text->StartScroll(page.number, true);
                m_Title->Clear();
                m_Title->DrawText(page.title.c_str(), RECT{0, 0, 780, 30}, 2, 0xFEFEFE, DT_CENTER, true);
                m_Title->Show(true, false);
            } else {
                // A standing page with number 500 that starts at clock 1200 stays until the clock
                // passes 1700. Its title is not drawn.
                m_EndTime = now + page.number;
            }
            // Shown last, once the new text is loaded and its scrolling set, so the old page does
            // not flash up.
            m_Text->Show(true, false);
            ++m_Current;
        }
    }
    // Once the video has ended or failed to open, the short circuit keeps Frame from being called
    // again.
    m_VideoOpen = m_VideoOpen && m_Video->Frame(false);
    // Both must be over: a long video plays on after the last page, and the pages run on after a
    // short video.
    if (m_VideoOpen || !m_Done)
        return CInterfaceScreen::Draw3D(visualizator);
    m_Video->Close();
    PlayCreditsMovies(m_Name + "fout", false);
    m_Owner->screenReady = false;
    Leave();
    return CInterfaceScreen::Draw3D(visualizator);
}

// A click at any point leaves at once, without the closing movies.
void CCreditsScreen::OnLButtonDown(uint32_t keys, int x, int y)
{
    CInterfaceScreen::OnLButtonDown(keys, x, y);
    Leave();
}

void CCreditsScreen::OnKeyDown(uint32_t key, int repeat, int flags)
{
    CInterfaceScreen::OnKeyDown(key, repeat, flags);
    // These are the virtual-key codes of Enter, Escape and Space.
    if (key == 13 || key == 27 || key == 32) {
        Leave();
        m_Handled = true;
    }
}

void CCreditsScreen::Leave()
{
    // Once: a click in the frame that ends the pages must not close twice.
    if (m_Left)
        return;
    m_Left = true;
    // The way out depends on where the credits were opened: the menu is still below and only needs
    // this screen closed, while the finished game has to be taken to the main menu. The cast is
    // there because the code does not fit a positive int.
    if (m_FromMenu)
        m_Owner->CloseTopScreen(static_cast<int>(0xCCCCCCCCu));
    else
        g_gameFlow.ExitToMainMenu();
}

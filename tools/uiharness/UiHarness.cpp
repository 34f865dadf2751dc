/*
 * Drives the game's interface with no window or player: text commands become calls on the global
 * interface root, which draws into a software render target that is then read back as pixels.
 * Start has to succeed before Run accepts a command, since it makes the display, the fonts and the
 * substitute clock that the commands rely on. RunScript feeds lines to Run, which changes the
 * root, moves the clock or renders and saves a picture. The pixel readers work on whatever the
 * last drawing left in the render target. Stop undoes Start and must run before the harness goes
 * away.
 */
#include "uiharness/UiHarness.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <sstream>

#include "core/base/ReportError.h"
#include "platform/DDraw.h"
#include "platform/MessageBox.h"
#include "platform/Time.h"
#include "render/DXDirect3DDevice.h"
#include "render/DXDirectDrawSurface.h"
#include "runtime/KeyBindings.h"
#include "runtime/Settings.h"
#include "client/WorldClient.h"
#include "platform/FileSystem.h"
#include "ui/framework/MessageBoxScreen.h"
#include "ui/framework/MessageWindow.h"
#include "ui/framework/MouseCursor.h"
#include "ui/framework/ScreenFade.h"
#include "models/manager/MenuRects.h"
#include "ui/camp/MultiplayerScreen.h"
#include "ui/game/EscMenuScreen.h"
#include "ui/game/MainMenuScreen.h"
#include "ui/game/OptionsScreen.h"
#include "ui/game/SaveLoadScreen.h"
#include "ui/camp/ExchangeScreen.h"
#include "ui/camp/PersonageScreen.h"
#include "ui/camp/CampScreen.h"
#include "game/players/Party.h"
#include "game/players/Player.h"
#include "world/items/Item.h"
#include "game/players/PartyStore.h"
#include "world/items/ItemManager.h"
#include "world/items/ItemDatabase.h"
#include "world/items/SpellDatabase.h"
#include "world/rules/PerksDatabase.h"
#include "world/rules/UnitsDatabase.h"
#include "ui/game/conversation/ConversationScreen.h"
#include "writers/LittleEndian.h"

namespace {

// Bitwise CRC-32 in the reflected form, with the usual all-ones start and final inversion, so
// values match those of common tools. Empty input gives 0, because the start value is simply
// inverted back.
uint32_t Crc32(const uint8_t* data, size_t size)
{
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        // Subtracting the low bit from 0 gives an all-ones mask when it is set and 0 when it is
        // clear, so the polynomial is mixed in only for a set bit.
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

} // namespace

// The visualizator and g_interface are both global, so two harnesses in one process would share
// one display and one root.
CUiHarness::CUiHarness() : m_Visualizator(*GetVisualizator()) {}

// Stop returns at once when it has already run, so a caller may stop early and still let the
// object be destroyed.
CUiHarness::~CUiHarness() { Stop(); }

// Hooks come first, then the display, then the interface, which is created on the display's
// device. m_Started is set only at the very end, so after a failure Run keeps refusing commands.
bool CUiHarness::Start(int width, int height, const std::string& workFolder, std::string& error, int bits)
{
    // Both limits are inclusive: 64 x 48 passes and 63 x 48 does not.
    if (width < 64 || height < 48 || width > 4096 || height > 4096) {
        error = "the size must lie between 64 x 48 and 4096 x 4096";
        return false;
    }
    // Time stands still until a "time" command moves m_Now, so a script sees the same clock on
    // each run. The lambda keeps a pointer to this harness, which is why Stop has to remove it.
    platform::SetTimeSource([this] { return m_Now; });
    // A message box is answered with OK at once, since nobody is there to press a button and the
    // script would wait forever.
    platform::SetMessageBoxHook([](const std::string&, const std::string&, uint32_t) { return IDOK; });
    CSettings settings;
    settings.fullScreen = 0;
    settings.videoWidth = width;
    settings.videoHeight = height;
    settings.videoColorDepthInBits = bits;
    if (!m_Visualizator.Create(settings)) {
        error = "the software display could not be made";
        return false;
    }
    m_OutputFolder = workFolder;
    // The root is global and may hold state from an earlier harness; the folders are set after the
    // reset so that they are in place when Create runs.
    g_interface.Reset();
    g_interface.SetWorkFolder(workFolder);
    g_interface.SetScreenshotFolder(workFolder);
    if (!g_interface.Create(m_Visualizator.GetDevice(), this)) {
        error = "the interface fonts could not be made";
        return false;
    }
    m_Started = true;
    return true;
}

// Takes things down from the top: the interface first, then the client world if an "installation"
// command made one, then the display they draw on.
void CUiHarness::Stop()
{
    if (!m_Started)
        return;
    g_interface.Destroy();
    g_interface.Reset();
    if (m_ClientWorld)
        g_worldClient.Destroy();
    m_ClientWorld = false;
    m_Visualizator.Release();
    // The platform must not call back into this object after it has stopped.
    platform::SetTimeSource(nullptr);
    platform::SetMessageBoxHook(nullptr);
    m_Started = false;
}

// The 3D pass is skipped when no scene can be begun, while the 2D pass runs either way and comes
// last, so it lies on top. The flip argument is ignored because the picture is read from the
// render target.
void CUiHarness::RenderFrame(bool)
{
    if (m_Visualizator.BeginScene()) {
        m_Visualizator.Clear();
        g_interface.Draw3D();
        m_Visualizator.EndScene();
    }
    g_interface.Draw2D();
}

uint32_t CUiHarness::PixelAt(int x, int y) const
{
    IDirectDrawSurface7* screen = m_Visualizator.GetDevice()->m_RenderTarget->m_Surface;
    if (x < 0 || y < 0 || x >= screen->Width() || y >= screen->Height())
        return 0;
    // One pixel is converted, not the frame: tests probe thousands of them.
    const PixelLayout layout(screen->Format());
    // Rows lie Pitch() bytes apart, which can be more than the width times the pixel size. Within
    // a row the step is layout.bytes: at 16 bits the pixel with x = 10 starts 20 bytes in.
    const uint8_t* row = screen->Bits() + static_cast<size_t>(y) * screen->Pitch();
    uint32_t pixel = 0;
    // Only the pixel's own bytes are copied into a zeroed value, so a 16-bit pixel leaves the
    // upper half 0, and memcpy asks for no alignment.
    std::memcpy(&pixel, row + static_cast<size_t>(x) * layout.bytes, static_cast<size_t>(layout.bytes));
    return layout.ToArgb(pixel) & 0xFFFFFFu;
}

// Packs the rows without the surface's padding, so the pixel x, y starts at (y * width + x) * 3.
// WriteFrame indexes by that rule and FrameChecksum depends on the order of the bytes.
std::vector<uint8_t> CUiHarness::FrameRgb() const
{
    IDirectDrawSurface7* screen = m_Visualizator.GetDevice()->m_RenderTarget->m_Surface;
    const PixelLayout layout(screen->Format());
    std::vector<uint8_t> rgb;
    rgb.reserve(static_cast<size_t>(screen->Width()) * screen->Height() * 3);
    for (int y = 0; y < screen->Height(); ++y) {
        const uint8_t* row = screen->Bits() + static_cast<size_t>(y) * screen->Pitch();
        for (int x = 0; x < screen->Width(); ++x) {
            uint32_t pixel = 0;
            std::memcpy(&pixel, row + static_cast<size_t>(x) * layout.bytes, static_cast<size_t>(layout.bytes));
            const uint32_t argb = layout.ToArgb(pixel);
            // The casts keep the low 8 bits after each shift: 0x00FF8040 gives FF, 80, 40. Alpha
            // is dropped.
            rgb.push_back(static_cast<uint8_t>(argb >> 16));
            rgb.push_back(static_cast<uint8_t>(argb >> 8));
            rgb.push_back(static_cast<uint8_t>(argb));
        }
    }
    return rgb;
}

// Works on the converted bytes, so the padding at the end of surface rows cannot change the
// result.
uint32_t CUiHarness::FrameChecksum() const
{
    const std::vector<uint8_t> rgb = FrameRgb();
    return Crc32(rgb.data(), rgb.size());
}

// Builds the whole file in memory, header, then rows, and writes it in one go, replacing an
// existing file of that name.
bool CUiHarness::WriteFrame(const std::string& path) const
{
    IDirectDrawSurface7* screen = m_Visualizator.GetDevice()->m_RenderTarget->m_Surface;
    const int width = screen->Width(), height = screen->Height();
    const std::vector<uint8_t> rgb = FrameRgb();
    // BMP rows are padded to a multiple of 4 bytes. A width of 801 has 2403 bytes of colour and is
    // rounded up to 2404; a width of 800 needs 2400 and stays so.
    const uint32_t rowSize = (static_cast<uint32_t>(width) * 3 + 3) & ~3u;
    std::vector<uint8_t> file;
    file.push_back('B');
    file.push_back('M');
    // The pixels start after a 14-byte file header and a 40-byte info header, 54 bytes together. A
    // frame of 800 x 600 makes a file of 54 + 2400 * 600 = 1440054 bytes.
    PutLittle32(file, 54 + rowSize * static_cast<uint32_t>(height));
    PutLittle32(file, 0);
    PutLittle32(file, 54);
    PutLittle32(file, 40);
    PutLittle32(file, static_cast<uint32_t>(width));
    PutLittle32(file, static_cast<uint32_t>(height));
    PutLittle16(file, 1);
    PutLittle16(file, 24);
    PutLittle32(file, 0);
    PutLittle32(file, rowSize * static_cast<uint32_t>(height));
    PutLittle32(file, 3780);
    PutLittle32(file, 3780);
    PutLittle32(file, 0);
    PutLittle32(file, 0);
    // The positive height in the header means that the bottom row is stored first, so the rows are
    // walked backwards. Each pixel is stored as blue, green, red, the reverse of FrameRgb.
    for (int y = height - 1; y >= 0; --y) {
        const uint8_t* row = rgb.data() + static_cast<size_t>(y) * width * 3;
        for (int x = 0; x < width; ++x) {
            file.push_back(row[x * 3 + 2]);
            file.push_back(row[x * 3 + 1]);
            file.push_back(row[x * 3]);
        }
        // Adds the 0 to 3 padding bytes that were counted in rowSize; without them later rows
        // would be shifted.
        file.resize(file.size() + (rowSize - static_cast<uint32_t>(width) * 3), 0);
    }
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
    return static_cast<bool>(out);
}

namespace {

// Without an installation the menus get the sample's column of buttons.
void FillMenuRectsWhenEmpty()
{
    // One rectangle with a width is enough to count the table as filled, and then no entry is
    // touched.
    if (std::any_of(std::begin(g_MenuRects), std::end(g_MenuRects), [](const RECT& r) { return r.right > r.left; }))
        return;
    // The main menu's buttons are 40 high, the escape menu's tablet stones 50.
    const int tops[MENU_RECT_COUNT] = {180, 230, 450, 330, 380, 280, 120, 190, 330, 400, 260};
    // The height depends on the index: a top of 180 gives a bottom of 220 before
    // MENU_RECT_EM_SAVE_GAME, and from there on a top of 330 gives 380.
    for (int i = 0; i < MENU_RECT_COUNT; ++i)
        g_MenuRects[i] = RECT{280, tops[i], 520, tops[i] + (i >= MENU_RECT_EM_SAVE_GAME ? 50 : 40)};
}

// The camp of the sample's third trader profile (both traders) over a local party of two
// personages with a few items, its stocks filled with everything the databases hold, in the mode.
bool ShowSampleCamp(CInterface3D& root, int mode, std::string& error)
{
    // The party belongs to the client world's local player, so without a player or the text
    // manager the camp is refused before anything is loaded or changed.
    CParty* party = g_worldClient.GetLocalPlayer() != nullptr ? &g_worldClient.GetLocalPlayer()->party : nullptr;
    if (party == nullptr || g_worldClient.GetTextManager() == nullptr) {
        error = "the camp needs an installation";
        return false;
    }
    // The camp's rules read the installation's perks, units, spells and items.
    const std::string resources = g_settings.resourcesPath;
    // The databases are loaded before the heroes and items below are made by name.
    LoadPerksDatabase(g_perksDatabase, resources + "database.res");
    LoadUnitsDatabase(g_unitsDatabase, resources + "database.res");
    LoadSpellDatabase(resources, "database.res");
    LoadItemDatabase(resources, "database.res");
    // The party is emptied first, so showing the camp twice in a script does not add a second pair
    // of heroes.
    party->Clear(true);
    if (!party->HasServices())
        party->Init();
    if (party->AddHero("Hero", "Human Hero", "") == nullptr || party->AddHero("Companion", "Human Hero", "Mara") == nullptr) {
        error = "the installation has no \"Human Hero\"";
        return false;
    }
    party->money = 1250;
    party->values.Set("constr.current", 3.0f);
    // A name that yields no item is skipped, so the party may end up with fewer than five items
    // and the camp is still shown.
    for (const char* name : {"short sword.iron", "helmet.steel", "healing potion", "gold ring", "material.iron"}) {
        CInstanceRef<CItem> item(party->GetItemManager()->CreateItemByName(std::string(name)));
        if (item)
            party->AddItem(item.Get(), false, true);
    }
    // Leaves the first item worn: a maximum durability of 50 becomes 30.
    if (!party->inventory.empty() && party->inventory.front())
        party->inventory.front()->SetDurability(party->inventory.front()->GetMaxDurability() * 0.6f);
    // The trader profiles are put into the party store before the camp screen is constructed.
    CreateDefaultProfiles(g_partyStore.profiles, false);
    auto* camp = new CCampScreen(&root, false);
    // The camp becomes the root's screen before it is filled and switched to the mode.
    root.SetScreen(camp);
    camp->FillTradersWithEverything();
    camp->SetMode(mode);
    return true;
}

} // namespace

// The global function's 0 for an unbound key is turned into the -1 this host answers with. The
// leading :: is needed, as the plain name would call this method again.
int CUiHarness::GetKeyAction(int scanCode)
{
    const int action = ::GetKeyAction(scanCode);
    return action != 0 ? action : -1;
}

bool CUiHarness::Run(const std::string& line, std::string& error)
{
    std::istringstream words(line);
    std::string command;
    // Tested before m_Started, so blank lines and comments pass even without a display.
    if (!(words >> command) || command[0] == '#')
        return true;
    if (!m_Started) {
        error = "no display: start with a size";
        return false;
    }
    // Reads one integer per pointer in order and stops at the first that is missing or malformed,
    // leaving an error that names the command and the count it needs.
    auto numbers = [&words, &error, &command](std::initializer_list<int*> out) {
        for (int* value : out)
            if (!(words >> *value)) {
                error = "\"" + command + "\" needs " + std::to_string(out.size()) + " numbers";
                return false;
            }
        return true;
    };
    CInterface3D& root = g_interface;
    int a = 0, b = 0, c = 0;
    if (command == "screen") {
        std::string name;
        words >> name;
        // The front-end screens stand over an empty screen, as over the game.
        if (name == "gallery") {
            root.SetScreen(MakeWidgetGallery(&root));
        } else if (name == "battle") {
            // The battle screen, when the program registered it (screen 1 of the factory).
            root.SetScreenById(1);
            // SetScreenById gives no result that is used here, so a missing registration is
            // noticed by the root having no bottom screen.
            if (root.GetBottomScreen() == nullptr) {
                error = "the battle screen is not registered";
                return false;
            }
        } else if (name == "conversation") {
            root.SetScreen(new CConversationScreen(&root));
        } else if (name == "mainmenu" || name == "difficulty") {
            FillMenuRectsWhenEmpty();
            root.SetScreen(new CMainMenuScreen(&root));
            if (name == "difficulty")
                root.PushScreen(new CDifficultyScreen(&root), true, true);
        } else if (name == "escmenu" || name == "save" || name == "load" || name == "options") {
            // These screens are pushed over the gallery, which stays beneath as the background;
            // the menu rectangles are filled before any of them is constructed.
            FillMenuRectsWhenEmpty();
            root.SetScreen(MakeWidgetGallery(&root));
            if (name == "escmenu")
                root.PushScreen(new CEscMenuScreen(&root), true, true);
            else if (name == "options")
                root.PushScreen(new COptionsScreen(&root, false), true, true);
            else
                root.PushScreen(new CSaveLoadScreen(&root, name == "save", false), true, true);
        } else if (name == "personage") {
            // The personage screen over the harness's work folder ("mp\" holds the personages).
            root.SetScreen(MakeWidgetGallery(&root));
            root.PushScreen(new CPersonageScreen(&root), true, true);
        } else if (name == "exchange") {
            // The exchange screen without a deal: the offers, the money box and the buttons.
            root.SetScreen(MakeWidgetGallery(&root));
            root.PushScreen(new CExchangeScreen(&root), true, true);
        } else if (name == "multiplayer") {
            root.SetScreen(MakeWidgetGallery(&root));
            root.PushScreen(MakeMultiplayerScreen(&root), true, true);
        } else if (name == "camp") {
            int mode = 0;
            if (!(words >> mode) || mode < 0 || mode > 6) {
                error = "\"screen camp\" needs a mode 0 to 6";
                return false;
            }
            if (!ShowSampleCamp(root, mode, error))
                return false;
        } else {
            error = "unknown screen \"" + name +
                    "\" (known: gallery, mainmenu, difficulty, escmenu, save, load, options, battle, personage, exchange, multiplayer, camp, conversation)";
            return false;
        }
    } else if (command == "installation") {
        // The client world over an installation's archives: the screens get their texts, pictures
        // and figures. The work folder stays the harness's own.
        std::string folder;
        words >> folder;
        // Checked before the old world is destroyed, so a wrong folder leaves the current one in
        // place.
        if (folder.empty() || !platform::DirectoryExists(folder + "/res")) {
            error = "\"installation\" needs a folder holding res/";
            return false;
        }
        CSettings settings;
        settings.resourcesPath = folder + "/res/";
        settings.workPath = m_OutputFolder + "/";
        settings.cdromPath = m_OutputFolder + "/";
        // The figure archives are opened from the process's settings.
        g_settings.resourcesPath = settings.resourcesPath;
        // Destroying first lets a script name a second installation. InitGraphics needs the
        // display that Start made.
        g_worldClient.Destroy();
        g_worldClient.Create(settings);
        g_worldClient.InitGraphics(&m_Visualizator);
        m_ClientWorld = true;
    } else if (command == "box") {
        std::string title, text;
        // Title and text are single words, since extraction stops at a blank.
        if (!(words >> title >> text) || !numbers({&a})) {
            error = "\"box\" needs a title key, a text key and the flags";
            return false;
        }
        // With the input flag the box gets m_InputBuffer in place of the text. The buffer is a
        // member because the box stays open after this command returns.
        if (a & MB_BOX_INPUT)
            root.PushScreen(new CMessageBoxScreen(&root, title.c_str(), m_InputBuffer, 0x40000, a), true, true);
        else
            root.PushScreen(new CMessageBoxScreen(&root, title.c_str(), text.c_str(), 0x40000, a), true, true);
    } else if (command == "time") {
        if (!numbers({&a}) || a < 0) {
            error = error.empty() ? "\"time\" takes milliseconds, 0 or more" : error;
            return false;
        }
        // One frame of that length: the clock moves and the interface steps by it.
        m_Now += static_cast<uint32_t>(a);
        // The clock and the frame time are moved by the same amount, so code reading either one
        // agrees; "time 0" draws a frame without moving the clock.
        m_Visualizator.frameTime = static_cast<uint32_t>(a);
        root.Update();
        RenderFrame(false);
    } else if (command == "mouse") {
        if (!numbers({&a, &b}))
            return false;
        g_mouseCursor.x = a;
        g_mouseCursor.y = b;
        root.OnMouseMove(0, a, b);
    } else if (command == "click") {
        if (!numbers({&a, &b}))
            return false;
        // The cursor is placed before the button events, so code that reads g_mouseCursor sees the
        // position passed to the handlers.
        g_mouseCursor.x = a;
        g_mouseCursor.y = b;
        root.OnLButtonDown(1, a, b);
        // Flushed after the press and again after the release, so a close asked for by one event
        // is dealt with before the next is delivered.
        root.FlushCloseAll();
        root.OnLButtonUp(0, a, b);
        root.FlushCloseAll();
    } else if (command == "wheel") {
        // The order is the wheel's delta, then x and y.
        if (!numbers({&a, &b, &c}))
            return false;
        root.OnMouseWheel(0, a, b, c);
    } else if (command == "key") {
        if (!numbers({&a, &b}))
            return false;
        root.OnKeyDown(static_cast<uint32_t>(a), 1, b);
        root.FlushCloseAll();
        // A release carries the two top bits that Windows sets for a key that was down and is
        // going up: scan code 28 is sent as 0xC01C.
        root.OnKeyUp(static_cast<uint32_t>(a), 1, b | 0xC000);
        root.FlushCloseAll();
    } else if (command == "type") {
        std::string text;
        std::getline(words, text);
        // Only the blank after the command word is removed; further leading blanks are typed.
        if (!text.empty() && text[0] == ' ')
            text.erase(0, 1);
        // Reading the bytes as unsigned keeps codes above 127 positive: E4 arrives as 228, not
        // -28.
        for (unsigned char ch : text)
            root.OnChar(ch, 1, 0);
    } else if (command == "chat") {
        std::string text;
        std::getline(words, text);
        // Skips the blank after "chat"; the test for an empty rest keeps the pointer from passing
        // the terminating zero.
        root.AddChatMessage(text.empty() ? "" : text.c_str() + 1, 0);
        root.GetMessageWindow()->DrawSurfaces();
    } else if (command == "fade") {
        if (!numbers({&a}))
            return false;
        root.GetFade()->Start(a);
    } else if (command == "fps") {
        std::string on;
        words >> on;
        root.ShowFPS(on == "on");
    } else if (command == "frame") {
        std::string name;
        // The name is joined to the output folder, so one with a slash or ".." in it is refused.
        if (!(words >> name) || name.find('/') != std::string::npos || name.find("..") != std::string::npos) {
            error = "\"frame\" takes a plain file name";
            return false;
        }
        // Updates and draws without touching m_Now; the clock moves only through "time".
        root.Update();
        RenderFrame(false);
        const std::string path = m_OutputFolder.empty() ? name : m_OutputFolder + "/" + name;
        if (!WriteFrame(path)) {
            error = "cannot write " + path;
            return false;
        }
        // Recorded only after a successful write, so Frames() lists files that were written.
        m_Frames.push_back(path);
    } else {
        error = "unknown command \"" + command + "\"";
        return false;
    }
    return true;
}

bool CUiHarness::RunScript(std::istream& script, std::string& error)
{
    std::string line;
    int number = 0;
    while (std::getline(script, line)) {
        // Blank and comment lines count too, so the number in the error matches the line in an
        // editor.
        ++number;
        if (!Run(line, error)) {
            error = "line " + std::to_string(number) + ": " + error;
            return false;
        }
    }
    return true;
}

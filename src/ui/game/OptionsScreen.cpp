/*
 * Lets the player edit a copy of the settings as whole numbers and either writes it back or drops
 * it. Create loads COptionValues from g_settings, builds the controls and picks the first group;
 * Tick then polls the controls, stores what changed and lets sound and gamma follow at once.
 * g_settings stays untouched until the OK button calls Apply, which is why Revert can restore the
 * live effects from it. Key binding runs in steps: a row starts waiting, the next key goes to
 * BindKey, and a key already taken is settled by a message box and OnChildClosed. While the title
 * plate slides in, input is ignored and the rest of the screen is not drawn.
 */
#include "ui/game/OptionsScreen.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "api/AppAPI.h"
#include "client/WorldClient.h"
#include "core/resources/TextManager.h"
#include "game/server/GameFlow.h"
#include "models/interface/I3DFigure.h"
#include "render/Visualizator.h"
#include "runtime/Settings.h"
#include "sound/SoundManager.h"
#include "ui/framework/Controls.h"
#include "ui/framework/HotRegion.h"
#include "ui/framework/Interface3D.h"
#include "ui/framework/InterfaceSurface.h"
#include "ui/framework/MessageBoxScreen.h"
#include "ui/framework/InterfaceTexts.h"
#include "ui/framework/ModelView.h"
#include "ui/game/TitlePlate.h"

// The position here is the group number used by g_options and m_Group, and the word completes the
// text keys "option_group_" and "tip option_group_". Reordering the words would move titles away
// from their options.
const char* const g_optionGroups[kOptionGroupCount] = {"video",  "sound", "sens",  "game",   "select", "actions",
                                                       "camera", "items", "spells", "cshots", "windows"};

// Each entry gives the name, whether it is a slider, the range, the group and the row. Contrast,
// for example, is a 0..100 slider in group 0 on row 11. The index is the option's number: Load,
// Apply, ApplyLive and the difficulty test in Create all rely on it, so an entry can't be moved
// alone. Rows must lie below kOptionRows, as SelectGroup uses them unchecked, and two options of a
// group must not share one.
const SOptionInfo g_options[kOptionCount] = {
    {"volume_sfx", true, 100, 1, 0},        {"volume_stream", true, 100, 1, 1},  {"volume_voice", true, 100, 1, 2},
    {"power_kbd", true, 100, 2, 0},         {"power_mouse", true, 100, 2, 1},    {"scroll_border", true, 10, 2, 2},
    {"rubber_select", true, 10, 2, 3},      {"shadow_units", false, 2, 0, 0},    {"shadow_buildings", false, 2, 0, 1},
    {"shadow_flora", false, 2, 0, 2},       {"marks", false, 2, 0, 4},           {"footprints", false, 2, 0, 5},
    {"select_type", false, 2, 0, 6},        {"show_path", false, 2, 0, 7},       {"brightness", true, 100, 0, 10},
    {"contrast", true, 100, 0, 11},         {"gamma", true, 100, 0, 12},         {"show_flying_hp", false, 2, 0, 8},
    {"show_tutorial", false, 2, 10, 11},    {"autosave", false, 2, 3, 11},       {"tooltip_time", true, 20, 2, 4},
    {"switch_filters", false, 2, 3, 12},    {"camera_reverse_x", false, 2, 2, 6}, {"camera_reverse_y", false, 2, 2, 7},
    {"reverse_stereo", false, 2, 1, 4},     {"difficulty", false, 2, 3, 0},
};

namespace {

// Sliders of 0..100 over a -1..1 setting, and of 0..100 over a power of 0..2.
int FromSigned(float value) { return static_cast<int>(std::lround((value + 1.0f) * 50.0f)); }
// The inverse of FromSigned: 0 gives -1, 50 gives 0 and 75 gives 0.5. FromSigned rounds instead of
// truncating, so a small float error on the way back does not lower the slider by a step.
float ToSigned(int value) { return static_cast<float>(value) * 0.02f - 1.0f; }
int FromPower(float value) { return static_cast<int>(std::lround(value * 50.0f)); }

// A zero result from GetText counts as not found, and the fallback is then returned, as it is when
// there is no text manager.
std::string OptionText(const std::string& key, const std::string& fallback)
{
    std::string text;
    if (CTextManager* texts = CAppAPI::GetTextManager())
        if (texts->GetText(key, text) != 0)
            return text;
    return fallback;
}

// Prefers the display name and takes the file name when that is empty. A scan code that is not in
// the table gives an empty string.
std::string KeyName(int key)
{
    for (const SBindableKey& k : g_bindableKeys)
        if (k.scanCode == key)
            return k.displayName[0] != '\0' ? std::string(k.displayName) : std::string(k.fileName);
    return {};
}

bool IsBindableKey(int key)
{
    return std::any_of(std::begin(g_bindableKeys), std::end(g_bindableKeys),
                       [key](const SBindableKey& k) { return k.scanCode == key; });
}

// The action is used as an index without a check, so callers must pass one inside g_keyActions.
std::string ActionTitle(int action)
{
    const char* name = g_keyActions[action].name;
    return OptionText(std::string("action_") + name, name);
}

} // namespace

// --- COptionValues ---

void COptionValues::Load(const CSettings& s)
{
    // The key map is copied whole, so that bindings can be edited and dropped like the other
    // values.
    std::copy(std::begin(s.keyMap), std::end(s.keyMap), keyMap);
    // The order must follow g_options entry by entry. Some values lose detail: a selection area of
    // 45 becomes 4 and would be written back as 40, and a tooltip time of 1.5 becomes step 6. Of
    // the camera powers just the scroll ones are read.
    values = {s.audioSFX,
              s.audioStreaming,
              s.audioSpeech,
              FromPower(s.cameraDefaultScrollPowerKeyboard),
              FromPower(s.cameraDefaultScrollPowerMouse),
              s.cameraBorderScrollArea,
              s.cameraFrameSelectionSensetiveArea / 10,
              s.unitShadow,
              s.buildingShadow,
              s.floraShadow,
              s.enableBloodprints,
              s.enableFootprints,
              s.selectionType,
              s.drawPath,
              FromSigned(s.brightness),
              FromSigned(s.contrast),
              FromSigned(s.gamma),
              s.drawFlyingHP,
              s.showTutorial,
              s.autosave,
              static_cast<int>(std::lround(s.toolTipTime / 0.25f)),
              s.switchFilters,
              s.cameraFlipXAxis != 1.0f ? 1 : 0,
              s.cameraFlipYAxis != 1.0f ? 1 : 0,
              s.reverseStereo,
              // The level in force: a network game's own, which is not the single-player choice.
              s.difficulty};
    // Settings out of range are pulled in before they reach a control. Buttons are held to 0..1
    // here, although their range entry is 2.
    for (int i = 0; i < kOptionCount; ++i)
        values[static_cast<size_t>(i)] =
            std::clamp(values[static_cast<size_t>(i)], 0, g_options[i].slider ? g_options[i].range : 1);
}

// Undoes the scaling of Load, number by number, so a change to one of the two needs the same
// change in the other.
void COptionValues::Apply(CSettings& s, bool networkGame) const
{
    std::copy(std::begin(keyMap), std::end(keyMap), s.keyMap);
    auto v = [this](int i) { return values[static_cast<size_t>(i)]; };
    s.audioSFX = v(0);
    s.audioStreaming = v(1);
    s.audioSpeech = v(2);
    // One slider drives scroll, rotate, pitch and zoom together: position 50 writes 1.0 to all
    // four, replacing any separate values they had.
    s.cameraDefaultScrollPowerKeyboard = s.cameraDefaultRotatePowerKeyboard = s.cameraDefaultPitchPowerKeyboard =
        s.cameraDefaultZoomPowerKeyboard = static_cast<float>(v(3)) * 0.02f;
    s.cameraDefaultScrollPowerMouse = s.cameraDefaultRotatePowerMouse = s.cameraDefaultPitchPowerMouse =
        s.cameraDefaultZoomPowerMouse = static_cast<float>(v(4)) * 0.02f;
    s.cameraBorderScrollArea = v(5);
    s.cameraFrameSelectionSensetiveArea = v(6) * 10;
    s.unitShadow = v(7);
    s.buildingShadow = v(8);
    s.floraShadow = v(9);
    s.enableBloodprints = v(10);
    s.enableFootprints = v(11);
    s.selectionType = v(12);
    s.drawPath = v(13);
    s.brightness = ToSigned(v(14));
    s.contrast = ToSigned(v(15));
    s.gamma = ToSigned(v(16));
    s.drawFlyingHP = v(17);
    s.showTutorial = v(18);
    s.autosave = v(19);
    s.toolTipTime = static_cast<float>(v(20)) * 0.25f;
    s.switchFilters = v(21);
    s.cameraFlipXAxis = v(22) != 0 ? -1.0f : 1.0f;
    s.cameraFlipYAxis = v(23) != 0 ? -1.0f : 1.0f;
    s.reverseStereo = v(24);
    // In a network game neither difficulty field is written, so the level shown there can't
    // replace the single-player choice.
    if (!networkGame)
        s.difficultyLevel = s.difficulty = v(25);
}

// Returns the lowest key index that holds the action, or -1. Zero marks a free key in the map, so
// asking for action 0 must not match and is turned away first.
int COptionValues::KeyOf(int action) const
{
    if (action <= 0)
        return -1;
    for (int key = 0; key < kKeyMapSize; ++key)
        if (keyMap[key] == action)
            return key;
    return -1;
}

// Returns the other action that holds the key, or 0 when the key may be taken without asking: it
// is free, already belongs to this action, or is outside the map.
int COptionValues::ConflictOf(int key, int action) const
{
    if (key < 0 || key >= kKeyMapSize)
        return 0;
    const int holder = keyMap[key];
    return holder > 0 && holder < kKeyActionCount && holder != action ? holder : 0;
}

void COptionValues::Bind(int key, int action)
{
    if (key < 0 || key >= kKeyMapSize || action <= 0 || action >= kKeyActionCount)
        return;
    // Frees every key the action had, since it may sit on several. With action 5 on keys 30 and
    // 48, binding it to 44 clears both and then sets 44. The loop ends because each pass clears
    // one key. Whatever action held the new key is overwritten and loses it.
    for (int old = KeyOf(action); old >= 0; old = KeyOf(action))
        keyMap[old] = 0;
    keyMap[key] = static_cast<int8_t>(action);
}

std::string COptionValues::KeyText(int action) const
{
    const int key = KeyOf(action);
    return key >= 0 ? KeyName(key) + "  |   |" : " |";
}

// --- COptionsScreen ---

COptionsScreen::COptionsScreen(CInterface3D* owner, bool sliding) : CInterfaceScreen(owner), m_Sliding(sliding) {}

// The order of the AddHotRegion calls fixes the numbers that the mouse handlers test: 0 is OK, 1
// is cancel, 2 to 12 are the eleven groups, and the rows start at 13. A region added in between
// would shift all that follow.
void COptionsScreen::Create()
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
    quad(3.0f, 213, 526, 287, 574, 81, 2, 155, 50);
    AddHotRegion()->SetRect(213, 526, 287, 574);
    GetHotRegions().back()->SetTipTooltip(70100, 1, 0);
    quad(3.0f, 513, 526, 587, 574, 160, 2, 234, 50);
    AddHotRegion()->SetRect(513, 526, 587, 574);
    GetHotRegions().back()->SetTipTooltip(70101, 1, 0);
    // The selected row's bar: untextured, see-through, hidden until a row is drawn.
    m_Highlight = quad(3.0f, 250, 108, 692, 132, 0, 0, 256, 256);
    if (m_Highlight != nullptr) {
        m_Highlight->m_Texture = nullptr;
        m_Highlight->SetFlatColour(0xC8A06800u);
        m_Highlight->m_Visible = 0;
    }
    for (int g = 0; g < kOptionGroupCount; ++g) {
        m_GroupButtons[static_cast<size_t>(g)] = quad(3.0f, 110, 158 + 24 * g, 240, 177 + 24 * g, 122, 108, 252, 127);
        CHotRegion* region = AddHotRegion();
        region->SetRect(100, 156 + 24 * g, 250, 180 + 24 * g);
        const std::string tipKey = std::string("tip option_group_") + g_optionGroups[g];
        region->SetTooltip(TipText(tipKey), 1, 0);
    }
    if (CI3DFigure* frame = AddEmptyFigure())
        frame->BuildBorderedQuad(2.0f, 100.0f, 95, 95, 705, 505, 5.0f, 2, 254, 180, 249);
    if (CI3DFigure* back = quad(5.0f, 100, 100, 700, 500, 0, 0, 256, 256)) {
        back->m_Texture = nullptr;
        back->SetFlatColour(0xA0000000u);
    }
    // These must come last of the regions, as row r is found at index 13 + r. Each is as tall as
    // the 24 pixel row step, so neighbouring rows meet without a gap.
    for (int r = 0; r < kOptionRows; ++r)
        AddHotRegion()->SetRect(250, 156 + 24 * r, 520, 180 + 24 * r);
    // The surface begins at 100, 100, so text drawn on it at y = 60 + 24 * r appears at 160 + 24 *
    // r on the screen, inside the row's region.
    m_Text = AddSurface(new CInterfaceSurface(m_Owner, RECT{100, 100, 700, 500}, SURFACE_COLORKEY | SURFACE_SHOWN));
    // The title: the escape menu's tablet showing only its options stone.
    m_Title = AddModelView();
    if (LoadTitlePlate(*m_Title, "options", "optionslabel"))
        m_Title->SetPosition(kTabletX, TitleY(), kTabletScale);
    // The values must be loaded before the loop below, which gives each control its starting
    // position from them.
    m_Values.Load(g_settings);
    const std::string off = OptionText("option_off", "OFF"), on = OptionText("option_on", "ON");
    for (int i = 0; i < kOptionCount; ++i) {
        const SOptionInfo& info = g_options[i];
        const int r = info.row;
        if (info.slider) {
            auto* slider = new CHorzScrollBar(m_Owner, 530, 163 + 24 * r, 680, 173 + 24 * r, 3.0f, info.range, 1.0f);
            slider->SetPos(m_Values.values[static_cast<size_t>(i)]);
            int ignored = 0;
            // Tick takes a true result from GetPos as a change to store and apply. This first
            // result is dropped, so that setting the start position is not treated as one; the
            // button below does the same with TakeChoiceChanged.
            slider->GetPos(ignored);
            m_Sliders[static_cast<size_t>(i)] = slider;
            AddChild(slider);
        } else {
            // Option 25 names its two choices by level instead of off and on: choice 0 is hard and
            // choice 1 is easy.
            const bool difficulty = i == 25;
            auto* button = new CTextButton(m_Owner, 530, 160 + 24 * r, 690, 176 + 24 * r,
                                           difficulty ? OptionText("difficulty_hard", "difficulty_hard").c_str() : off.c_str());
            button->AddChoice(difficulty ? OptionText("difficulty_easy", "difficulty_easy").c_str() : on.c_str());
            button->SetChoice(m_Values.values[static_cast<size_t>(i)]);
            int ignored = 0;
            button->TakeChoiceChanged(ignored);
            m_Buttons[static_cast<size_t>(i)] = button;
            AddChild(button);
        }
    }
    m_ShadowsChanged = false;
    // Comes after the regions, controls and text surface exist, because it sets tooltips, shows
    // the group's controls and draws. When the plate slides in, the tutorial call below is left to
    // Tick at the end of the slide.
    SelectGroup(0);
    if (!m_Sliding)
        m_Owner->ShowScreenTutorial(false);
}

// The controls of all groups exist from Create on and share the same screen rows, so those of the
// other groups have to be hidden. An option has either a slider or a button, and the other pointer
// is null.
void COptionsScreen::ShowControls()
{
    for (int i = 0; i < kOptionCount; ++i) {
        const bool shown = g_options[i].group == m_Group;
        if (auto* slider = m_Sliders[static_cast<size_t>(i)])
            slider->SetVisible(shown, true);
        if (auto* button = m_Buttons[static_cast<size_t>(i)])
            button->SetVisible(shown, true);
    }
}

void COptionsScreen::SelectGroup(int group)
{
    // The clamp makes paging stop at the first and last group instead of wrapping.
    m_Group = std::clamp(group, 0, kOptionGroupCount - 1);
    // The rows are emptied first, or entries of the previous group would remain in rows that the
    // new one does not fill.
    m_Rows.fill(SRow{});
    for (int i = 0; i < kOptionCount; ++i)
        if (g_options[i].group == m_Group)
            m_Rows[static_cast<size_t>(g_options[i].row)].option = i;
    // Starts at 1, as action 0 means none. The stored code is used later as an index into
    // g_keyActions, so each entry's code must equal its position.
    for (int a = 1; a < kKeyActionCount; ++a)
        if (g_keyActions[a].page == m_Group && g_keyActions[a].row >= 0 && g_keyActions[a].row < kOptionRows)
            m_Rows[static_cast<size_t>(g_keyActions[a].row)].action = g_keyActions[a].code;
    const auto& regions = GetHotRegions();
    for (int r = 0; r < kOptionRows && 13 + r < static_cast<int>(regions.size()); ++r) {
        const SRow& row = m_Rows[static_cast<size_t>(r)];
        std::string key = row.option >= 0 ? std::string("tip option_") + g_options[row.option].name
                          : row.action != 0 ? std::string("tip action_") + g_keyActions[row.action].name
                                            : std::string();
        regions[static_cast<size_t>(13 + r)]->SetTooltip(key.empty() ? std::string() : TipText(key), 1, 0);
    }
    ShowControls();
    m_Row = 0;
    // Selects the first row that has something in it. In a group without any, m_Row stays 0 and
    // points at an empty row, which the key handlers have to tolerate.
    for (int r = 0; r < kOptionRows; ++r)
        if (!m_Rows[static_cast<size_t>(r)].Empty()) {
            m_Row = r;
            break;
        }
    Draw();
}

// An empty or out of range row leaves the selection alone, but the screen is still redrawn, so
// callers can rely on it to show a changed m_WaitingForKey.
void COptionsScreen::SelectRow(int row)
{
    if (row >= 0 && row < kOptionRows && !m_Rows[static_cast<size_t>(row)].Empty())
        m_Row = row;
    Draw();
}

// Repaints the whole text surface from the current state. Nothing calls it per frame, so code that
// changes the group, row, bindings or waiting flag has to call it afterwards.
void COptionsScreen::Draw()
{
    if (m_Text == nullptr)
        return;
    m_Text->Clear();
    if (m_Highlight != nullptr)
        m_Highlight->m_Visible = 0;
    for (int g = 0; g < kOptionGroupCount; ++g) {
        const std::string title = OptionText(std::string("option_group_") + g_optionGroups[g], g_optionGroups[g]);
        m_Text->DrawText(title.c_str(), RECT{10, 60 + 24 * g, 140, 80 + 24 * g}, 1, g == m_Group ? 0xA7D7E4 : 0xA0A0A0,
                         DT_CENTER, true);
        // The selected group's button in full brightness, the others dimmed.
        if (CI3DFigure* button = m_GroupButtons[static_cast<size_t>(g)]) {
            const float factor = g == m_Group ? 1.0f : 0.5f;
            button->m_Colour[0] = button->m_Colour[1] = button->m_Colour[2] = factor;
        }
    }
    const std::string group = OptionText(std::string("option_group_") + g_optionGroups[m_Group], g_optionGroups[m_Group]);
    m_Text->DrawText(group.c_str(), RECT{0, 10, 600, 34}, 2, 0xA7D7E4, DT_CENTER, true);
    for (int r = 0; r < kOptionRows; ++r) {
        const SRow& row = m_Rows[static_cast<size_t>(r)];
        const int y = 60 + 24 * r;
        if (r == m_Row && m_Highlight != nullptr) {
            // 168 + 24 * r is the middle of the row's region: row 0 spans 156 to 180.
            m_Highlight->SetScreenPosition(476.0f, static_cast<float>(168 + 24 * r), 3.0f);
            m_Highlight->m_Visible = 1;
        }
        if (row.option >= 0) {
            const char* name = g_options[row.option].name;
            m_Text->DrawText(OptionText(std::string("option_") + name, name).c_str(), RECT{160, y, 420, y + 20}, 1, 0xA7D7E4,
                             DT_NOPREFIX, true);
        } else if (row.action != 0) {
            // A COLORREF keeps red in its lowest byte, so 0x0000FF draws the row that is waiting
            // for a key in red.
            const COLORREF colour = r == m_Row && m_WaitingForKey ? 0x0000FF : 0xA7D7E4;
            m_Text->DrawText(ActionTitle(row.action).c_str(), RECT{160, y, 420, y + 20}, 1, colour, DT_NOPREFIX, true);
            m_Text->DrawText(m_Values.KeyText(row.action).c_str(), RECT{430, y, 590, y + 20}, 1, colour, DT_NOPREFIX, true);
        }
    }
}

// The plate moves up from kTabletY by the eased share of 220, and rests at kTabletY - 220 once the
// slide is over. The clamp is needed because the last step of m_Slide can pass 1.
float COptionsScreen::TitleY() const
{
    return kTabletY - 220.0f * (m_Sliding ? TitleSlideEase(std::clamp(m_Slide, 0.0f, 1.0f)) : 1.0f);
}

bool COptionsScreen::Draw3D(CD3DVisualizator* visualizator)
{
    if (m_Title != nullptr)
        m_Title->SetPosition(kTabletX, TitleY(), kTabletScale);
    // While the plate slides in, it is all that shows.
    if (m_Sliding) {
        DrawTitlePlateAlone(m_Title, visualizator);
        return true;
    }
    return CInterfaceScreen::Draw3D(visualizator);
}

void COptionsScreen::DrawSurfaces()
{
    if (!m_Sliding)
        CInterfaceScreen::DrawSurfaces();
}

// Gives an immediate effect to the options that can be heard or seen while editing; the others
// wait for Apply. It reads m_Values, so the new value must be stored there first. Anything added
// here that changes live state needs its counterpart in Revert.
void COptionsScreen::ApplyLive(int option)
{
    const int value = m_Values.values[static_cast<size_t>(option)];
    CSoundManager* sound = g_worldClient.GetSoundManager();
    switch (option) {
    case 0: if (sound) sound->SetSoundVolume(value); break;
    case 1: if (sound) sound->SetMusicVolume(value); break;
    case 2: if (sound) sound->SetVoiceVolume(value); break;
    case 14: case 15: case 16:
        // SetGamma takes all three values at once, so moving one slider sends the other two along
        // unchanged.
        if (CD3DVisualizator* visualizator = GetVisualizator())
            visualizator->SetGamma(ToSigned(m_Values.values[14]), ToSigned(m_Values.values[15]), ToSigned(m_Values.values[16]));
        break;
    case 7: case 8: case 9: m_ShadowsChanged = true; break;
    case 24: if (sound) sound->ReverseStereo = value; break;
    default: break;
    }
}

void COptionsScreen::Tick()
{
    CInterfaceScreen::Tick();
    if (m_Sliding) {
        // The slide lasts 0.5 of interface time: a frame of 0.05 adds 0.1 to m_Slide.
        m_Slide += GetInterfaceTime() / 0.5f;
        if (m_Slide >= 1.0f) {
            m_Sliding = false;
            m_Owner->ShowScreenTutorial(false);
        }
    }
    // After Create this poll is the one way a control's value reaches m_Values. The mouse and key
    // handlers just move the control, and the value and its live effect follow from here.
    for (int i = 0; i < kOptionCount; ++i) {
        int value = 0;
        if (auto* slider = m_Sliders[static_cast<size_t>(i)]; slider != nullptr && slider->GetPos(value)) {
            m_Values.values[static_cast<size_t>(i)] = std::clamp(value, 0, g_options[i].range);
            ApplyLive(i);
        }
        if (auto* button = m_Buttons[static_cast<size_t>(i)]; button != nullptr && button->TakeChoiceChanged(value)) {
            m_Values.values[static_cast<size_t>(i)] = value;
            ApplyLive(i);
        }
    }
}

void COptionsScreen::Apply()
{
    m_Values.Apply(g_settings, g_gameFlow.IsNetworkGame());
    if (m_ShadowsChanged)
        m_ShadowsChanged = false; // the client world draws shadows from the settings each frame
}

// Resets what ApplyLive touched, from settings that the edits have not reached. The remaining
// edits, key bindings included, live in m_Values and need no undoing.
void COptionsScreen::Revert()
{
    if (CSoundManager* sound = g_worldClient.GetSoundManager()) {
        sound->SetSoundVolume(g_settings.audioSFX);
        sound->SetMusicVolume(g_settings.audioStreaming);
        sound->SetVoiceVolume(g_settings.audioSpeech);
        sound->ReverseStereo = g_settings.reverseStereo;
    }
    if (CD3DVisualizator* visualizator = GetVisualizator())
        visualizator->SetGamma(g_settings.brightness, g_settings.contrast, g_settings.gamma);
}

void COptionsScreen::BindKey(int key)
{
    const int action = m_Rows[static_cast<size_t>(m_Row)].action;
    if (action == 0 || !IsBindableKey(key))
        return;
    // A key held by another action is not taken at once. It is kept in m_PendingKey while the box
    // asks, and the binding is finished in OnChildClosed.
    if (const int other = m_Values.ConflictOf(key, action)) {
        m_PendingKey = key;
        // The text names the key and the action it gives, when it takes exactly those two names.
        const std::string format = OptionText("key_already_mapped_msg", "%s: %s");
        char text[256];
        // A text with other conversions would make snprintf read arguments that were not passed,
        // so it is printed as plain text instead. Either way the result is cut to fit the 256
        // bytes.
        if (HasConversions(format, "ss"))
            std::snprintf(text, sizeof text, format.c_str(), KeyName(key).c_str(), ActionTitle(other).c_str());
        else
            std::snprintf(text, sizeof text, "%s", format.c_str());
        auto* box = new CMessageBoxScreen(m_Owner, "key_already_mapped", "", 0x10000, MB_BOX_OK | MB_BOX_CANCEL);
        box->SetText(text);
        m_Owner->PushScreen(box, true, true);
        return;
    }
    m_Values.Bind(key, action);
    Draw();
}

void COptionsScreen::OnChildClosed(int code)
{
    // 0x10001 is the box's consent. The action is looked up from m_Row again, so the selection
    // must not change while the box is open. If key 30 belonged to action 4 and the row is action
    // 7, Bind gives 30 to 7 and action 4 loses that key.
    if (code == 0x10001 && m_PendingKey >= 0) {
        const int action = m_Rows[static_cast<size_t>(m_Row)].action;
        if (action != 0)
            m_Values.Bind(m_PendingKey, action);
    }
    // Cleared for any result, so a refused key can't be bound when a later box closes.
    m_PendingKey = -1;
    Draw();
}

// Flips between choices 0 and 1. A slider option has no button here, so the call does nothing for
// it.
void COptionsScreen::AdvanceButton(int option)
{
    if (auto* button = m_Buttons[static_cast<size_t>(option)])
        button->SetChoice((button->GetChoice() + 1) % 2);
}

// Steps over empty rows: with 2 and 4 filled and 3 empty, going down from 2 selects 4. At either
// end it stops without wrapping, sound or redraw.
void COptionsScreen::StepRow(int direction)
{
    for (int r = m_Row + direction; r >= 0 && r < kOptionRows; r += direction)
        if (!m_Rows[static_cast<size_t>(r)].Empty()) {
            m_Owner->PlaySound("buttons\\save\\select.wav", false);
            SelectRow(r);
            return;
        }
}

void COptionsScreen::OnLButtonDown(uint32_t keys, int x, int y)
{
    if (m_Sliding)
        return;
    const int region = HotRegionAt(x, y);
    // The branches follow the region numbers set in Create. Even after CloseTopScreen the base
    // class handler is called below, so this object must outlive that call.
    if (region == 0) {
        Apply();
        m_Owner->PlaySound("buttons\\messbox\\ok.wav", false);
        m_Owner->CloseTopScreen(kOptionsClosed);
    } else if (region == 1) {
        Revert();
        m_Owner->PlaySound("buttons\\messbox\\cancel.wav", false);
        m_Owner->CloseTopScreen(kOptionsClosed);
    } else if (region >= 2 && region <= 12) {
        m_Owner->PlaySound("buttons\\save\\select.wav", false);
        // A click elsewhere ends the wait for a key. The flag is cleared before SelectGroup, which
        // redraws the rows.
        m_WaitingForKey = false;
        SelectGroup(region - 2);
    } else if (region >= 13 && !m_Rows[static_cast<size_t>(region - 13)].Empty()) {
        m_Owner->PlaySound("buttons\\save\\select.wav", false);
        m_WaitingForKey = false;
        SelectRow(region - 13);
    }
    CInterfaceScreen::OnLButtonDown(keys, x, y);
}

void COptionsScreen::OnLButtonDblClk(uint32_t keys, int x, int y)
{
    if (m_Sliding)
        return;
    const int region = HotRegionAt(x, y);
    // On a key row a double click starts the wait for a key, on a button row it flips the choice,
    // and on a slider row it just selects the row.
    if (region >= 13 && !m_Rows[static_cast<size_t>(region - 13)].Empty()) {
        const SRow& row = m_Rows[static_cast<size_t>(region - 13)];
        m_Row = region - 13;
        if (row.action != 0) {
            m_WaitingForKey = true;
            m_Owner->PlaySound("buttons\\save\\select.wav", false);
        } else if (m_Buttons[static_cast<size_t>(row.option)] != nullptr) {
            AdvanceButton(row.option);
            m_Owner->PlaySound("buttons\\messbox\\ok.wav", false);
        }
        Draw();
    }
    CInterfaceScreen::OnLButtonDblClk(keys, x, y);
}

void COptionsScreen::OnKeyDown(uint32_t key, int repeat, int flags)
{
    if (m_Sliding)
        return;
    if (m_WaitingForKey) {
        // The scan code, 0x100 added for extended keys, is the key map's index.
        const int code = flags & 0x1FF;
        m_Handled = true;
        // Scan code 1 is Escape: it ends the wait and leaves the binding as it was, so it can't be
        // bound here.
        if (code == 1) {
            m_WaitingForKey = false;
        } else if (!IsBindableKey(code)) {
            // A key that can't be bound leaves the wait on, so the player can try another.
            m_Owner->PlaySound("buttons\\messbox\\cancel.wav", false);
            return;
        } else {
            m_WaitingForKey = false;
            m_Owner->PlaySound("buttons\\messbox\\ok.wav", false);
            BindKey(code);
        }
        Draw();
        return;
    }
    // The base class goes first, and a key it has handled is not used a second time below.
    CInterfaceScreen::OnKeyDown(key, repeat, flags);
    if (m_Handled)
        return;
    // Marked as handled in advance; the default case takes this back for keys the screen does not
    // use.
    m_Handled = true;
    const SRow& row = m_Rows[static_cast<size_t>(m_Row)];
    // The cases are Windows virtual key codes: 13 Enter, 27 Escape, 33 and 34 Page Up and Page
    // Down, 37 to 40 left, up, right and down.
    switch (key) {
    case 13:
        if (row.action != 0)
            m_WaitingForKey = true;
        else if (row.option >= 0)
            AdvanceButton(row.option);
        m_Owner->PlaySound("buttons\\messbox\\ok.wav", false);
        Draw();
        break;
    case 27:
        Revert();
        m_Owner->PlaySound("buttons\\messbox\\cancel.wav", false);
        m_Owner->CloseTopScreen(kOptionsClosed);
        break;
    case 33: case 34:
        m_Owner->PlaySound("buttons\\save\\select.wav", false);
        SelectGroup(m_Group + (key == 33 ? -1 : 1));
        break;
    case 37: case 39:
        if (row.option >= 0 && m_Sliders[static_cast<size_t>(row.option)] != nullptr) {
            auto* slider = m_Sliders[static_cast<size_t>(row.option)];
            // Moves the slider one step within 0 and its range; m_Values is left for the next Tick
            // to update.
            slider->SetPos(std::clamp(slider->Position() + (key == 37 ? -1 : 1), 0, g_options[row.option].range));
        }
        break;
    case 38: StepRow(-1); break;
    case 40: StepRow(1); break;
    default: m_Handled = false; break;
    }
}

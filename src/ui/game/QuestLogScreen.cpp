#include "ui/game/QuestLogScreen.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <map>

#include "api/ClientAPI.h"
#include "client/WorldClient.h"
#include "core/base/StringHelpers.h"
#include "core/resources/TextManager.h"
#include "game/server/QuestDatabase.h"
#include "platform/Text.h"
#include "ui/framework/HotRegion.h"
#include "ui/framework/Interface3D.h"
#include "ui/framework/InterfaceSurface.h"
#include "ui/framework/ScrollText.h"
#include "ui/game/BattleScreen.h"

namespace {

constexpr uint32_t kQuestTextColour = 0xA7D7E4;

CTextManager* QuestTexts()
{
    return CBattleScreen::Client().GetTextManager();
}

std::string QuestLabel(const char* key)
{
    std::string out;
    if (CTextManager* texts = QuestTexts())
        texts->GetText(key, out);
    return out;
}

std::string QuestColour(int r, int g, int b)
{
    return std::string{'\x07', 'C', static_cast<char>(r), static_cast<char>(g), static_cast<char>(b)};
}

std::string QuestLower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

std::string TrimLine(std::string line)
{
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n'))
        line.pop_back();
    return line;
}

// Lines of a text entry: the first (the title) and the rest up to the next "#" line.
bool ReadQuestEntry(const std::string& entry, std::string& title, std::string& body)
{
    CTextManager* texts = QuestTexts();
    if (texts == nullptr || !texts->OpenEntry(entry))
        return false;
    std::string line;
    if (texts->ReadLine(line, false))
        title = TrimLine(line);
    while (texts->ReadLine(line, false)) {
        line = TrimLine(line);
        if (!line.empty() && line[0] == '#')
            break;
        body += (body.empty() ? "" : "\n") + line;
    }
    texts->CloseEntry();
    return true;
}

} // namespace

CInterfaceScreen* MakeQuestLogScreen(CInterface3D* owner, const std::string& zone)
{
    auto* log = new CQuestLogScreen(owner);
    log->SetContext(zone, false);
    return log;
}

std::string& CQuestLogScreen::RememberedQuest()
{
    static std::string remembered;
    return remembered;
}

CQuestLogScreen::CQuestLogScreen(CInterface3D* owner) : CInterfaceScreen(owner)
{
    SetLayoutRect(0, 0, 800, 600);
}

void CQuestLogScreen::SetContext(const std::string& zone, bool fromConversation)
{
    m_Context = zone;
    m_FromConversation = fromConversation;
}

void CQuestLogScreen::Create()
{
    m_DetailsPanel = new ScrollText(m_Owner, "", 60, 190, 384, 510, 10.0f);
    AddChild(m_DetailsPanel);
    AddSurface(new CInterfaceSurface(m_Owner, 50, 20, 390, 160, SURFACE_COLORKEY | SURFACE_SHOWN, true));
    AddSurface(new CInterfaceSurface(m_Owner, 410, 380, 750, 520, SURFACE_COLORKEY | SURFACE_SHOWN, true));
    AddHotRegion()->SetRect(363, 536, 437, 584);
    GetHotRegions()[0]->SetTipTooltip(80102, 1, 0);
    for (int k = 0; k < kRows; ++k) {
        CHotRegion* row = AddHotRegion();
        row->SetRect(60, 30 + 24 * k, 360, 54 + 24 * k);
        row->SetTipTooltip(80111, 1, 0);
    }
    ShowZone(m_Context);
    m_Owner->ShowScreenTutorial(false);
}

void CQuestLogScreen::ShowZone(const std::string& zone)
{
    m_Zone = zone;
    std::map<std::string, float> variables;
    const std::string prefix = "q." + zone + ".";
    CClientAPI::CollectVariables(prefix, variables);
    m_Quests.clear();
    for (const auto& [name, value] : variables) {
        if (value == 0.0f || name.size() <= prefix.size())
            continue;
        const std::string quest = name.substr(prefix.size());
        // Sub-objectives ("q.zone.quest.sub") are not quests of their own.
        if (quest.find('.') == std::string::npos)
            m_Quests.push_back(quest);
    }
    // By decreasing order number; quests the database does not know come first.
    std::stable_sort(m_Quests.begin(), m_Quests.end(), [](const std::string& a, const std::string& b) {
        const CQuestRecord* ra = g_questDatabase.FindQuest(a);
        const CQuestRecord* rb = g_questDatabase.FindQuest(b);
        if (ra == nullptr || rb == nullptr)
            return ra == nullptr && rb != nullptr;
        return static_cast<uint32_t>(rb->order) < static_cast<uint32_t>(ra->order);
    });
    const std::string wanted = QuestLower(m_FromConversation ? m_Owner->GetQuestTag() : RememberedQuest());
    m_Selected = m_Quests.empty() ? -1 : 0;
    for (size_t i = 0; i < m_Quests.size(); ++i)
        if (QuestLower(m_Quests[i]) == wanted)
            m_Selected = static_cast<int>(i);
    RememberedQuest() = m_Selected >= 0 ? m_Quests[static_cast<size_t>(m_Selected)] : std::string();
    m_Offset = 0;
    m_Shown = -2;

    // The zone's title and description.
    if (GetSurfaces().size() > 1) {
        CInterfaceSurface* text = GetSurfaces()[1];
        text->GetDC();
        text->Clear();
        std::string title, body;
        if (ReadQuestEntry("zone " + zone, title, body)) {
            text->DrawText(title.c_str(), RECT{0, 5, 340, 25}, 1, 0x31B3FF, DT_CENTER, true);
            text->DrawText(body.c_str(), RECT{10, 25, 330, 140}, 1, kQuestTextColour, DT_CENTER | DT_WORDBREAK, true);
        }
        text->ReleaseDC();
    }
    ScrollToSelection();
    if (m_Quests.empty()) {
        DrawQuestList();
        ShowQuestDetails();
    }
}

void CQuestLogScreen::DrawQuestList()
{
    m_Rows.clear();
    CInterfaceSurface* list = GetSurfaces().empty() ? nullptr : GetSurfaces()[0];
    if (list != nullptr) {
        list->GetDC();
        list->Clear();
    }
    for (int k = 0; k < kRows && m_Offset + k < static_cast<int>(m_Quests.size()); ++k) {
        const std::string& quest = m_Quests[static_cast<size_t>(m_Offset + k)];
        std::string title, body;
        if (!ReadQuestEntry("quest " + quest, title, body) || title.empty())
            title = quest;
        const int state = static_cast<int>(CClientAPI::GetVariable("q." + m_Zone + "." + quest));
        m_Rows.emplace_back(title, state);
        if (list != nullptr)
            list->DrawText(title.c_str(), RECT{36, 13 + 24 * k, 320, 34 + 24 * k}, 1, kQuestTextColour, 0, true);
    }
    if (list != nullptr)
        list->ReleaseDC();
}

void CQuestLogScreen::ShowQuestDetails()
{
    if (m_Selected == m_Shown)
        return;
    m_Shown = m_Selected;
    m_Details.clear();
    if (m_Selected >= 0 && m_Selected < static_cast<int>(m_Quests.size())) {
        const std::string& quest = m_Quests[static_cast<size_t>(m_Selected)];
        RememberedQuest() = quest;
        std::string title, body;
        if (ReadQuestEntry("quest " + quest, title, body)) {
            m_Details = QuestColour(228, 215, 167) + " " + body + "\n ";
            if (const CQuestRecord* record = g_questDatabase.FindQuest(quest)) {
                m_Details += QuestColour(255, 255, 255) + " ";
                char line[256];
                if (record->experience > 0) {
                    std::snprintf(line, sizeof line, "%s %d\n ", QuestLabel("obj_cost_exp").c_str(), static_cast<int>(record->experience));
                    m_Details += line;
                }
                if (record->money > 0) {
                    std::snprintf(line, sizeof line, "%s %d\n ", QuestLabel("obj_cost_money").c_str(), static_cast<int>(record->money));
                    m_Details += line;
                }
            }
        }
    }
    if (m_DetailsPanel != nullptr)
        m_DetailsPanel->SetText(m_Details.c_str());
}

void CQuestLogScreen::ScrollToSelection()
{
    if (m_Quests.empty())
        return;
    m_Selected = std::clamp(m_Selected, 0, static_cast<int>(m_Quests.size()) - 1);
    if (m_Selected >= m_Offset + kRows)
        m_Offset = m_Selected - (kRows - 1);
    if (m_Selected < m_Offset)
        m_Offset = m_Selected;
    DrawQuestList();
    ShowQuestDetails();
}

void CQuestLogScreen::OnLButtonDown(uint32_t keys, int x, int y)
{
    CInterfaceScreen::OnLButtonDown(keys, x, y);
    const int r = HotRegionAt(x, y);
    if (r == 0) {
        m_Owner->PlaySound("buttons\\tutorial\\ok.wav", false);
        m_Owner->CloseTopScreen(0);
    } else if (r >= 1 && r <= kRows && m_Offset + r - 1 < static_cast<int>(m_Quests.size())) {
        m_Owner->PlaySound("buttons\\objectives\\select.wav", false);
        m_Selected = m_Offset + r - 1;
        DrawQuestList();
        ShowQuestDetails();
    }
}

void CQuestLogScreen::OnKeyDown(uint32_t key, int repeat, int flags)
{
    CInterfaceScreen::OnKeyDown(key, repeat, flags);
    int step = 0;
    switch (key) {
    case 13:
    case 27:
        m_Owner->PlaySound("buttons\\tutorial\\ok.wav", false);
        m_Owner->CloseTopScreen(0);
        SetHandled(true);
        return;
    case 33: step = -kRows; break;
    case 34: step = kRows; break;
    case 38: step = -1; break;
    case 40: step = 1; break;
    default: break;
    }
    if (step != 0) {
        m_Owner->PlaySound("buttons\\objectives\\select.wav", false);
        m_Selected += step;
        ScrollToSelection();
        SetHandled(true);
    }
}

// Quest values from the server: the interface hears of them (its message lines and quest tag), and
// each client object with a quest name shows the state of the local player's named value for that
// quest (0 open, 1 taken, anything else done).
#include "client/WorldClient.h"
#include "game/players/Player.h"
#include "world/objects/MapObject.h"

void CWorldClient::OnQuestEvent(const std::string& name, float value)
{
    if (interfaceListener != nullptr)
        interfaceListener->OnQuestEvent(name.c_str(), value);
    OnQuestVariable(name, value);
}

void CWorldClient::OnQuestVariable(const std::string& name, float value)
{
    // The quest part is everything after the name's second dot.
    const size_t first = name.find('.');
    const size_t second = first == std::string::npos ? first : name.find('.', first + 1);
    if (second == std::string::npos)
        return;
    const std::string quest = name.substr(second + 1);
    for (auto& [key, object] : objects)
        if (object->questName == quest)
            object->SetQuestState(value);
    // A completed quest of this zone's (a plain quest name) sends the bird to the first hero.
    if (value == 2.0f && quest.find('.') == std::string::npos && m_localPlayer != nullptr &&
        !m_localPlayer->party.heroes.empty())
        StartQuestCreature(m_localPlayer->party.heroes.front().unitKey);
}

void CWorldClient::RefreshQuestStates()
{
    if (m_localPlayer == nullptr)
        return;
    for (auto& [key, object] : objects)
        if (!object->questName.empty())
            object->SetQuestState(m_localPlayer->party.values.Get(QuestVariableName(object->questName)));
}

std::string CWorldClient::QuestVariableName(const std::string& quest) const
{
    const bool partyZone = m_localPlayer != nullptr && !m_localPlayer->party.zone.empty();
    return "q." + (partyZone ? m_localPlayer->party.zone : zoneName) + "." + quest;
}

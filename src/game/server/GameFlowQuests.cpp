// Quests and briefings of network games: quest packs (".mq" archives in the maps folder) bring their
// own quests, map-list zones and texts; the host offers one quest per map; the local player's quest
// and briefing variables are rebuilt from the quest state that the network game replicates.
//
// Quest packs may come from another player (the host sends them), so a pack is checked as an
// archive before the text base takes it, and quest and zone names are plain names.
#include "game/server/GameFlow.h"

#include <algorithm>
#include <cstdio>

#include "core/base/StringHelpers.h"
#include "core/math/IsaacRandom.h"
#include "core/resources/MappedResource.h"
#include "core/resources/TextManager.h"
#include "game/players/MapList.h"
#include "game/players/Player.h"
#include "game/server/AppPaths.h"
#include "game/server/QuestDatabase.h"
#include "net/Network.h"
#include "platform/FileSystem.h"
#include "platform/NoCase.h"
#include "runtime/ConsoleStream.h"

namespace {

// A quest pack larger than this is neither read nor sent.
constexpr uint64_t kMaxQuestPackBytes = 32u << 20;

// A quest or file name from a pack's title or a peer: no path, nothing that leaves the folder.
bool IsPlainQuestName(const std::string& name)
{
    // Two dots are refused anywhere in the name, so "a..b" fails as well as "..".
    if (name.empty() || name.size() > 64 || name.find("..") != std::string::npos)
        return false;
    // The cast keeps bytes above 127 from counting as control characters. The characters "*" and
    // "?" are refused because they are wildcards in file searches.
    return std::all_of(name.begin(), name.end(), [](char c) {
        return static_cast<unsigned char>(c) >= 0x20 && c != '/' && c != '\\' && c != ':' && c != '*' && c != '?';
    });
}

// Opens a pack only when it is an intact archive: a damaged pack from the network is refused with
// a line instead of being reported as broken installation data.
class CQuestPackReader : public CMappedResource {
public:
    // Works in two steps: the directory is parsed from a plain file handle, and only if that
    // succeeds is the pack opened in the usual way.
    bool OpenChecked(const std::string& path)
    {
        std::FILE* file = platform::OpenFile(path, "rb");
        if (file == nullptr)
            return false;
        const bool intact = CResourceDirectory::LoadDirectory(file) == ELoad::Ok;
        std::fclose(file);
        // The entries from the trial parse are dropped, so that OpenResource begins with an empty
        // directory.
        ClearDirectory();
        return intact && OpenResource(path.c_str(), false) != 0;
    }
};

// Puts the name into the path unchecked; callers must have passed it through IsPlainQuestName,
// directly or through LoadQuestTexts.
std::string QuestPackPath(const std::string& quest)
{
    return GetMapsFolder() + quest + ".mq";
}

bool BeginsWith(const std::string& text, const char* prefix)
{
    // With start position 0, rfind can match only at the very beginning, so the rest of the text
    // is not searched.
    return text.rfind(prefix, 0) == 0;
}

} // namespace

std::string GetMapsFolder()
{
    return g_appPaths.workPath + "maps\\";
}

// Sorts maps into four classes by their whole name, ignoring case: "Zone13" gives 1, "zone18"
// gives 2, and a name in none of the lists, such as "zone10", gives 3. ChooseNetworkQuests picks
// quests by this number.
int32_t GetIslandClass(const std::string& mapName)
{
    static const char* const kFirst[] = {"zone2", "zone3", "zone3obr", "zone4", "zone5", "zone6", "zone7", "zone8", "zone9"};
    for (const char* name : kFirst)
        if (platform::EqualNoCase(mapName, name))
            return 0;
    if (platform::EqualNoCase(mapName, "zone12") || platform::EqualNoCase(mapName, "zone13"))
        return 1;
    if (platform::EqualNoCase(mapName, "zone17") || platform::EqualNoCase(mapName, "zone18"))
        return 2;
    return 3;
}

bool QuestFileExists(const std::string& fileName)
{
    // The name is tested first, so one with a path in it is never looked up on disk.
    return IsPlainQuestName(fileName) && platform::FileExists(GetMapsFolder() + fileName);
}

// Takes the full file name with its extension. The atomic write means that a failure does not
// leave half a pack under the final name.
bool WriteQuestFile(const std::string& fileName, const std::vector<uint8_t>& data)
{
    if (!IsPlainQuestName(fileName)) {
        NetOut() << "Refusing the quest file name " << fileName << "\n";
        return false;
    }
    platform::CreateDirectory(GetMapsFolder());
    return platform::WriteFileAtomic(GetMapsFolder() + fileName, data.data(), data.size());
}

// Builds the variable's name from the first "#show" in the briefing whose speaker is not the hero.
// If the entry "briefing abc_1" shows Hero and then Smith, the result is "b.Smith.abc_1"; without
// texts, entry or other speaker it is "b.elder.abc_1". The result therefore depends on which quest
// texts are loaded at the time.
std::string CGameFlow::GetBriefingVariable(const std::string& quest) const
{
    std::string speaker;
    CTextManager* texts = host != nullptr ? host->GetTextBase() : nullptr;
    if (texts != nullptr && texts->OpenEntry("briefing " + quest)) {
        CStringArray words;
        while (texts->ReadWords(words, true)) {
            if (words.size() > 1 && words[0] == "#show" && !platform::EqualNoCase(words[1], "Hero")) {
                speaker = words[1];
                break;
            }
        }
        texts->CloseEntry();
    }
    return speaker.empty() ? "b.elder." + quest : "b." + speaker + "." + quest;
}

// For "abc_1" the last two characters are cut off and the pack "abc" is loaded. This must happen
// before the variable is named, since the speaker is looked up in those texts. Only the underscore
// is tested, not the character after it.
void CGameFlow::AddNetworkQuest(const std::string& briefing)
{
    // A quest name with "_" and a digit: the quest's texts come with it.
    if (briefing.size() > 2 && briefing[briefing.size() - 2] == '_')
        LoadQuestTexts(briefing.substr(0, briefing.size() - 2));
    if (CPlayer* local = host != nullptr ? host->GetLocalPlayer() : nullptr)
        local->party.values.Set(GetBriefingVariable(briefing), 1.0f);
}

// The name is worked out anew, so the quest's texts must still be loaded: without them it may fall
// back to "elder", and the variable set earlier would stay.
void CGameFlow::RemoveNetworkQuest(const std::string& briefing)
{
    if (CPlayer* local = host != nullptr ? host->GetLocalPlayer() : nullptr)
        local->party.values.Remove(GetBriefingVariable(briefing));
}

// Returns true when the pack is in the text base, whether added now or by an earlier call. Without
// a host there is no text base, and the call does nothing.
bool CGameFlow::LoadQuestTexts(const std::string& quest)
{
    CTextManager* texts = host != nullptr ? host->GetTextBase() : nullptr;
    if (texts == nullptr || !IsPlainQuestName(quest))
        return false;
    const std::string path = QuestPackPath(quest);
    if (!platform::FileExists(path))
        return false;
    // This comes before the test for packs already added, so an open server is given the pack even
    // when its texts were loaded earlier. A pack above the size limit is not published, yet its
    // texts can still load here.
    if (CNetServer* server = g_serverLink.Get(); server != nullptr && !server->IsClosed()) {
        std::vector<uint8_t> bytes;
        if (platform::ReadWholeFile(path, bytes, kMaxQuestPackBytes))
            server->PublishQuestFile(quest + ".mq", bytes);
    }
    // The path identifies a pack; adding it once keeps AddArchive and the later RemoveArchive in
    // pairs.
    if (std::find(addedQuestArchives.begin(), addedQuestArchives.end(), path) != addedQuestArchives.end())
        return true;
    CQuestPackReader probe;
    if (!probe.OpenChecked(path)) {
        NetOut() << "The quest pack " << quest << ".mq is no archive\n";
        return false;
    }
    probe.Close();
    addedQuestArchives.push_back(path);
    texts->AddArchive(path);
    return true;
}

// Takes back only the texts. Quest registries and map-list zones stay, and loadedQuestFolders
// still remembers them.
void CGameFlow::RemoveQuestTexts()
{
    if (CTextManager* texts = host != nullptr ? host->GetTextBase() : nullptr)
        for (const std::string& path : addedQuestArchives)
            texts->RemoveArchive(path);
    addedQuestArchives.clear();
}

// Loads a pack's texts, then its quest registry, then its zones. The texts come first because
// map.txt is read through the text base.
void CGameFlow::LoadQuestFolder(const std::string& quest)
{
    CTextManager* texts = host != nullptr ? host->GetTextBase() : nullptr;
    if (texts == nullptr || !LoadQuestTexts(quest))
        return;
    // Texts may be removed and added again many times, but the registry and the zones outlive that
    // and must not be read in twice.
    if (std::find(loadedQuestFolders.begin(), loadedQuestFolders.end(), quest) != loadedQuestFolders.end())
        return;
    // The registry is read from the pack itself, the archive that the text base just took.
    CQuestPackReader pack;
    if (!pack.OpenChecked(QuestPackPath(quest)))
        return;
    uint32_t size = 0;
    // The buffer comes from the pack and is given back with CloseFile, so the parsing has to be
    // finished before that.
    uint8_t* registry = pack.GetResource((quest + "\\quest.reg").c_str(), &size);
    if (registry == nullptr)
        return;
    ParseQuestRegistry(registry, size);
    pack.CloseFile(registry);
    g_mapList.LoadFile(*texts, quest + "\\map.txt");
    // Noted only at the end, so a pack whose registry could not be read is tried again on the next
    // call.
    loadedQuestFolders.push_back(quest);
}

// Fills the list of quests a host can offer. A filled list is kept; an empty one is searched for
// again on each call.
void CGameFlow::BuildNetworkQuestList()
{
    if (!networkQuests.empty())
        return;
    const std::vector<std::string> files = platform::FindFiles(GetMapsFolder() + "*.mq");
    for (const std::string& file : files) {
        // Cuts the three characters of ".mq", so "abc.mq" becomes the quest "abc".
        const std::string quest = file.substr(0, file.size() - 3);
        if (!IsPlainQuestName(quest))
            continue;
        LoadQuestFolder(quest);
        // Texts are dropped after each pack, so that the packs do not pile up in the text base;
        // the zones just read stay in the map list for the lookup below.
        RemoveQuestTexts();
        // A quest is offered only if the map list has a zone of the same name, which supplies its
        // map and so its island class.
        if (const CMapZone* zone = g_mapList.FindZone(quest))
            networkQuests.push_back({quest, zone->mapFile, GetIslandClass(zone->mapFile)});
    }
}

// Adds one random quest for each map of the island class to the names, without clearing what they
// already hold.
void CGameFlow::ChooseNetworkQuests(std::vector<std::string>& names, int32_t islandClass, const std::string& excluded)
{
    std::vector<SNetworkQuest> remaining;
    for (const SNetworkQuest& quest : networkQuests)
        if (quest.islandClass == islandClass)
            remaining.push_back(quest);
    while (!remaining.empty()) {
        const std::string map = remaining.front().map;
        std::vector<SNetworkQuest> group;
        // Moves all quests on the front entry's map into the group. The front entry itself always
        // matches, so the list shrinks on each pass and the loop ends.
        std::erase_if(remaining, [&](const SNetworkQuest& quest) {
            if (quest.map != map)
                return false;
            group.push_back(quest);
            return true;
        });
        // The excluded quest gives way only when its map has others: from "a" and "b" with "a"
        // excluded, "b" is taken, while a lone "a" is still chosen.
        if (group.size() > 1)
            std::erase_if(group, [&](const SNetworkQuest& quest) { return quest.name == excluded; });
        // Possible when all entries of a larger group bear the excluded name; the draw below would
        // then divide by zero.
        if (group.empty())
            continue;
        names.push_back(group[GetIsaacRandom().Next() % group.size()].name);
    }
}

// Rebuilds the local player's variables from nothing out of the client's replicated state. The
// steps build on each other: texts before briefings, because texts give the speakers' names, and
// quest folders before the shared variables are announced to the host.
void CGameFlow::InitNetworkQuests()
{
    CNetClient* client = g_clientLink.Get();
    if (client == nullptr || client->IsClosed())
        return;
    RemoveQuestTexts();
    CPlayer* local = host != nullptr ? host->GetLocalPlayer() : nullptr;
    if (local == nullptr)
        return;
    CVarMap& values = local->party.values;
    // The one value carried over; it has to be read before the clearing.
    const float construction = values.Get("constr.current");
    values.Clear();
    values.Set("constr.current", construction);

    if (CCurrentQuestMessage* quest = client->GetCurrentQuest(); IsAlive(quest))
        LoadQuestTexts(quest->m_Text);

    static const char* const kStarts[4][2] = {
        {"b.smith.constr_1", "intro_1"},
        {"b.Shopper.constr_3", "intro_2"},
        {"b.kuzn.constr_4", "intro_3"},
        {"b.golem.constr_5", "intro_4"},
    };
    std::string intro;
    // The kind indexes the four rows of kStarts, so a value outside 0 to 3 sets no start variable
    // and no introduction.
    if (client->m_SessionKind >= 0 && client->m_SessionKind <= 3) {
        values.Set(kStarts[client->m_SessionKind][0], 1.0f);
        intro = kStarts[client->m_SessionKind][1];
    }
    if (!intro.empty()) {
        // Each start has two introductions: kind 0 gives "intro_1q" and "intro_1k".
        for (const char* suffix : {"q", "k"}) {
            const std::string name = GetBriefingVariable(intro + suffix);
            if (values.Get(name) <= 1.0f)
                values.Set(name, 1.0f);
        }
    }
    for (const auto& briefing : client->GetQuestStates())
        if (IsAlive(briefing.Get()))
            AddNetworkQuest(briefing->m_Text);
    for (const auto& variable : client->GetQuestVariables()) {
        if (!IsAlive(variable.Get()) || !BeginsWith(variable->m_Name, "q."))
            continue;
        // From "q.abc.step" the rest is "abc.step" and the folder loaded is "abc". Names without a
        // second dot, or with nothing before it, name no folder.
        const std::string rest = variable->m_Name.substr(2);
        const size_t dot = rest.find('.');
        if (dot != std::string::npos && dot > 0)
            LoadQuestFolder(rest.substr(0, dot));
    }
    std::vector<SSharedVariable> shared;
    for (const auto& variable : client->GetQuestVariables())
        if (IsAlive(variable.Get()))
            shared.push_back({variable->m_Name, variable->m_Value, static_cast<uint32_t>(variable->m_Serial)});
    ApplySharedVariables(shared, *local);
    // The clearing above removed the network game's own variable as well, so it is decided again
    // at the end.
    UpdateNetworkGameVariable();
}

// Announces quest variables in the order of their serials and sets the values. With
// nextQuestSerial 5, a record 6 waits until 5 has arrived; then both are announced and the counter
// stands at 7. If the highest number seen is already 8 or more, the gap is no longer waited for.
void CGameFlow::ApplySharedVariables(const std::vector<SSharedVariable>& records, CPlayer& local)
{
    CVarMap& values = local.party.values;
    if (local.mode != kGameZone) {
        // Outside a game zone everything is set silently, and the next game zone starts over.
        for (const SSharedVariable& record : records) {
            highestQuestSerial = std::max(highestQuestSerial, record.serial);
            values.Set(record.name, record.value);
        }
        // With the counter at 0, nearly the whole history lies ahead of it, so the next game zone
        // announces it again.
        nextQuestSerial = 0;
        return;
    }
    // Keeps the lower bound of the catch-up range. With 5 here and 9 as the highest seen, the
    // counter jumps to 10 and serials 5 to 9 are due; without a jump the range is empty. The
    // highest number does not yet include this call's records, so a jump they cause comes with the
    // next call.
    const uint32_t old = nextQuestSerial;
    // Far behind: everything up to the highest number seen is announced at once, in order.
    if (highestQuestSerial > old + 2)
        nextQuestSerial = highestQuestSerial + 1;
    std::vector<const SSharedVariable*> due;
    for (const SSharedVariable& record : records) {
        highestQuestSerial = std::max(highestQuestSerial, record.serial);
        if (record.serial >= old && record.serial < nextQuestSerial)
            due.push_back(&record);
    }
    // Records arrive in no promised order; the stable sort keeps those with equal serials as they
    // came.
    std::stable_sort(due.begin(), due.end(),
                     [](const SSharedVariable* a, const SSharedVariable* b) { return a->serial < b->serial; });
    for (const SSharedVariable* record : due)
        ApplyQuestVariable(record->name, record->value);
    // Then, in passes until one applies nothing, whatever continues the sequence.
    bool applied = true;
    while (applied) {
        applied = false;
        for (const SSharedVariable& record : records) {
            // Raising the counter here can make a record earlier in the list the next one, which
            // is why another pass follows.
            if (record.serial == nextQuestSerial) {
                ApplyQuestVariable(record.name, record.value);
                ++nextQuestSerial;
                applied = true;
            }
            // Records still ahead of the sequence are held back, so their values do not show
            // before their announcement. Older ones are written again without being announced.
            if (record.serial <= nextQuestSerial)
                values.Set(record.name, record.value);
        }
    }
}

// Only names starting with "q." are announced to the host; other variables just have their values
// set by the caller.
void CGameFlow::ApplyQuestVariable(const std::string& name, float value)
{
    if (BeginsWith(name, "q.") && host != nullptr)
        host->OnQuestVariable(name, value);
}

void CGameFlow::SendQuestMessage(const std::string& text)
{
    if (CNetClient* client = g_clientLink.Get(); client != nullptr && !client->IsClosed())
        client->SendTextMessage(1, text);
}

// False can also mean that this program has no open server, so it does not prove that the quest is
// still running.
bool CGameFlow::QuestFinished(const std::string& quest)
{
    CNetServer* server = g_serverLink.Get();
    return server != nullptr && !server->IsClosed() && server->QuestFinished(quest);
}

// The quest replicated to the client comes first; the server's own is asked only when the client
// is closed or has no live quest. The result is the first word read from the entry "quest <name>",
// or the bare name if there is no such text.
std::string CGameFlow::GetNetworkQuestTitle() const
{
    std::string name;
    if (CNetClient* client = g_clientLink.Get(); client != nullptr && !client->IsClosed() && IsAlive(client->GetCurrentQuest()))
        name = client->GetCurrentQuest()->m_Text;
    else if (CNetServer* server = g_serverLink.Get(); server != nullptr && !server->IsClosed())
        name = server->GetCurrentQuestName();
    if (name.empty())
        return name;
    CTextManager* texts = host != nullptr ? host->GetTextBase() : nullptr;
    std::string title;
    if (texts != nullptr && texts->OpenEntry("quest " + name) && texts->ReadWord(title)) {
        texts->CloseEntry();
        return title;
    }
    if (texts != nullptr)
        texts->CloseEntry();
    return name;
}

// The briefing script: a text entry "briefing <topic>" whose command lines show and hide the
// participants, set the camera and animation of the next phrase and speak the phrases. The screen
// plays it one phrase at a time; at its end the rewards of the briefing record are listed and the
// player's click completes the briefing on the server.
#include "core/base/StringHelpers.h"
#include "ui/game/conversation/ConversationScreen.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>

#include "api/AppAPI.h"
#include "api/ClientAPI.h"
#include "api/ServerAPI.h"
#include "client/Camera.h"
#include "client/WorldClient.h"
#include "core/math/CrtRand.h"
#include "core/objects/ClassIds.h"
#include "core/objects/NameObjectId.h"
#include "core/resources/TextManager.h"
#include "game/players/Player.h"
#include "game/players/PlayerServer.h"
#include "game/server/GameFlow.h"
#include "game/server/QuestDatabase.h"
#include "game/server/WorldServer.h"
#include "models/interface/I3DFigure.h"
#include "platform/FileSystem.h"
#include "platform/NoCase.h"
#include "sound/MusicSystem.h"
#include "sound/SoundManager.h"
#include "ui/framework/ScrollText.h"
#include "world/items/Item.h"
#include "world/items/ItemDatabase.h"
#include "world/units/Unit.h"
#include "world/units/server/UnitServer.h"

namespace {

// The time a phrase stays up grows with the bytes of its text, not its letters.
constexpr float kSecondsPerByte = 0.05f;
constexpr float kFirstPhraseExtra = 1.0f;

// Builds a five-byte colour code for the scroll text. The parts should not be zero: the finished
// line is passed on with c_str(), where a zero byte would end it early.
std::string ScriptColour(int r, int g, int b)
{
    return std::string{'\x07', 'C', static_cast<char>(r), static_cast<char>(g), static_cast<char>(b)};
}

// A leading decimal integer, 0 when the word does not start with one.
int LeadingInt(const std::string& word)
{
    return std::atoi(word.c_str());
}

// The server side of the local player, who is player 0. Null when there is no such player or the
// connection is of another kind, so callers test the result.
CPlayerServer* LocalServerEnd()
{
    CPlayer* player = g_worldServer.GetPlayer(0);
    return player != nullptr ? dynamic_cast<CPlayerServer*>(player->GetConnection()) : nullptr;
}

std::string ScriptText(const char* key)
{
    std::string out;
    if (CTextManager* texts = g_worldClient.GetTextManager())
        texts->GetText(key, out);
    return out;
}

// The first line of a text entry, or nothing when the entry is missing.
bool EntryTitle(const std::string& entry, std::string& title)
{
    CTextManager* texts = g_worldClient.GetTextManager();
    if (texts == nullptr || !texts->OpenEntry(entry))
        return false;
    texts->ReadLine(title, false);
    texts->CloseEntry();
    // Line ends and padding would otherwise end up inside the reward line.
    while (!title.empty() && (title.back() == '\r' || title.back() == ' '))
        title.pop_back();
    return true;
}

// The item line of an item made from its name, or nothing when the name makes no item.
bool ItemLineOf(const std::string& name, std::string& line)
{
    CTextManager* texts = g_worldClient.GetTextManager();
    CItem* item = g_worldClient.GetItemManager()->CreateItemByName(name);
    if (item == nullptr)
        return false;
    if (texts != nullptr)
        texts->FormatItemLine(*item, line);
    // The item was made only to be described, so the reference is given back at once.
    item->Release();
    return true;
}

} // namespace

bool CConversationScreen::IsSpeechTopic(const std::string& topic)
{
    // The topic names a folder of the speech archive: only a plain name may (a topic that came from
    // a peer or a save must not lead the path out of it).
    return platform::IsPlainFileName(topic, kLongestSpeechTopic);
}

// Voice 0 picks folder "t", any other value "s": topic "wolf", number 3, voice 1 gives
// "s\briefing\wolf\3.mp3". A topic that is not a plain name gives an empty path.
std::string CConversationScreen::SpeechPath(const std::string& topic, int number, int voice)
{
    if (!IsSpeechTopic(topic))
        return {};
    char path[512];
    std::snprintf(path, sizeof path, "%s\\briefing\\%s\\%d.mp3", voice == 0 ? "t" : "s", topic.c_str(), number);
    return path;
}

// A negative handle means nothing is playing. It is reset even without a sound manager, so calling
// this twice does no harm.
void CConversationScreen::StopSpeech()
{
    if (speech >= 0)
        if (CSoundManager* sound = g_worldClient.GetSoundManager())
            sound->StopSound(speech);
    speech = -1;
}

// Loads the whole script before anything is played. The text entry can then be closed before the
// reward texts open others, and PlayBriefingStep can look ahead for further phrases. Without an
// entry the screen goes to the free state and no step is played.
void CConversationScreen::BeginBriefing()
{
    StopSpeech();
    if (CMusicSystem* music = g_worldClient.GetMusicSystem())
        music->FadeOut();
    script.clear();
    scriptPosition = 0;
    CTextManager* texts = g_worldClient.GetTextManager();
    if (texts == nullptr || !texts->OpenEntry("briefing " + currentTopic)) {
        state = STATE_FREE;
        return;
    }
    // Every command line in order; a phrase takes the text after its line up to the next "#".
    while (texts->FindLine(nullptr) != 0) {
        SScriptCommand command;
        if (texts->ReadWords(command.words, true) == 0)
            break;
        if (!command.words.empty() && platform::EqualNoCase(command.words[0], "#phrase"))
            texts->ReadText(command.text, true);
        script.push_back(std::move(command));
    }
    texts->CloseEntry();

    if (CPlayerServer* end = LocalServerEnd())
        end->SendStatusByte(kStatusBriefing, 0);
    // The player's view is kept as an eye point and a point one view axis ahead of it, the pair
    // EndBriefing passes to SendCameraMove.
    if (CCamera* camera = g_worldClient.GetCamera()) {
        savedCameraPosition = camera->GetEye();
        const CVector axis = camera->GetViewAxis();
        savedCameraTarget = CVector{savedCameraPosition.x + axis.x, savedCameraPosition.y + axis.y,
                                    savedCameraPosition.z + axis.z};
    }
    transcript.clear();
    if (textPanel != nullptr)
        textPanel->SetText("");
    state = STATE_PHRASE;
    // Must be set before the first step, which uses it for the longer display time and the opening
    // camera preset.
    firstPhrase = true;
    PlayBriefingStep(false);
}

// The transcript takes every line, shown or not. While skipping, the panel is left alone and later
// filled from the transcript in one go.
void CConversationScreen::AddLine(const std::string& line, bool toPanel)
{
    transcript += line;
    if (toPanel && textPanel != nullptr)
        textPanel->AddText(line.c_str());
}

// Runs commands up to and including the next "#phrase", then speaks and stages that phrase. The
// settings are locals, so "#camera", "#animation" and "#nolips" hold for one phrase only. With
// skip, a call still handles one phrase, but its text goes only to the transcript, no speech
// starts, and staging is left out until the last phrase.
void CConversationScreen::PlayBriefingStep(bool skip)
{
    bool lips = true, explicitCamera = false, lastPhrase = true, phraseSeen = false;
    int preset = -1, animation = -1;
    float angle = 0.0f, distance = 0.0f, height = 0.0f;
    lastWords.clear();
    bool endOfScript = true;

    while (scriptPosition < script.size()) {
        const SScriptCommand& command = script[scriptPosition++];
        // After the loop these are the words of the last command read: the phrase's own line, or
        // the script's final command when no phrase was left. The staging below takes the
        // speaker's name from them.
        lastWords = command.words;
        const std::string word = command.words.empty() ? std::string() : platform::LowerCase(command.words[0]);
        if (word == "#nolips") {
            lips = false;
            continue;
        }
        // The remaining commands need an argument. A "#phrase" without a speaker is passed over
        // here too, which is why words[1] can be used freely below.
        if (command.words.size() < 2)
            continue;
        if (word == "#show") {
            // Scripts count places from one: "#show key 3" becomes slot 2. Without a number the
            // slot is -1, and no picture is shown if the name is not a unit.
            ShowActor(command.words[1], command.words.size() > 2 ? LeadingInt(command.words[2]) - 1 : -1);
        } else if (word == "#hide") {
            // Any third word makes the actor run. While skipping, the actor is teleported.
            HideActor(command.words[1], skip, command.words.size() > 2);
        } else if (word == "#animation") {
            animation = LeadingInt(command.words[1]);
        } else if (word == "#camera") {
            preset = LeadingInt(command.words[1]);
            // The preset counts as a free shot only when angle, distance and height are all given;
            // with fewer words just the preset number is used.
            explicitCamera = command.words.size() >= 5;
            if (explicitCamera) {
                angle = static_cast<float>(std::atof(command.words[2].c_str()));
                distance = static_cast<float>(std::atof(command.words[3].c_str()));
                height = static_cast<float>(std::atof(command.words[4].c_str()));
            }
        } else if (word == "#phrase") {
            endOfScript = false;
            break;
        }
    }

    if (!endOfScript) {
        // The loop has already stepped past the phrase, so it is found one place back.
        const SScriptCommand& command = script[scriptPosition - 1];
        const std::string& named = command.words[1];
        const int32_t id = NameToObjectId(named.c_str());
        std::string speakerName = named;
        // The name shown is the unit's own, then the one known for its id in personNames, and at
        // last the word from the script.
        if (CUnit* unit = ClientUnit(id)) {
            speakerName = unit->GetName();
            if (speakerName.empty()) {
                auto it = personNames.find(id);
                speakerName = it != personNames.end() ? it->second : named;
            }
        }
        // The name is orange and the text pale, or grey when "#nolips" marked the phrase.
        const std::string line = ScriptColour(255, 179, 49) + " " + PlainScrollText(speakerName) + ":\n" +
                                 (lips ? ScriptColour(228, 215, 167) : ScriptColour(168, 168, 168)) + " " + command.text +
                                 "\n";
        transcript += line;
        // Looks for any "#phrase" still to come. If there is none, the reward lines follow this
        // phrase in the same step rather than needing another.
        lastPhrase = std::none_of(script.begin() + static_cast<std::ptrdiff_t>(scriptPosition), script.end(),
                                  [](const SScriptCommand& c) {
                                      return !c.words.empty() && platform::EqualNoCase(c.words[0], "#phrase");
                                  });
        phraseSeen = true;
        StopSpeech();
        if (!skip) {
            const int number = command.words.size() >= 3 ? LeadingInt(command.words[2]) : 0;
            if (number > 0 && IsSpeechTopic(currentTopic)) {
                // Picks one of two voices by chance. The quotient is 0 or 1 except when the draw
                // equals kCrtRandMax, where it is 2 and the remainder brings it back to 0.
                const int index = (2 * CrtRand() / kCrtRandMax) % 2;
                const std::string path = SpeechPath(currentTopic, number, index);
                if (CSoundManager* sound = g_worldClient.GetSoundManager())
                    speech = sound->PlaySound(path.c_str(), 256, 100, 0, 0, 0, 1, 1);
            }
            // A text of 100 bytes stays for 5 seconds, or 6 as the first phrase.
            phraseTime = static_cast<float>(command.text.size()) * kSecondsPerByte + (firstPhrase ? kFirstPhraseExtra : 0.0f);
            if (textPanel != nullptr)
                textPanel->AddText(line.c_str());
        }
        endOfScript = lastPhrase;
    }
    // Reached after the last phrase, and also when the rest of the script held no phrase at all.
    if (endOfScript)
        RewardLines(skip);
    if (skip && !lastPhrase)
        return;

    // Staging of the phrase.
    CServerAPI::SetUnitZ(hero, 0.0f);
    CServerAPI::SetUnitZ(partner, 0.0f);
    const std::string spoken = lastWords.size() > 1 ? lastWords[1] : std::string();
    // The camera moves only if the speaker is among the participants; a phrase by someone who was
    // never shown leaves the view as it is.
    for (const SParticipant& participant : participants) {
        if (!platform::EqualNoCase(participant.name, spoken))
            continue;
        if (explicitCamera) {
            // Presets 2, 3 and 4 aim at the hero, the partner and the second partner. If that unit
            // is absent the shot is dropped; other presets go on with -1, meaning no subject.
            const int32_t subject = preset == 2 ? hero : preset == 3 ? partner : preset == 4 ? secondPartner : -1;
            if (preset >= 2 && preset <= 4 && (subject < 0 || ClientUnit(subject) == nullptr))
                continue;
            SetCameraShot(subject, angle * 3.1415927f / 180.0f, distance, height);
        } else {
            // Without a preset from the script the first phrase gets 1. Later the speaker decides:
            // 2 for the hero, 4 for the second partner and 3 for anyone else.
            int chosen = preset;
            if (chosen <= 0)
                chosen = firstPhrase ? 1 : participant.unit == hero ? 2 : participant.unit == secondPartner ? 4 : 3;
            SetCameraPreset(chosen);
        }
    }
    if (!skip && phraseSeen) {
        for (const SParticipant& participant : participants) {
            if (platform::EqualNoCase(participant.name, spoken)) {
                CUnit* server = ServerUnit(participant.unit);
                CUnitServer* half = ServerHalf(participant.unit);
                // A scripted animation takes the place of the usual talking one. The watch for its
                // end is set before the order is given.
                if (animation > 0) {
                    if (server != nullptr && half != nullptr) {
                        half->BeginScriptedControl();
                        WatchAnimationEnd(half, true);
                        half->OrderPlayAnimationEntry(server->FindAnimationEntry(static_cast<uint32_t>(animation)));
                    }
                } else {
                    SetTalkAnimation(participant.unit, true);
                }
                SetLips(participant.unit, lips);
                speaker = participant.unit;
            } else {
                // Everyone but the speaker is quietened, so gestures and lips from the phrase
                // before do not carry on.
                SetTalkAnimation(participant.unit, false);
                SetLips(participant.unit, false);
            }
        }
    }
    firstPhrase = false;
    // The end of a skipped briefing: the panel gets the full transcript at once, scrolled to its
    // end, and the stage is left with nobody talking and no pictures.
    if (skip && lastPhrase) {
        if (textPanel != nullptr) {
            textPanel->SetText(transcript.c_str());
            textPanel->SetPos(textPanel->GetRange());
        }
        for (const SParticipant& participant : participants) {
            SetLips(participant.unit, false);
            SetTalkAnimation(participant.unit, false);
        }
        speaker = -1;
        for (size_t i = pictures.size(); i > 0; --i)
            RemovePicture(i - 1);
    }
}

// Only lists the rewards; nothing is handed out here. The state changes before the record is
// looked up, so a briefing without a record still finishes, just with no lines.
void CConversationScreen::RewardLines(bool skip)
{
    state = STATE_FINISHED;
    const CBriefingRecord* record = g_questDatabase.FindBriefing(currentTopic);
    if (record == nullptr)
        return;
    auto add = [this, skip](const std::string& text) {
        AddLine(ScriptColour(255, 255, 255) + " " + text + "\n", !skip);
    };
    char line[512];
    if (record->experience > 0.0f) {
        // The fraction is cut off, so 12.7 is listed as 12.
        std::snprintf(line, sizeof line, "%s %d", ScriptText("brief_get_exp").c_str(), static_cast<int>(record->experience));
        add(line);
    }
    if (record->money > 0.0f) {
        std::snprintf(line, sizeof line, "%s %d", ScriptText("brief_get_money").c_str(), static_cast<int>(record->money));
        add(line);
    }
    const std::string gotItem = ScriptText("brief_get_item");
    for (const std::string& name : record->giveItems) {
        std::string item;
        if (ItemLineOf(name, item))
            add(gotItem + " " + item);
    }
    const std::string lostItem = ScriptText("brief_lost_item");
    CPlayer* player = g_worldServer.GetPlayer(0);
    // In a network game, a topic starting with z also lists the quest items player 0 is holding as
    // lost, ahead of those the record names.
    if (g_gameFlow.IsNetworkGame() && !currentTopic.empty() && (currentTopic[0] == 'z' || currentTopic[0] == 'Z') &&
        player != nullptr) {
        CTextManager* texts = g_worldClient.GetTextManager();
        for (const auto& held : player->items) {
            CItem* item = held.Get();
            if (item == nullptr || item->GetClassId() != ClassId::CItemQuest || texts == nullptr)
                continue;
            std::string text;
            texts->FormatItemLine(*item, text);
            add(lostItem + " " + text);
        }
    }
    for (const std::string& name : record->removeItems) {
        std::string item;
        if (ItemLineOf(name, item))
            add(lostItem + " " + item);
    }
    auto questLines = [&](const CStringArray& quests, const char* key) {
        const std::string label = ScriptText(key);
        for (const std::string& quest : quests) {
            CStringArray parts;
            // A quest name needs exactly three parts, and the last names its text entry:
            // "a.b.wolf" takes its title from "quest wolf". Other shapes, or a missing entry, give
            // no line.
            SplitString(quest, parts, '.');
            std::string title;
            if (parts.size() == 3 && EntryTitle("quest " + parts[2], title))
                add(label + " " + title);
        }
    };
    questLines(record->giveQuests, "brief_get_quest");
    questLines(record->completeQuests, "brief_complete_quest");
    // The record's last word counts the special rewards.
    const int specials = static_cast<int>(record->carried10);
    if (specials > 0) {
        // The count is part of the text key: 3 reads "brief_get_specials_3".
        std::snprintf(line, sizeof line, "brief_get_specials_%d", specials);
        add(ScriptText(line));
    }
}

// A name that belongs to a unit on the client makes that unit a participant. Any other name is
// taken as a quest item and shown as a picture, provided the script gave it a place.
void CConversationScreen::ShowActor(const std::string& name, int slot)
{
    const int32_t id = NameToObjectId(name.c_str());
    if (ClientUnit(id) != nullptr) {
        // An earlier entry for the unit goes first, so it is never listed twice. The new entry
        // keeps the name as written here, and phrases are matched against that spelling.
        participants.erase(std::remove_if(participants.begin(), participants.end(),
                                          [id](const SParticipant& p) { return p.unit == id; }),
                           participants.end());
        participants.push_back(SParticipant{id, name});
        SendStatus(kStatusTopics, id);
        if (CUnit* server = ServerUnit(id)) {
            // The hero's equipment slot 0 is hidden while on stage; ReleaseParticipant shows it
            // again.
            if (id == hero)
                server->SetEquipmentSlot0Shown(false);
            WatchAnimationEnd(ServerHalf(id), true);
        }
        return;
    }
    if (slot < 0)
        return;
    // Showing the same item again replaces its picture, which also keeps the names in the picture
    // list unique.
    HideActor(name, false, false);
    std::string key = name;
    // "Old Key" is looked up as "old_key", while the picture keeps the script's spelling for
    // HideActor to find.
    std::replace(key.begin(), key.end(), ' ', '_');
    key = platform::LowerCase(key);
    const CQuestItemPrototype* record = g_itemDatabase.FindQuestItemPrototype(key);
    if (record == nullptr)
        return;
    static constexpr int kPlaces[7][2] = {{300, 300}, {500, 300}, {200, 300}, {400, 300}, {600, 300}, {75, 500}, {725, 500}};
    const float x = static_cast<float>(kPlaces[slot % 7][0]), y = static_cast<float>(kPlaces[slot % 7][1]);
    SPicture picture;
    picture.name = name;
    // Only the seven real places get a dark background and a border; higher slots reuse the
    // positions from the start without them.
    if (slot <= 6) {
        if ((picture.background = AddEmptyFigure()) != nullptr) {
            picture.background->BuildQuad(20.0f, 100.0f, x - 60, y - 60, x + 60, y + 60, 0, 0, 256, 256);
            picture.background->m_Texture = nullptr;
            picture.background->SetFlatColour(0xA0000000u);
        }
        if ((picture.frame = AddEmptyFigure()) != nullptr)
            picture.frame->BuildBorderedQuad(20.0f, 100.0f, x - 65, y - 65, x + 65, y + 65, 5.0f, 2, 254, 180, 249);
    }
    char figureName[64];
    std::snprintf(figureName, sizeof figureName, "initqu%ditem", record->figureNumber);
    picture.figure = AddFigure(figureName);
    // Without the item's figure no picture is recorded, so the background and border must go now:
    // nothing would remember them later.
    if (picture.figure == nullptr) {
        if (picture.background != nullptr)
            RemoveFigure(picture.background);
        if (picture.frame != nullptr)
            RemoveFigure(picture.frame);
        return;
    }
    // Beyond the seven places the pictures pile up half seen through.
    if (slot > 7)
        picture.figure->SetFlatColour(0x82FFFFFFu);
    // The item's 64-texel picture goes into the last rows of a texture of its own, where the
    // figure's coordinates find it.
    char textureName[64];
    std::snprintf(textureName, sizeof textureName, "quitem%04d", record->figureNumber);
    picture.texture = CreateTexture(256, 256, 32);
    if (picture.texture != nullptr) {
        LoadMmpToTexture(picture.texture, textureName, 64, 64, 64, 64, 0, 192);
        picture.figure->m_Texture = picture.texture;
    }
    picture.figure->SetScreenPosition(x, y, 12.0f);
    CQuaternion::SetAxisAngle(picture.figure->m_LocalOrientation, CVector{1.0f, 0.0f, 0.0f}, 3.14159265f);
    pictures.push_back(picture);
}

// The figures go before the texture, because the item's figure points to it. The list entry is
// erased last, as the reference into it ends there. An index out of range is ignored.
void CConversationScreen::RemovePicture(size_t index)
{
    if (index >= pictures.size())
        return;
    SPicture& picture = pictures[index];
    for (CI3DFigure* figure : {picture.figure, picture.background, picture.frame})
        if (figure != nullptr)
            RemoveFigure(figure);
    if (picture.texture != nullptr)
        DropTexture(picture.texture);
    pictures.erase(pictures.begin() + static_cast<std::ptrdiff_t>(index));
}

// Undoes what ShowActor and the phrases did to a unit. It leaves the participants list alone, so
// EndBriefing can call it while walking that list; the callers remove the entries.
void CConversationScreen::ReleaseParticipant(int32_t unit, bool sendStatus)
{
    if (sendStatus)
        SendStatus(kStatusNoTopics, unit);
    SetLips(unit, false);
    if (CUnit* server = ServerUnit(unit)) {
        server->SetEquipmentSlot0Shown(true);
        CServerAPI::SetUnitZ(unit, 0.0f);
        if (CUnitServer* half = ServerHalf(unit)) {
            WatchAnimationEnd(half, false);
            half->BeginScriptedControl();
        }
    }
}

void CConversationScreen::HideActor(const std::string& name, bool teleport, bool run)
{
    const int32_t id = NameToObjectId(name.c_str());
    if (ClientUnit(id) != nullptr) {
        auto it = std::find_if(participants.begin(), participants.end(), [id](const SParticipant& p) { return p.unit == id; });
        if (it != participants.end()) {
            ReleaseParticipant(id, true);
            participants.erase(it);
        }
        // The second partner walks, runs or is teleported to its old place and is then forgotten,
        // so EndBriefing does not send it home again.
        if (id == secondPartner) {
            PlaceUnit(id, secondHome, secondHomeFacing, false, teleport, run);
            secondPartner = -1;
        }
        return;
    }
    for (size_t i = 0; i < pictures.size(); ++i)
        if (platform::EqualNoCase(pictures[i].name, name)) {
            RemovePicture(i);
            // Leaves at once, since the removal has shifted the indices.
            return;
        }
}

// Clears the stage before completing the briefing: sound and pictures, then the participants, then
// the partners' places. The camera is given back last.
void CConversationScreen::EndBriefing()
{
    StopSpeech();
    if (CMusicSystem* music = g_worldClient.GetMusicSystem())
        music->FadeIn();
    // Taken from the back, because each removal moves the later pictures down one.
    for (size_t i = pictures.size(); i > 0; --i)
        RemovePicture(i - 1);
    for (const SParticipant& participant : participants)
        ReleaseParticipant(participant.unit, true);
    participants.clear();
    speaker = -1;
    CServerAPI::SetUnitZ(hero, 0.0f);
    CServerAPI::SetUnitZ(partner, 0.0f);
    // Still set only if the script never hid the second partner.
    if (secondPartner >= 0) {
        PlaceUnit(secondPartner, secondHome, secondHomeFacing, false, false, false);
        secondPartner = -1;
    }
    if (fixedStage && partner >= 0)
        PlaceUnit(partner, partnerHome, partnerHomeFacing, false, false, false);

    // The briefing's variable is found by its third part: for topic "wolf", "b.x.wolf" matches and
    // "b.wolf" does not. Only the first match in name order is completed.
    std::map<std::string, float> variables;
    CAppAPI::CollectVariables("b.", variables);
    for (const auto& [name, value] : variables) {
        CStringArray parts;
        SplitString(name, parts, '.');
        if (parts.size() == 3 && platform::EqualNoCase(parts[2], currentTopic)) {
            g_worldServer.CompleteBriefing(0, name);
            break;
        }
    }
    state = STATE_FREE;
    CPlayerServer* end = LocalServerEnd();
    if (end != nullptr)
        end->SendStatusByte(kStatusIdle, hero);
    // For an automatic briefing the saved view is not used: the camera is set up at the hero's
    // position instead, and only the lock bit is cleared from its state.
    if (autoBriefing) {
        if (CUnit* unit = ClientUnit(hero); unit != nullptr && end != nullptr)
            end->SendCameraSetup(unit->m_LocalPosition, 0.0f, 1);
        g_camera.SetState(g_camera.GetState() & ~CCamera::kLocked);
        autoBriefing = false;
    } else if (end != nullptr) {
        // The view from before the briefing, given back to the player (mode 1): held there (mode
        // 0), the camera would stay still for the rest of the visit.
        end->SendCameraMove(savedCameraPosition, savedCameraTarget, 1);
    }
}

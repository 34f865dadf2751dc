// The screen of a conversation zone: the hero walks among the characters of a place, opens a
// character's topics with a click and watches briefings, the scripted scenes that give and complete
// quests. It owns the topic menu, the phrase panel, the staging of the participants (walks, turns,
// camera shots) and the watch on the zone's exit.
//
// The screen keeps units by key, never by pointer: a unit may leave either world between frames,
// and a key that no longer answers is simply skipped.
//
// Files: ConversationScreen.cpp (life, tick, hooks), ConversationStaging.cpp (the stage, walks and
// camera), BriefingScript.cpp (the script, rewards, pictures), ConversationTopics.cpp (topic menu
// and input).
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "core/base/StringHelpers.h"
#include "core/math/Vector.h"
#include "ui/framework/InterfaceScreen.h"

class CI3DFigure;
class CInterfaceSurface;
class CScrollBar;
class CTexture;
class CUnit;
class CUnitServer;
class ScrollText;

class CPlayersPanel;

class CConversationScreen : public CInterfaceScreen {
public:
    // The longest topic name that may name a folder of the speech archive.
    static constexpr size_t kLongestSpeechTopic = 64;
    // Whether the topic may name a folder of the speech archive: a plain name, no path.
    static bool IsSpeechTopic(const std::string& topic);
    // "t\briefing\<topic>\<n>.mp3" (voice 0, else "s\..."); empty for a topic that may not.
    static std::string SpeechPath(const std::string& topic, int number, int voice);
    static constexpr int kScreenId = 3;
    // Result base of the game-over box, and the results of the screens it leads to.
    static constexpr int kGameOverBoxBase = 0x20000;
    static constexpr int kExitConfirmed = 0x10001;
    static constexpr int kNetworkClosed = 0x90001;
    static constexpr int kLoadScreenClosed = 0x100001;
    // Status packet bytes about a unit: no talk, has topics, has none, a briefing runs.
    static constexpr uint8_t kStatusIdle = 0;
    static constexpr uint8_t kStatusTopics = 1;
    static constexpr uint8_t kStatusNoTopics = 2;
    static constexpr uint8_t kStatusBriefing = 3;
    // A walker that has not arrived and turned by then is placed at once.
    static constexpr float kWalkTimeout = 30.0f;
    static constexpr int kTopicRows = 5;
    // The screen number of the camp, which a construction topic opens.
    static constexpr int32_t kCampScreen = 5;

    enum EState { STATE_FREE = 0, STATE_TOPICS = 1, STATE_WAITING = 2, STATE_PHRASE = 3, STATE_FINISHED = 4 };

    struct SWalkOrder {
        CVector target;
        CVector facing;
        int state = 1; // 1 walking, 2 turning, 0 done
        int32_t unit = -1;
        bool waits = false;
        float elapsed = 0.0f;
    };
    struct SParticipant {
        int32_t unit = -1;
        std::string name;
    };
    struct SPicture {
        std::string name;
        CI3DFigure* figure = nullptr;
        CI3DFigure* background = nullptr;
        CI3DFigure* frame = nullptr;
        CTexture* texture = nullptr;
    };

    explicit CConversationScreen(CInterface3D* owner);
    ~CConversationScreen() override;

    void Create() override;
    void Destroy() override;
    bool Draw3D(CD3DVisualizator* visualizator) override;
    void Tick() override;
    void OnChildClosed(int code) override;
    void OnUnitSelected(CUnit* unit) override;
    void OnUnitDeselected(CUnit* unit) override;
    void OnGameOver(int reason) override;
    void OnBriefing(const char* name) override;
    // No autosave is taken in a conversation; the request is consumed.
    bool AutoSave() override { return true; }
    void OnPlayersChanged(bool refresh) override;
    void OnNetworkModeChanged(int mode) override { pickMode = mode; }
    void SaveScreenState() override;

    // Topics and input (ConversationTopics.cpp).
    void TalkTo(CUnit* unit);
    CStringArray CollectTopics(int32_t characterId) const;
    std::string GetTopicTitle(const std::string& topic) const;
    void DrawTopics();
    void OnMouseMove(uint32_t keys, int x, int y) override;
    void OnLButtonDown(uint32_t keys, int x, int y) override;
    void OnLButtonDblClk(uint32_t keys, int x, int y) override;
    void OnKeyDown(uint32_t key, int repeat, int flags) override;

    // Staging (ConversationStaging.cpp).
    void StartTopic(bool briefing);
    void PlaceUnit(int32_t unit, CVector target, const CVector& facing, bool waits, bool teleport, bool run);
    void StepWalkOrders(float elapsed);
    void SetCameraShot(int32_t unit, float angle, float distance, float height);
    void SetCameraPreset(int preset);
    void SetTalkAnimation(int32_t unit, bool talking);
    // The end-of-animation callback on the server half of every participant: the participant goes
    // back to idling while the conversation screen is on top.
    static void OnAnimationEnd(CUnit* unit);
    static void WatchAnimationEnd(CUnitServer* half, bool on);

    // The briefing script (BriefingScript.cpp).
    void BeginBriefing();
    void PlayBriefingStep(bool skip);
    void ShowActor(const std::string& name, int slot);
    void HideActor(const std::string& name, bool teleport, bool run);
    void EndBriefing();

    // What the screen shows and decides, for the game's own checks and the tests.
    int GetState() const { return state; }
    const std::string& GetTranscript() const { return transcript; }
    const CStringArray& GetTopics() const { return topics; }
    const std::vector<SWalkOrder>& GetWalkOrders() const { return walkOrders; }
    const std::vector<SParticipant>& GetParticipants() const { return participants; }
    const std::vector<SPicture>& GetPictures() const { return pictures; }
    const std::map<int32_t, std::string>& GetPersonNames() const { return personNames; }
    ScrollText* GetTextPanel() const { return textPanel; }
    CInterfaceSurface* GetTopicSurface() const { return topicSurface; }
    float GetPhraseTime() const { return phraseTime; }
    int32_t GetHero() const { return hero; }
    int32_t GetPartner() const { return partner; }
    int32_t GetSecondPartner() const { return secondPartner; }
    int32_t GetSpeaker() const { return speaker; }
    int32_t GetSpeech() const { return speech; }
    const CVector* GetStandPoints() const { return standPoints; }
    const CVector* GetFacings() const { return facings; }
    bool IsFixedStage() const { return fixedStage; }
    const std::vector<int32_t>& GetNamedUnits() const { return namedUnits; }

    // The topic being played; the tests and the script message set it before StartTopic.
    std::string currentTopic;
    int pickMode = 0;
    // The players of a network game (a child); null in other games.
    CPlayersPanel* playersPanel = nullptr;

private:
    void RewardLines(bool skip);
    void AddLine(const std::string& line, bool toPanel);
    void RemovePicture(size_t index);
    void ReleaseParticipant(int32_t unit, bool sendStatus);
    void SendStatus(uint8_t kind, int32_t unit);
    void SendBriefingMarkers();
    void WatchExit();
    bool IsFree(CUnit* unit) const;
    bool IsNetworkGame() const;
    CUnit* ClientUnit(int32_t key) const;
    CUnit* ServerUnit(int32_t key) const;
    CUnitServer* ServerHalf(int32_t key) const;
    CUnit* UnitAt(int x, int y) const;
    float TalkRadius(int32_t key) const;
    float EyeHeight(int32_t key) const;
    void SetLips(int32_t key, bool moving);
    bool HasWaitingWalker() const;
    void StopSpeech();

    int exitIndex = 0;
    bool exitWatch = false;
    int state = STATE_FREE;
    CStringArray topics;
    int hoveredTopic = -1;
    bool autoBriefing = false;
    std::vector<int32_t> selectedUnits;
    int32_t hero = -1;
    int32_t partner = -1;
    int32_t secondPartner = -1;
    // Partner, hero and second partner: where each stands during a talk and which way it faces.
    CVector standPoints[3];
    CVector facings[3];
    CVector savedCameraPosition;
    CVector savedCameraTarget;
    CVector secondHome, secondHomeFacing;
    CVector partnerHome, partnerHomeFacing;
    std::vector<SWalkOrder> walkOrders;
    bool firstPhrase = false;
    std::string transcript;
    float phraseTime = 0.0f;
    int32_t speech = -1;
    int32_t speaker = -1;
    ScrollText* textPanel = nullptr;
    CScrollBar* topicScrollBar = nullptr;
    int topicOffset = 0;
    float savedEdgeFade = 0.0f;
    std::map<int32_t, std::string> personNames;
    std::vector<SPicture> pictures;
    bool briefingMode = false;
    bool fixedStage = false;
    std::vector<int32_t> namedUnits;
    std::vector<SParticipant> participants;
    CInterfaceSurface* topicSurface = nullptr;
    CInterfaceSurface* nameSurface = nullptr;
    // The four frame figures: topic background and frame, text background and frame.
    CI3DFigure* frameFigures[4] = {};
    // The words of the last command line the script step read, and the step's values.
    CStringArray lastWords;
    // The briefing's command lines, read once when it begins (the text base has a single cursor
    // that the topic titles and labels move), and the next one to run.
    struct SScriptCommand {
        CStringArray words;
        std::string text; // a phrase's text: everything up to the next "#"
    };
    std::vector<SScriptCommand> script;
    size_t scriptPosition = 0;
    static bool s_InAnimationEnd;
};

CInterfaceScreen* MakeConversationScreen(CInterface3D* owner);

// The conversation screen over the game's server world playing the elder's hut of the sample
// installation and the client world connected to it: the topics of a character, the staging of a
// talk, the briefing's transcript and rewards, and what the server is asked and does.
#include <gtest/gtest.h>

#include "models/figures/Figure.h"
#include "models/figures/FigureClientSpecific.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <optional>

#include "ai/brain/UnitBrain.h"
#include "api/AppAPI.h"
#include "api/ServerAPI.h"
#include "client/Camera.h"
#include "client/WorldClient.h"
#include "core/math/IsaacRandom.h"
#include "core/objects/NameObjectId.h"
#include "game/players/Player.h"
#include "game/players/PlayerClient.h"
#include "game/players/PlayerManager.h"
#include "game/server/AppPaths.h"
#include "game/server/WorldServerFixture.h"
#include "game/server/WorldServer.h"
#include "runtime/Settings.h"
#include "render/Visualizator.h"
#include "runtime/TickLength.h"
#include "support/CameraSnapshot.h"
#include "support/GameDatabases.h"
#include "ui/framework/InterfaceTestSupport.h"
#include "ui/framework/ScrollText.h"
#include "ui/game/BattleState.h"
#include "ui/game/conversation/ConversationScreen.h"
#include "world/objects/records/MobUnitRecord.h"
#include "world/units/Unit.h"
#include "world/units/UnitClientSpecific.h"
#include "world/units/server/UnitServer.h"

namespace {

constexpr uint32_t kEnter = 13;
constexpr uint32_t kSpace = 32;

std::string Colour(int r, int g, int b)
{
    return std::string{'\x07', 'C', static_cast<char>(r), static_cast<char>(g), static_cast<char>(b)};
}

// The length of the frame the interface's animations step by.
void FrameSeconds(float seconds)
{
    GetVisualizator()->frameTime = static_cast<uint32_t>(seconds * 1000.0f);
}

class ConversationScreenTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { LoadInstallationDatabases(SampleResources()); }
    static std::string Game() { return BRANTOVELLE_GAME_DIR; }

    void SetUp() override
    {
        m_Old = g_settings;
        // The process's generator goes back as it was: other screens' pictures draw from it.
        m_OldRandom = GetIsaacRandom();
        m_Camera.emplace();
        g_settings.resourcesPath = Game() + "/res/";
        g_settings.workPath = Game() + "/";
        g_settings.audio = 0;
        g_tickLength = kNormalTickLength;
        m_OldPaths = g_appPaths;
        g_appPaths.workPath = Game() + "/";
        g_worldServer.Create(g_settings);
        // As the game flow starts a zone of the map list: the files by their names in the game folder.
        ASSERT_TRUE(g_worldServer.NewZone("hut.mpr", "hut.mob", "TbriefT"));
        g_worldServer.gameMode = CWorldServer::kModeBriefing;
        g_worldServer.SetConnectionMode(1);
        g_worldServer.brainFactory = MakeUnitBrain;
        g_worldServer.drawVisibleOnly = false;
        ui = std::make_unique<CInterfaceFixture>(800, 600);
        ASSERT_TRUE(g_worldClient.Create(g_settings));
        // The terrain of the zone needs the graphics.
        g_worldClient.InitGraphics(&ui->visualizator);
        g_worldClient.ConnectToLocalServer(g_worldServer.localConnector);
        g_worldClient.GetPlayerClient()->uploadParty = 0;
        g_worldClient.Segment();
        for (int i = 0; i < 4; ++i)
            Step();
        ASSERT_FALSE(g_worldServer.GetPlayerManager()->GetPlayers().empty());
        player = g_worldServer.GetPlayerManager()->GetPlayers().front();
        ASSERT_EQ(player->playerId, 0) << "the in-process player is player 0";
        // The party's hero where a party arrives in a zone without entrances: the middle of the map.
        CMobUnitRecord record;
        record.recordType = MobRecordType::Unit;
        record.objectKind = TypeNumber(ObjectKind::Human);
        record.objectKey = NameToObjectId("Hero");
        record.unitName = "Human Hero";
        record.position = {32, 32, 0};
        hero = dynamic_cast<CUnit*>(g_worldServer.GetUnit(g_worldServer.CreateObjectFromRecord(record)));
        ASSERT_NE(hero, nullptr);
        hero->SetOwner(player);
        for (CParty* party : {&player->party, &g_worldClient.GetLocalPlayer()->party}) {
            party->AddHero("Hero", "Human Hero", "");
            party->zone = "TbriefT";
        }
        // The deployed party sets the zone's script going.
        g_worldServer.StartZoneScript();
        for (int i = 0; i < 6; ++i)
            Step();
        ASSERT_NE(Client(hero->GetKey()), nullptr);
        ASSERT_NE(Client(kElder), nullptr);
        ASSERT_NE(Client(kBrenna), nullptr);
        screen = new CConversationScreen(&ui->root);
        ui->root.SetScreen(screen);
        screen->OnUnitSelected(Client(hero->GetKey()));
        TakeSent();
    }
    void TearDown() override
    {
        if (ui)
            ui->root.Destroy();
        g_worldClient.Destroy();
        g_worldClient.screenRects.clear();
        g_worldServer.Destroy();
        GetInterfaceStateStream().SetSize(0);
        FrameSeconds(0.0f);
        g_settings = m_Old;
        g_appPaths = m_OldPaths;
        GetIsaacRandom() = m_OldRandom;
        m_Camera.reset();
        ui.reset();
    }
    static void Step()
    {
        g_worldServer.Tick();
        while (g_worldClient.HasServerUpdate())
            g_worldClient.Segment();
        g_worldClient.Segment();
    }
    static CUnit* Client(int32_t key) { return dynamic_cast<CUnit*>(g_worldClient.GetUnit(key)); }
    static CUnit* Server(int32_t key) { return dynamic_cast<CUnit*>(g_worldServer.GetUnit(key)); }
    // The last frame drew the unit over the rectangle.
    static void Drawn(int32_t key, int left, int top, int right, int bottom)
    {
        g_worldClient.screenRects.push_back({0, key, {left, top, right, bottom}});
        // The figure itself was drawn in view over the rectangle.
        if (CMapObject* unit = g_worldClient.GetObject(key)) {
            unit->SetState(unit->GetState() | 0x20u);
            unit->screenRect[0] = left, unit->screenRect[1] = top, unit->screenRect[2] = right, unit->screenRect[3] = bottom;
            for (CFigure* part : unit->GetParts())
                if (CFigureClientSpecific* half = part->GetClientSpecific()) {
                    half->m_ScreenRect = RECT{left, top, right, bottom};
                    part->SetState(part->GetState() | FIGURE_DRAWN);
                }
        }
    }
    void Click(int x, int y)
    {
        ui->root.OnMouseMove(0, x, y);
        ui->root.OnLButtonDown(1, x, y);
        ui->root.OnLButtonUp(0, x, y);
    }
    void Key(uint32_t key) { ui->root.OnKeyDown(key, 1, 0); }
    // The packets the local player's server end holds for sending, taken out.
    std::vector<uint8_t> TakeSent()
    {
        CStateStream& out = player->GetConnection()->Outgoing();
        std::vector<uint8_t> bytes(out.GetBuffer(), out.GetBuffer() + out.GetSize());
        out.Reset();
        return bytes;
    }
    float Value(const std::string& name) { return player->party.values.Get(name); }

    const int32_t kElder = NameToObjectId("elder");
    const int32_t kBrenna = NameToObjectId("brenna");
    CSettings m_Old;
    CAppPaths m_OldPaths;
    CIsaacRandom m_OldRandom;
    // The camera as the test found it: the unit it follows too.
    std::optional<CCameraSnapshot> m_Camera;
    std::unique_ptr<CInterfaceFixture> ui;
    CConversationScreen* screen = nullptr;
    CPlayer* player = nullptr;
    CUnit* hero = nullptr;
};

TEST_F(ConversationScreenTest, ACharactersTopicsOpenOnAClickInTheirOrder)
{
    // The hut's script offers the elder's welcome and his trade, and Brenna's herbs.
    EXPECT_EQ(Value("b.elder.Welcome"), 1.0f);
    EXPECT_EQ(screen->GetPersonNames().at(kElder), "Elder Haldor");
    player->party.values.Set("b.elder.Alpha", 1.0f);
    player->party.values.Set("b.elder.constr_2", 1.0f);
    player->party.values.Set("b.elder.Done", 2.0f);
    // Single player: the order of the values, the last construction topic last, then goodbye.
    EXPECT_EQ(screen->CollectTopics(kElder), (CStringArray{"Alpha", "Welcome", "constr_2"}));
    EXPECT_EQ(screen->GetTopicTitle("Welcome"), "Greet the elder");
    EXPECT_EQ(screen->GetTopicTitle("constr_2"), "Let us trade.");
    EXPECT_EQ(screen->GetTopicTitle("Missing"), "");

    Drawn(kElder, 380, 200, 420, 300);
    Drawn(kBrenna, 600, 220, 630, 300);
    Click(400, 250);
    EXPECT_EQ(screen->GetState(), CConversationScreen::STATE_TOPICS);
    EXPECT_EQ(screen->GetTopics(), (CStringArray{"Alpha", "Welcome", "constr_2", "goodbye"}));
    // Goodbye goes back to walking without a script.
    Click(300, 440 + 24 * 3 + 10);
    EXPECT_EQ(screen->GetState(), CConversationScreen::STATE_FREE);
    EXPECT_TRUE(screen->GetTranscript().empty());

    // A character without topics gives no menu.
    player->party.values.Set("b.brenna.Herbs", 2.0f);
    Click(615, 260);
    EXPECT_EQ(screen->GetState(), CConversationScreen::STATE_FREE);
    // Escape closes a menu.
    Click(400, 250);
    ASSERT_EQ(screen->GetState(), CConversationScreen::STATE_TOPICS);
    Key(27);
    EXPECT_EQ(screen->GetState(), CConversationScreen::STATE_FREE);
}

TEST_F(ConversationScreenTest, ATopicStagesItsPartnersAndTheHeroWalksToTheirPlaces)
{
    Drawn(kElder, 380, 200, 420, 300);
    Click(400, 250);
    ASSERT_EQ(screen->GetState(), CConversationScreen::STATE_TOPICS);
    Click(300, 440 + 24 * 0 + 10); // "Welcome"
    EXPECT_EQ(screen->GetState(), CConversationScreen::STATE_WAITING);
    EXPECT_EQ(screen->GetPartner(), kElder);
    EXPECT_EQ(screen->GetSecondPartner(), kBrenna);
    // The elder faces south: the hero stands his talk radius and 2.5 before him, Brenna a quarter
    // turn about the middle of the two.
    const CVector* points = screen->GetStandPoints();
    const CVector* facings = screen->GetFacings();
    // The partner's place on the ground: the ground under him plus his height above it.
    const CVector& elder = Server(kElder)->m_LocalPosition;
    const float z = g_worldClient.GetTerrainHeight(elder.x, elder.y) + elder.z;
    struct SPoint {
        float x, y;
    } const expected[3] = {{32.0f, 40.0f}, {32.0f, 37.0f}, {33.5f, 38.5f}}, expectedFacing[3] = {{0, -1}, {0, 1}, {-1, 0}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(points[i].x, expected[i].x, 1e-4) << i;
        EXPECT_NEAR(points[i].y, expected[i].y, 1e-4) << i;
        EXPECT_NEAR(facings[i].x, expectedFacing[i].x, 1e-4) << i;
        EXPECT_NEAR(facings[i].y, expectedFacing[i].y, 1e-4) << i;
    }
    EXPECT_NEAR(points[0].z, z, 1e-4);
    // The hero walks (not runs) and Brenna walks; the talk waits for both.
    ASSERT_EQ(screen->GetWalkOrders().size(), 2u);
    EXPECT_EQ(screen->GetWalkOrders()[0].unit, hero->GetKey());
    EXPECT_TRUE(screen->GetWalkOrders()[0].waits);
    EXPECT_EQ(Half(hero)->GetNextOrder().type, OrderType::Move);
    EXPECT_EQ(Half(hero)->GetNextOrder().run, 0) << "walking";

    // Nobody arrives: 30 seconds after the orders they are put in place and the talk begins.
    for (int i = 0; i < 29; ++i) {
        FrameSeconds(1.0f);
        screen->Tick();
    }
    EXPECT_EQ(screen->GetState(), CConversationScreen::STATE_WAITING);
    FrameSeconds(1.5f);
    screen->Tick();
    EXPECT_TRUE(screen->GetWalkOrders().empty());
    EXPECT_NEAR(Server(hero->GetKey())->m_LocalPosition.y, 37.0f, 1e-4);
    screen->Tick();
    EXPECT_EQ(screen->GetState(), CConversationScreen::STATE_PHRASE);
}

TEST_F(ConversationScreenTest, TheBriefingPlaysItsPhrasesAndTheEndCompletesItOnTheServer)
{
    const int money = player->party.money;
    screen->currentTopic = "Welcome";
    screen->StartTopic(true);
    // Briefing mode places the participants at once.
    EXPECT_TRUE(screen->GetWalkOrders().empty());
    EXPECT_NEAR(Server(hero->GetKey())->m_LocalPosition.y, 37.0f, 1e-4);
    ASSERT_EQ(screen->GetState(), CConversationScreen::STATE_PHRASE);
    ASSERT_EQ(screen->GetParticipants().size(), 3u);
    EXPECT_EQ(screen->GetSpeaker(), kElder);
    auto* lips = dynamic_cast<CUnitClientSpecific*>(Client(kElder)->GetHalf());
    EXPECT_TRUE(lips->AreLipsMoving());
    // The first phrase reads for 0.05 s a byte and a second more.
    EXPECT_FLOAT_EQ(screen->GetPhraseTime(), 31 * 0.05f + 1.0f);
    const std::string first = Colour(255, 179, 49) + " Elder Haldor:\n" + Colour(228, 215, 167) +
                              " Welcome to Tamskh, travellers.\n\n";
    EXPECT_EQ(screen->GetTranscript(), first);

    // Space: the next phrase; the hero speaks, the elder's lips stop.
    Key(kSpace);
    EXPECT_EQ(screen->GetSpeaker(), hero->GetKey());
    EXPECT_FALSE(lips->AreLipsMoving());
    EXPECT_FLOAT_EQ(screen->GetPhraseTime(), 35 * 0.05f);
    // Enter skips the rest: every command runs (Brenna leaves), the transcript is shown at once.
    Key(kEnter);
    ASSERT_EQ(screen->GetState(), CConversationScreen::STATE_FINISHED);
    EXPECT_EQ(screen->GetParticipants().size(), 2u) << "Brenna was hidden";
    const std::string white = Colour(255, 255, 255) + " ";
    EXPECT_EQ(screen->GetTranscript(),
              first + Colour(255, 179, 49) + " Hero:\n" + Colour(228, 215, 167) + " We came ashore on the beach below.\n\n" +
                  Colour(255, 179, 49) + " Brenna:\n" + Colour(168, 168, 168) + " (Brenna looks up from her basket.)\n\n" +
                  Colour(255, 179, 49) + " Brenna:\n" + Colour(228, 215, 167) + " The elder's key was lost in the hills.\n\n" +
                  Colour(255, 179, 49) + " Elder Haldor:\n" + Colour(228, 215, 167) +
                  " Bring it back, and take this potion.\n\n" + white + "Experience gained: 50\n" + white +
                  "Gold received: 20\n" + white + "Received Healing Potion\n" + white + "New quest: The Old Key\n");
    TakeSent();

    // The end: the server completes the briefing and pays it.
    Key(kEnter);
    EXPECT_EQ(screen->GetState(), CConversationScreen::STATE_FREE);
    EXPECT_EQ(Value("b.elder.Welcome"), 2.0f);
    EXPECT_EQ(Value("q.Tz1T.OldKey"), 1.0f);
    EXPECT_EQ(player->party.money, money + 20);
    EXPECT_TRUE(screen->GetParticipants().empty());
    // The participants' status (2), the hero's (0) and the saved camera back (15).
    const std::vector<uint8_t> sent = TakeSent();
    ASSERT_GE(sent.size(), 6u);
    EXPECT_EQ(sent[0], 25);
    EXPECT_EQ(sent[1], CConversationScreen::kStatusNoTopics);
}

// The twelve camera presets of the briefings: each hides whom it hides and sends the camera
// (packet 15) to its subject's look-at point, at its distance along its turn of the subject's
// facing (or, on the stage, of the line between the partner and the hero) and its height above.
TEST_F(ConversationScreenTest, EachCameraPresetFramesItsSubjectAndHidesWhomItHides)
{
    screen->currentTopic = "Welcome";
    screen->StartTopic(true);
    ASSERT_EQ(screen->GetState(), CConversationScreen::STATE_PHRASE);
    ASSERT_EQ(screen->GetSecondPartner(), kBrenna);
    const CVector* points = screen->GetStandPoints();
    const CVector* facings = screen->GetFacings();
    const float d = std::hypot(points[0].x - points[1].x, points[0].y - points[1].y);
    ASSERT_GT(d, 0.0f);
    const float pi = 3.1415927f;
    enum Subject { kStage, kHero, kPartner, kSecond };
    struct SPreset {
        int preset;
        Subject subject;
        float angle, distance, height;
        bool hidesPartner, hidesHero;
    };
    const SPreset presets[] = {
        {1, kStage, 0.0f, 3.0f * d, 1.5f, false, false},        {2, kHero, -pi / 6, 4.0f, 1.5f, true, false},
        {3, kPartner, pi / 6, 4.0f, 1.5f, false, true},         {4, kSecond, 0.0f, 4.0f, 1.5f, false, false},
        {5, kStage, pi / 12, 2.7f * d, 3.0f, false, false},     {6, kHero, -pi / 4, 3.5f, 3.0f, true, false},
        {7, kPartner, pi / 4, 3.5f, 3.0f, false, true},         {8, kSecond, pi / 12, 3.5f, 3.0f, false, false},
        {9, kStage, -pi / 12, 2.4f * d, 3.0f, false, false},    {10, kHero, -pi / 12, 3.0f, 1.0f, false, false},
        {11, kPartner, pi / 12, 3.0f, 1.0f, false, false},      {12, kSecond, -pi / 12, 3.0f, 1.0f, true, true}};
    auto read = [](const std::vector<uint8_t>& bytes, size_t at) {
        float v = 0.0f;
        std::memcpy(&v, bytes.data() + at, 4);
        return v;
    };
    for (const SPreset& p : presets) {
        SCOPED_TRACE(p.preset);
        // Everyone back on the ground first: the briefing itself puts hidden units back.
        for (int32_t unit : {hero->GetKey(), kElder, kBrenna})
            CServerAPI::SetUnitZ(unit, 0.0f);
        TakeSent();
        screen->SetCameraPreset(p.preset);
        EXPECT_EQ(Server(kElder)->m_LocalPosition.z == -100.0f, p.hidesPartner);
        EXPECT_EQ(Server(hero->GetKey())->m_LocalPosition.z == -100.0f, p.hidesHero);
        const std::vector<uint8_t> sent = TakeSent();
        ASSERT_EQ(sent.size(), 26u);
        ASSERT_EQ(sent[0], 15);
        const CVector from{read(sent, 1), read(sent, 5), read(sent, 9)};
        const CVector to{read(sent, 13), read(sent, 17), read(sent, 21)};
        EXPECT_EQ(sent[25], 0);
        float a = 0.0f, b = 0.0f;
        if (p.subject == kStage) {
            EXPECT_NEAR(to.x, (points[0].x + points[1].x) / 2, 1e-4f);
            EXPECT_NEAR(to.y, (points[0].y + points[1].y) / 2, 1e-4f);
            EXPECT_NEAR(to.z, (points[0].z + points[1].z) / 2, 1e-4f);
            a = points[0].x - points[1].x, b = points[1].y - points[0].y;
        } else {
            // The subject's facing at its stand point: hero 1, partner 0, second partner 2.
            const CVector& f = facings[p.subject == kHero ? 1 : p.subject == kPartner ? 0 : 2];
            const CVector& at = points[p.subject == kHero ? 1 : p.subject == kPartner ? 0 : 2];
            EXPECT_GT(to.z, at.z) << "the subject's eyes";
            a = f.y, b = f.x;
        }
        const float length = std::hypot(a, b);
        a /= length, b /= length;
        const float c = std::cos(p.angle), s = std::sin(p.angle);
        EXPECT_NEAR(from.x - to.x, p.distance * (a * s + b * c), 1e-3f);
        EXPECT_NEAR(from.y - to.y, p.distance * (a * c - b * s), 1e-3f);
        EXPECT_NEAR(from.z - to.z, p.height, 1e-4f);
    }
    // A preset outside 1..12 sends nothing.
    for (int preset : {0, 13}) {
        screen->SetCameraPreset(preset);
        EXPECT_TRUE(TakeSent().empty()) << preset;
    }
}

TEST_F(ConversationScreenTest, WhileWalkingTheCharactersAreMarkedAndTheFirstExitIsWatched)
{
    // Every frame of free walking marks each named unit: 1 with topics on offer, else 2.
    player->party.values.Set("b.brenna.Herbs", 2.0f);
    screen->Tick();
    const std::vector<uint8_t> sent = TakeSent();
    std::map<int32_t, int> marks;
    for (size_t i = 0; i + 6 <= sent.size(); i += 6) {
        ASSERT_EQ(sent[i], 25);
        int32_t key = 0;
        std::memcpy(&key, &sent[i + 2], 4);
        marks[key] = sent[i + 1];
    }
    EXPECT_EQ(marks[kElder], 1);
    EXPECT_EQ(marks[kBrenna], 2);
    EXPECT_EQ(marks[hero->GetKey()], 2);

    // The hero stands in the zone's first exit: the party leaves, unless the exit's zone value is 1.
    SZoneExit exit;
    exit.zoneName = "Tz1T";
    const float area[4] = {30, 30, 34, 34};
    std::copy(area, area + 4, exit.removeRect);
    g_worldClient.zoneStart.exits = {exit};
    ui->root.screenReady = true;
    CParty& party = g_worldClient.GetLocalPlayer()->party;
    party.values.Set("z.Tz1T", 1.0f);
    screen->Tick();
    EXPECT_TRUE(ui->root.screenReady);
    party.values.Set("z.Tz1T", 0.0f);
    screen->Tick();
    EXPECT_FALSE(ui->root.screenReady) << "nothing is drawn until the next screen";
}

// Villagers who come into view one after another are marked in the order of their keys, whatever
// order the client's table of known objects holds them in: alike on every client and in every run.
TEST_F(ConversationScreenTest, TheNamedUnitsAreMarkedInTheOrderOfTheirKeys)
{
    std::vector<int32_t> arrived;
    for (const char* name : {"Wanderer", "Hunter", "Fisher", "Smith", "Miller", "Weaver"}) {
        CMobUnitRecord record;
        record.recordType = MobRecordType::Unit;
        record.objectKind = TypeNumber(ObjectKind::Human);
        record.objectKey = NameToObjectId(name);
        record.unitName = "Human Hero";
        record.position = {30.0f + static_cast<float>(arrived.size()), 31.0f, 0.0f};
        arrived.push_back(g_worldServer.CreateObjectFromRecord(record));
        Step();
    }
    for (int32_t key : arrived)
        ASSERT_NE(Client(key), nullptr);
    auto* talk = new CConversationScreen(&ui->root);
    ui->root.SetScreen(talk);
    TakeSent();
    talk->Tick();
    const std::vector<uint8_t> sent = TakeSent();
    std::vector<int32_t> order;
    for (size_t i = 0; i + 6 <= sent.size(); i += 6) {
        ASSERT_EQ(sent[i], 25);
        int32_t key = 0;
        std::memcpy(&key, &sent[i + 2], 4);
        order.push_back(key);
    }
    for (int32_t key : arrived)
        EXPECT_NE(std::find(order.begin(), order.end(), key), order.end()) << key;
    EXPECT_TRUE(std::is_sorted(order.begin(), order.end())) << ::testing::PrintToString(order);
}

// A briefing's speech is looked up under its topic's folder; a topic that is not a plain name (one
// a peer or a save could bring) names no speech at all.
TEST(BriefingSpeechTest, OnlyAPlainTopicNamesASpeechFile)
{
    EXPECT_EQ(CConversationScreen::SpeechPath("elder_camp", 3, 0), "t\\briefing\\elder_camp\\3.mp3");
    EXPECT_EQ(CConversationScreen::SpeechPath("elder_camp", 12, 1), "s\\briefing\\elder_camp\\12.mp3");
    for (const char* topic : {"", "..", "..\\..\\saves", "a/b", "a\\b", "c:x", "bad\x07name",
                              "a_topic_name_that_is_much_longer_than_any_folder_of_the_speech_archive"})
        EXPECT_EQ(CConversationScreen::SpeechPath(topic, 1, 0), "") << topic;
}

} // namespace

// A map object made on a server world, changed tick by tick, sent through the update coder and
// read into a client world's copy.
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "core/streams/MemoryStream.h"
#include "world/objects/ObjectFixtures.h"
#include "support/StreamBytes.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Baseline 0 goes with packed block A, which holds the changes since creation; baseline 1 goes
// with packed block B, the latest step. The result is 1 when the block was read and 0 when it was
// refused.
int Read(CMapObject* object, int baseline, const Bytes& block)
{
    CMemoryStream stream;
    stream.Write(block.data(), static_cast<int>(block.size()));
    // Writing leaves the stream at its end, so it is wound back before the object reads.
    stream.Seek(0);
    return object->ReadUpdate(baseline, stream);
}

Bytes FloatBytes(float v)
{
    Bytes bytes(4);
    std::memcpy(bytes.data(), &v, 4);
    return bytes;
}

// The remaining ticks count down on the server without being sent; they travel only with the
// effects channel (see EffectsTravelWithTheLowHalfOfTheirTicks).
void ExpectSame(CMapObject* client, CMapObject* server)
{
    // Floats are compared exactly because changed words travel as their raw bytes and must arrive
    // bit for bit.
    EXPECT_EQ(client->summary, server->summary);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(client->GetMorphParameters()[i], server->GetMorphParameters()[i]);
    // Only the invisible bit is compared; bits such as kChanged belong to one side's bookkeeping
    // and may differ.
    EXPECT_EQ(client->GetState() & CMapObject::kInvisible, server->GetState() & CMapObject::kInvisible);
    EXPECT_EQ(client->m_LocalPosition.x, server->m_LocalPosition.x);
    EXPECT_EQ(client->m_LocalPosition.y, server->m_LocalPosition.y);
    EXPECT_EQ(client->m_LocalPosition.z, server->m_LocalPosition.z);
    EXPECT_EQ(client->m_LocalOrientation.w, server->m_LocalOrientation.w);
    EXPECT_EQ(client->m_LocalOrientation.z, server->m_LocalOrientation.z);
    // The loop below indexes both lists by the client's size, so a difference in length has to end
    // the helper here.
    ASSERT_EQ(client->GetEffects().size(), server->GetEffects().size());
    for (size_t i = 0; i < client->GetEffects().size(); ++i) {
        const CMapObjectEffect& c = client->GetEffects()[i];
        const CMapObjectEffect& s = server->GetEffects()[i];
        EXPECT_EQ(c.type, s.type);
        EXPECT_EQ(c.power, s.power);
        EXPECT_EQ(c.flags, s.flags);
    }
}

class ReplicationTest : public ::testing::Test {
protected:
    CTestWorld server{true};
    CTestWorld client{false};
};

TEST_F(ReplicationTest, FullUpdateSetsUpEveryChannel)
{
    CTestObject* object = server.Create(1);
    object->WriteFullUpdate();
    CUpdateState& state = object->GetUpdateState();
    // Channel 2 takes 29 bytes: one for the flag, 12 for the position and 16 for the orientation.
    // Channel 3 holds just the effect count while there are no effects.
    int lengths[4] = {24, 12, 29, 1};
    for (int n = 0; n < 4; ++n) {
        EXPECT_EQ(state.GetChannel(n).GetBaselineA().GetSize(), lengths[n]) << n;
        EXPECT_EQ(state.GetChannel(n).GetBaselineB().GetSize(), lengths[n]) << n;
    }
    EXPECT_FALSE(object->GetState() & CMapObject::kChanged);
    // Block A is filled by delta updates, so straight after a full update it is empty.
    EXPECT_EQ(state.GetPackedA().GetSize(), 0);

    object->WriteDeltaUpdate();
    // The block opens with a two-byte channel mask; when nothing has changed, that mask of zeros
    // is all of it.
    EXPECT_EQ(StreamBytes(state.GetPackedB()), (Bytes{0, 0}));
}

TEST_F(ReplicationTest, MovedObjectSendsOnlyTheChangedWord)
{
    CTestObject* object = server.Create(1);
    object->m_LocalPosition = {10, 20, 1};
    object->WriteFullUpdate();
    object->m_LocalPosition.x = 12.5f;
    // The position was assigned directly, which marks nothing, so the channel has to be named or
    // the delta would leave it out.
    object->SetChanged(CMapObject::kChannelPlacement);
    object->WriteDeltaUpdate();
    // Flag kept (1); position: changed (0), word x (0) with its bytes, y and z kept (1, 1);
    // orientation kept (1).
    Bytes expected{0x04, 0x00, 0b111001};
    Bytes x = FloatBytes(12.5f);
    expected.insert(expected.end(), x.begin(), x.end());
    EXPECT_EQ(StreamBytes(object->GetUpdateState().GetPackedB()), expected);
}

TEST_F(ReplicationTest, EffectsTravelWithTheLowHalfOfTheirTicks)
{
    CTestObject* object = server.Create(1);
    object->WriteFullUpdate();
    CMapObjectEffect effect;
    effect.type = 15;
    effect.power = 2;
    effect.remainingTicks = 70000; // 0x11170
    effect.flags = 0x81;
    // AddEffect marks the effects channel itself, so no SetChanged is needed here.
    object->AddEffect(effect);
    object->WriteDeltaUpdate();
    // The mask 0x08 is channel 3, then come the changed bit and a count of 1. The ticks go as two
    // bytes, low byte first: 70000 - 65536 = 4464 = 0x1170, sent as 0x70, 0x11.
    EXPECT_EQ(StreamBytes(object->GetUpdateState().GetPackedB()), (Bytes{0x08, 0x00, 0x00, 0x01, 15, 2, 0x70, 0x11, 0x81}));

    CTestObject* copy = client.Create(1);
    // The copy needs baselines of its own before it can read a delta, and writing a full update
    // creates them from its starting state.
    copy->WriteFullUpdate();
    EXPECT_EQ(Read(copy, 0, StreamBytes(object->GetUpdateState().GetPackedA())), 1);
    ASSERT_EQ(copy->GetEffects().size(), 1u);
    EXPECT_EQ(copy->GetEffects()[0].remainingTicks, 0x1170);
    EXPECT_EQ(ClientHalf(copy)->effectReads, std::vector<bool>{true});
}

TEST_F(ReplicationTest, MoreThan255EffectsSendOnlyWhatTheCountByteAnnounces)
{
    CTestObject* object = server.Create(1);
    object->WriteFullUpdate();
    // 257 is 256 + 1, so its low byte is 1 and differs clearly from the number of effects held.
    for (int i = 0; i < 257; ++i) {
        CMapObjectEffect effect;
        effect.type = 12;
        effect.remainingTicks = 5;
        object->AddEffect(effect);
    }
    object->WriteDeltaUpdate();
    // Count 257 travels as 1, followed by exactly one effect record.
    EXPECT_EQ(StreamBytes(object->GetUpdateState().GetPackedB()), (Bytes{0x08, 0x00, 0x00, 0x01, 12, 0, 5, 0, 0}));

    CTestObject* copy = client.Create(1);
    copy->WriteFullUpdate();
    EXPECT_EQ(Read(copy, 0, StreamBytes(object->GetUpdateState().GetPackedA())), 1);
    EXPECT_EQ(copy->GetEffects().size(), 1u);
}

TEST_F(ReplicationTest, ClientCopiesFollowTheServerEveryTick)
{
    // The fixed seed repeats the same run, so a failing tick can be reproduced.
    std::mt19937 random(99);
    // Both ends build an object from the same kind and prototype, so both start from the same state.
    auto setUp = [](CTestObject* object, size_t i) {
        object->m_LocalPosition = {static_cast<float>(i * 10), 5, 0};
        object->summary.hitPoints = object->summary.maxHitPoints = 100;
        object->summary.protection[1] = 2;
    };
    std::vector<CTestObject*> objects;
    for (size_t i = 0; i < 4; ++i) {
        CTestObject* object = server.Create(1);
        setUp(object, i);
        // The server half keeps its own defence record, filled here with the same hit points and
        // protection that setUp put into the summary.
        CDefenceRecord record;
        record.hitPoints = record.maxHitPoints = 100;
        record.kinds[1].protection = 2;
        ServerHalf(object)->defence = record;
        object->WriteFullUpdate();
        objects.push_back(object);
    }
    std::vector<CTestObject*> copies(objects.size(), nullptr);
    auto see = [&](size_t i) {
        copies[i] = client.Create(1);
        setUp(copies[i], i);
        copies[i]->WriteFullUpdate();
        // For the first two copies no delta has been written yet, so block A is empty; reading it
        // still has to succeed and leave the copy at its creation state.
        EXPECT_EQ(Read(copies[i], 0, StreamBytes(objects[i]->GetUpdateState().GetPackedA())), 1);
        ExpectSame(copies[i], objects[i]);
    };
    see(0);
    see(1);

    for (int tick = 0; tick < 30; ++tick) {
        ++server.updateCounter;
        for (CTestObject* object : objects) {
            // Draws 4 and 5 change nothing, so some objects pass a tick untouched.
            switch (random() % 6) {
            case 0: {
                CDamageRecord blow;
                blow.power = static_cast<float>(random() % 40);
                ServerHalf(object)->ApplyDamage(blow);
                break;
            }
            case 1:
                object->m_LocalPosition.x += 0.25f;
                // The same orientation is set each time, so after the first turn this case sends
                // the position and the toggled flag while the orientation counts as kept.
                object->m_LocalOrientation = {0.8f, 0.0f, 0.0f, 0.6f};
                object->SetState(object->GetState() ^ CMapObject::kInvisible);
                object->SetChanged(CMapObject::kChannelPlacement);
                break;
            case 2: {
                CMapObjectEffect effect;
                effect.type = static_cast<uint8_t>(random() % 2 ? 29 : 12);
                // Lives of 0 to 4 ticks make effects run out within the 30 ticks, so removals are
                // replicated as well as additions.
                effect.remainingTicks = static_cast<int32_t>(random() % 5);
                effect.flags = static_cast<uint8_t>(random());
                object->AddEffect(effect);
                break;
            }
            case 3:
                object->SetMorphParameters(static_cast<float>(random() % 10) / 4, 1, 1);
                object->SetChanged(CMapObject::kChannelShape);
                break;
            default:
                break;
            }
            // Runs before the deltas are written, so an effect that expires now is gone from this
            // same tick's block.
            object->Segment(); // effects expire
        }
        for (size_t i = 0; i < objects.size(); ++i) {
            // An unchanged object writes nothing. Its block B is then read again as it stands, and
            // the copy must still match afterwards.
            if (objects[i]->GetState() & CMapObject::kChanged)
                objects[i]->WriteDeltaUpdate();
            // Objects without a copy still write their deltas, so their block A is up to date when
            // they come into view.
            if (copies[i] == nullptr)
                continue;
            ASSERT_EQ(Read(copies[i], 1, StreamBytes(objects[i]->GetUpdateState().GetPackedB())), 1) << tick;
            SCOPED_TRACE(testing::Message() << "tick " << tick << " object " << i);
            ExpectSame(copies[i], objects[i]);
        }
        // Objects that come into view take the block against their creation state.
        if (tick == 11)
            see(2);
        if (tick == 23)
            see(3);
    }
    for (size_t i = 0; i < objects.size(); ++i)
        ExpectSame(copies[i], objects[i]);
}

TEST_F(ReplicationTest, MutatedUpdatesAreReadWithinBounds)
{
    CTestObject* object = server.Create(1);
    object->WriteFullUpdate();
    std::vector<Bytes> blocks;
    for (int tick = 0; tick < 8; ++tick) {
        CMapObjectEffect effect;
        effect.type = static_cast<uint8_t>(tick);
        effect.remainingTicks = 100;
        object->AddEffect(effect);
        object->m_LocalPosition.y += 1;
        object->SetChanged(CMapObject::kChannelPlacement);
        // Marks channel 0 or 1 in turn without changing its values, so the collected blocks differ
        // in the channels they name.
        object->SetChanged(tick % 2 == 0 ? 0 : 1);
        object->WriteDeltaUpdate();
        blocks.push_back(StreamBytes(object->GetUpdateState().GetPackedA()));
        blocks.push_back(StreamBytes(object->GetUpdateState().GetPackedB()));
    }
    std::mt19937 random(4321);
    int refused = 0;
    for (int round = 0; round < 1500; ++round) {
        Bytes block = blocks[random() % blocks.size()];
        // Each block gets one to three changes: a cut to a random length, possibly to nothing, or
        // one overwritten byte. The check for an empty block avoids a remainder by zero.
        for (int m = 1 + static_cast<int>(random() % 3); m > 0; --m) {
            if (random() % 3 == 0)
                block.resize(random() % (block.size() + 1));
            else if (!block.empty())
                block[random() % block.size()] = static_cast<uint8_t>(random());
        }
        CTestObject* copy = client.Create(1);
        // Even rounds read against baseline 0 with baselines set up; odd rounds read against
        // baseline 1 on a copy that has none. Either kind of round may draw an A or a B block.
        if (round % 2 == 0)
            copy->WriteFullUpdate();
        if (Read(copy, static_cast<int>(round % 2), block) == 0)
            ++refused;
        // The count travels in one byte, so even an altered block cannot announce more than 255
        // effects.
        EXPECT_LE(copy->GetEffects().size(), 255u);
        copy->Release();
    }
    // Shows that some altered blocks were really refused and not all of them still happened to be
    // readable.
    EXPECT_GT(refused, 0);
}

} // namespace

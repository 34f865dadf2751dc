// The transient things of a world that are not map objects (sounds, lights, particle sources,
// walls, bolts, missiles, view displays, whirlwinds). The server world creates, ticks and ends them
// and replicates each through its one update channel; a client world re-creates each under the same
// key and class id and presents it. One class serves both worlds and asks its world which it is.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "core/math/Vector.h"
#include "core/objects/PlacedObject.h"
#include "net/UpdateChannel.h"
#include "world/effects/EffectWorld.h"
#include "world/objects/records/MobServices.h"

class CDataStream;
class CMemoryStream;

// The objects-file records steer the lights, sounds and particle sources they made through CMobEffect.
class CEffect : public CPlacedObject, public CMobEffect {
public:
    // State-word bits.
    static constexpr uint32_t kFinished = 0x1;
    static constexpr uint32_t kChanged = 0x2;
    // Channel read modes: the effect has just appeared, or a later change.
    static constexpr int kAppeared = 0;
    static constexpr int kChangedState = 1;
    static constexpr float kDefaultVisibleRadius = 100.0f;

    // Reset, then the channel written once in full, so that both ends share the reset state as
    // their first baseline.
    int Init() override;
    void Done() override { Reset(); }
    // The per-tick update; the server removes an effect that answers 0.
    int Segment() override { return 1; }

    virtual void Reset();
    virtual float GetVisibleRadius() { return kDefaultVisibleRadius; }
    // The point tested against a player's view centre; the viewer may be null (no player at hand).
    virtual CVector GetVisiblePosition(const CEffectViewer* viewer);
    // 1 when the channel held exactly the class's state, which is then applied; 0 applies nothing.
    virtual int ReadChannels(int mode, CUpdateChannel& channel) = 0;
    virtual void WriteChannels(CUpdateChannel& channel) = 0;
    // The client's presentation of the state just read. The server side has none.
    virtual void ApplyState(int mode) { (void)mode; }

    // Sets the changed bit and stamps the change tick with the world's update counter.
    void SetChanged() override;
    // CMobEffect: a record moves its effect and shows or hides it; only lights take a colour and
    // reach, only particle sources a scale and kind.
    void SetPosition(const CVector& position) override { m_LocalPosition = position; }
    void SetLight(const CVector& colour, float radius) override { (void)colour, (void)radius; }
    void SetParticle(float scale, int32_t kind) override { (void)scale, (void)kind; }
    void SetShown(bool shown) override;
    void SetVelocity(const CVector& v);
    // Re-encodes the channel against the last state sent, keeping the creation baseline.
    void WriteUpdate();
    // Reads one message's channel: 1 when it was whole and applied.
    int ReadUpdate(int mode, CMemoryStream& input);

    // Stores the velocity without marking the effect changed (reads, loads and creators that fill an effect before the world takes it).
    void StoreVelocity(const CVector& v)
    {
        velocity = v;
        UpdateMoving();
    }
    bool IsMoving() const { return moving != 0; }
    // An effect embedded in another (a missile's parts) belongs to its host's world.
    CEffectWorld* GetEffectWorld() const { return m_Host != nullptr ? m_Host->GetEffectWorld() : ::GetEffectWorld(*this); }
    // The client world's presentation services; null on the server and outside any world.
    IEffectClientWorld* GetEffectClient() const;
    void SetHost(const CEffect* host) { m_Host = host; }
    // True when the effect belongs to a server world; effects outside any world count as client ones.
    bool InServerWorld() const;
    CUpdateChannel& GetChannel() { return channel; }

    int32_t creationTick = 0;
    CVector velocity;
    int32_t moving = 0;
    int32_t changeTick = -1;

protected:
    void UpdateMoving() { moving = (velocity.x != 0.0f || velocity.y != 0.0f || velocity.z != 0.0f) ? 1 : 0; }
    // The end-of-channel test: the baseline of the mode was consumed exactly and the input held
    // every byte asked for.
    bool ChannelConsumed(int mode, CUpdateChannel& channel) const;
    // The raw 4-byte and 1-byte fields of the channels (block-coded like every other field).
    static void WriteInt(CUpdateChannel& channel, int32_t value) { channel.Write(&value, 4); }
    static int32_t ReadInt(CUpdateChannel& channel);
    static void WriteByte(CUpdateChannel& channel, uint8_t value) { channel.Write(&value, 1); }
    static uint8_t ReadByte(CUpdateChannel& channel);
    static void WritePosition(CUpdateChannel& channel, const CVector& v) { channel.WritePosition(v.x, v.y, v.z); }
    static CVector ReadPosition(CUpdateChannel& channel);
    static void WriteVectorHalf(CUpdateChannel& channel, const CVector& v)
    {
        channel.WriteVectorHalf(v.x, v.y, v.z);
    }
    static CVector ReadVectorHalf(CUpdateChannel& channel);
    // Raw vectors of the channels that carry full floats.
    static void WriteVectorRaw(CUpdateChannel& channel, const CVector& v) { channel.Write(&v, 12); }
    static CVector ReadVectorRaw(CUpdateChannel& channel);
    // A zero-terminated text of a save; a text that runs to the end of the stream clears its ok flag.
    static std::string LoadString(CDataStream& stream);
    // A channel's list of texts: the count was read already; false when the input cannot hold that
    // many (every text takes at least its zero byte), before anything is allocated.
    static bool ReadStringList(CUpdateChannel& channel, int64_t count, std::vector<std::string>& out);
    // A save's list: int32 count, then the texts; false when the count cannot fit the stream.
    static bool LoadStringList(CDataStream& stream, std::vector<std::string>& out);

    CUpdateChannel channel;

private:
    const CMemoryStream* m_ReadInput = nullptr;
    const CEffect* m_Host = nullptr;
};

// The world's update counter of the effect's world, 0 outside any world.
int32_t EffectUpdateCounter(const CEffect& effect);

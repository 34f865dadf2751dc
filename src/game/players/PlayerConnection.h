// What both halves of a player connection share: packets collected in an outgoing stream are
// compressed into one block per send and posted as one message on the player's port; incoming
// blocks are expanded and their packets dispatched one by one by id. Each half keeps one codec per
// direction whose window runs on from block to block, so both ends stay in step only while every
// block arrives once and in order; both codecs restart whenever the half is reset.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/streams/LZCodec.h"
#include "core/streams/StateStream.h"

class CItem;
class CMapObject;
class CMessagePort;
class CPlayer;

class CPlayerConnection {
public:
    virtual ~CPlayerConnection() = default;

    virtual const char* GetClassName() const = 0;
    // Back to the state of a new connection: streams emptied, codecs restarted, state 0.
    virtual void Reset();
    // The per-tick work of the half (the client's login state machine).
    virtual int Update() { return 1; }
    // Takes and dispatches incoming blocks; 0 when the player is to be dropped.
    virtual int Receive() = 0;
    // Drops the per-player lists of what was last described to the other end.
    virtual void ForgetTables() {}
    virtual void OnUnitChanged(CMapObject* unit) { (void)unit; }
    // The port is about to be detached.
    virtual void Leave() {}
    // The player's held items changed (the server end tells its client).
    virtual void OnItemsAdded(const std::vector<CItem*>& items, int32_t flag) { (void)items, (void)flag; }
    virtual void OnItemsCleared() {}
    virtual void OnItemRemoved(CItem* item) { (void)item; }
    virtual void OnItemCharge(CItem* item) { (void)item; }
    // The player's item housekeeping of this tick ran (the server end starts its tick's lists).
    virtual void BeginTick() {}
    // Compresses the outgoing packets into one block and posts it.
    virtual int Send() = 0;

    CStateStream& Outgoing() { return m_out; }
    CPlayer* player = nullptr;
    // Sees every incoming packet that was handled: its id and its bytes (the id first). Tools that
    // trace the protocol set it.
    std::function<void(uint8_t id, const uint8_t* bytes, int size)> packetTrace;
    // The line of the last block that could not be read, for the message of a dropped connection.
    std::string lastFailure;

protected:
    // The ids of the packets around a failure, for its message.
    struct DispatchIds {
        uint32_t previous = 0xFF;
        uint32_t current = 0xFF;
    };
    // Defer: the packet waits for a later dispatch; it and the rest of the block are kept unread.
    enum class Handled { Ok, NoHandler, Failed, Skip, Defer };

    CMessagePort* GetPort() const;
    // Compresses the outgoing stream, logs its size when the player asks for it and posts it;
    // the outgoing stream is emptied. The post result, or false without a port.
    bool PostOutgoing(const char* logText, const char* squeezedText);
    // Takes one message from the port and expands it into the stream; false on a damaged block.
    bool ExpandNext(CMessagePort& port, CStateStream& into);
    // Dispatches every packet of the expanded block; false (with the failure's line on the net
    // stream) on a handler failure, a packet without handler or a short read. The texts are the
    // half's four failure messages (no handler, failed handler, read error) with prevID and curID.
    // A deferred packet ends the dispatch with true; the stream then stands at that packet.
    bool DispatchBlock(CStateStream& in, const char* const texts[3], bool* deferred = nullptr);
    // Runs the handler of the id; Skip drops the rest of the block without failure.
    virtual Handled Handle(uint8_t id, CStateStream& in) = 0;

    CStateStream m_out;
    CLZCodec m_compressor;
    CLZCodec m_expander;
};

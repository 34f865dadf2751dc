// A player connection posts whole messages (one state stream each) to a message port and receives
// whole messages from it; it never talks to the network or to the other world directly. Any port
// can record every message it receives into a file.
#pragma once
#include <string>

#include "core/streams/FileStream.h"
#include "core/objects/SharedObject.h"
#include "core/streams/StateStream.h"

class CMessagePort : public CCloneable {
public:
    // Reset returns the port to its freshly constructed state without telling the other end.
    virtual bool IsConnected() const = 0;
    virtual bool IsActive() const = 0;
    virtual bool HasMessage() = 0;
    virtual int CountMessages() { return HasMessage() ? 1 : 0; }
    // True when the message went out; the base drops it.
    virtual bool Post(CStateStream& message);
    // The next whole message, at position 0; false when there is none. The base only records it.
    virtual bool Receive(CStateStream& message);
    // Takes in what the transport received.
    virtual void Pull() {}
    // Disconnects the port. (The dead flag of the shared object is a different thing: see IsAlive.)
    virtual void Close() = 0;

    // Received messages go to a new file from now on, each as a length-prefixed block, starting
    // with the message after the next one.
    void StartRecording(const std::string& fileName);
    void StopRecording();
    bool IsRecording() const { return m_recording; }

protected:
    CMessagePort() = default;
    // A new port with the same recording flags and an unopened record file.
    CMessagePort(const CMessagePort& other);
    CMessagePort& operator=(const CMessagePort&) = delete;

    void Record(CStateStream& message);
    // Back to the constructed state: not recording, record file closed.
    void ResetRecording();

private:
    bool m_recording = false;
    bool m_skipNext = false;
    CFileStream m_recordFile;
};

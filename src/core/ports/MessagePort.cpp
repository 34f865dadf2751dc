/*
 * Supplies the recording shared by the ports. A derived Receive passes its message through Record,
 * directly or through the base Receive, and only then returns it to the caller.
 */
#include "core/ports/MessagePort.h"

CMessagePort::CMessagePort(const CMessagePort& other)
    : CCloneable(other), m_recording(other.m_recording), m_skipNext(other.m_skipNext)
{
}

bool CMessagePort::Post(CStateStream&)
{
    return true;
}

bool CMessagePort::Receive(CStateStream& message)
{
    Record(message);
    return true;
}

void CMessagePort::StartRecording(const std::string& fileName)
{
    m_recordFile.SetOk(m_recordFile.Open(fileName, "wb"));
    m_skipNext = true;
    m_recording = true;
}

void CMessagePort::StopRecording()
{
    m_recordFile.Close();
    m_recording = false;
}

void CMessagePort::Record(CStateStream& message)
{
    if (!m_recording) {
        return;
    }
    if (m_skipNext) {
        m_skipNext = false;
        return;
    }
    m_recordFile.WriteBlock(message);
    // Receive promises a message at position 0, so it is rewound after the write.
    message.Seek(0);
}

void CMessagePort::ResetRecording()
{
    m_recordFile.Close();
    m_recording = false;
    m_skipNext = false;
}

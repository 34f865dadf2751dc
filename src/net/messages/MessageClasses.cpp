/*
 * Fills the link's table of record classes. RegisterMessageClasses pairs each class number with
 * one instantiation of MakeRecord, so a record can be created from its number alone and then
 * filled through its own Read.
 */
#include "net/messages/MessageClasses.h"

#include "net/link/NetLink.h"
#include "net/messages/ExchangeMessages.h"
#include "net/messages/QuestMessages.h"
#include "net/messages/SessionMessages.h"

namespace {

// Each instantiation has the same signature and returns the base pointer, which lets records of
// different types share one table.
template <class T>
CNetMessage* MakeRecord()
{
    return NewSharedObject<T>();
}

template <class T>
void Register(CNetLink& link, NetMessageClass number)
{
    link.RegisterClass(static_cast<int>(number), &MakeRecord<T>);
}

} // namespace

// A new record class needs a line here as well as its enum value. The compiler does not check the
// pairing: with two classes swapped, a record would be read with the other's field layout.
void CNetLink::RegisterMessageClasses()
{
    Register<CPlayerEntryMessage>(*this, NetMessageClass::PlayerEntry);
    Register<CEventLineMessage>(*this, NetMessageClass::EventLine);
    Register<CHostInfoMessage>(*this, NetMessageClass::HostInfo);
    Register<COwnEntryMessage>(*this, NetMessageClass::OwnEntry);
    Register<CSessionPlayerRecord>(*this, NetMessageClass::SessionPlayer);
    Register<CChatMessage>(*this, NetMessageClass::Chat);
    Register<CTextMessage>(*this, NetMessageClass::Text);
    Register<CStringMessage>(*this, NetMessageClass::String);
    Register<CCurrentQuestMessage>(*this, NetMessageClass::CurrentQuest);
    Register<CQuestVariableMessage>(*this, NetMessageClass::QuestVariable);
    Register<CIndexedTextMessage>(*this, NetMessageClass::IndexedText);
    Register<CSlotDataMessage>(*this, NetMessageClass::SlotData);
    Register<CReplyMessage>(*this, NetMessageClass::Reply);
    Register<CValueTextMessage>(*this, NetMessageClass::ValueText);
    Register<CObjectListMessage>(*this, NetMessageClass::ObjectList);
    Register<CPacketMessage>(*this, NetMessageClass::Packet);
    Register<CExchangeMessage>(*this, NetMessageClass::Exchange);
}

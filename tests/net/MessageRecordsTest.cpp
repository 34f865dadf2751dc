/*
 * Pins down the bytes of the network messages and how records behave when they are read, cloned
 * and reset. Encode and Decode run a record through a writer or a reader without a link, and the
 * small byte builders spell out the expected bytes by hand, so that a swapped field fails even
 * where reading and writing agree with each other. The registry test goes through a CNetLink
 * instead, because the link maps class numbers to objects and back.
 */
#include <gtest/gtest.h>

#include <typeinfo>

#include "net/NetTestSupport.h"
#include "net/link/NetLink.h"
#include "net/messages/ExchangeMessages.h"
#include "net/messages/MessageClasses.h"
#include "net/messages/QuestMessages.h"
#include "net/messages/ServerInfoMessage.h"
#include "net/messages/SessionMessages.h"

using namespace nettest;

namespace {

// The flush has to come before the capture, so that bytes the writer still holds are in the stream
// when it is copied.
Bytes Encode(const CNetRecord& record)
{
    CMemBufferStream stream;
    CNetWriter writer;
    writer.Attach(stream, 4096);
    record.Write(writer);
    writer.Flush();
    return Content(stream);
}

// Reads the bytes into the record; true when they were all there.
bool Decode(CNetRecord& record, const Bytes& bytes)
{
    CNetReader reader(bytes.data(), bytes.size());
    record.Read(reader);
    // Both halves are needed: a failed reader means the record wanted more bytes than there were,
    // while a remainder means it read fewer fields than were written.
    return !reader.HasFailed() && reader.GetRemaining() == 0;
}

// Lowest byte first, whatever the order of the host: 130 becomes 0x82, 0, 0, 0 and -1 becomes four
// 0xFF bytes.
Bytes Int32(int32_t value)
{
    return {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value >> 16),
            static_cast<uint8_t>(value >> 24)};
}

Bytes Cat(std::initializer_list<Bytes> parts)
{
    Bytes all;
    for (const Bytes& part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

// Texts end with a zero byte and carry no length, so an empty text still takes one byte.
Bytes Text(const std::string& text)
{
    Bytes bytes(text.begin(), text.end());
    bytes.push_back(0);
    return bytes;
}

// A null reference: its flag bit in a bit byte of its own here, then class 0 and id 0.
const Bytes kNullRef = {0, 0, 0, 0};

// The returned reference is the sole holder of the new object. The count checks further down build
// on that starting count of 1.
template <class T>
CSharedRef<T> Make()
{
    return CSharedRef<T>(NewSharedObject<T>());
}

} // namespace

TEST(MessageRecordsTest, EncodeFieldsInSendOrder)
{
    auto host = Make<CHostInfoMessage>();
    EXPECT_EQ(Encode(*host), (Bytes{0, 0}));

    auto entry = Make<CPlayerEntryMessage>();
    entry->m_Name = "Ann";
    entry->m_Administrator = 1;
    EXPECT_EQ(Encode(*entry), Cat({Text("Ann"), Text(""), Int32(1), {1}, Int32(-1), Int32(-1)}));

    auto player = Make<CSessionPlayerRecord>();
    player->m_Name = "Bug";
    player->m_SecondName = "Human Hero";
    EXPECT_EQ(Encode(*player), Cat({Text("Bug"), Text("Human Hero"), Int32(4), {0}, Int32(-1)}));

    auto variable = Make<CQuestVariableMessage>();
    variable->m_Name = "v";
    variable->m_Value = 1.0f;
    variable->m_Serial = 7;
    // 1.0f is 0x3F800000, which gives 0, 0, 0x80, 0x3F with the lowest byte first.
    EXPECT_EQ(Encode(*variable), Cat({Text("v"), {0, 0, 0x80, 0x3F}, Int32(7)}));

    auto file = Make<CIndexedTextMessage>();
    file->m_BlockCount = 3;
    file->m_Length = 130;
    file->m_Name = "q.txt";
    // The block count travels in two bytes but the length in four, so 3 and 130 take six bytes
    // ahead of the name.
    EXPECT_EQ(Encode(*file), Cat({{3, 0}, Int32(130), Text("q.txt")}));

    auto packet = Make<CPacketMessage>();
    EXPECT_EQ(Encode(*packet), (Bytes{0, 0}));
    packet->m_Payload.Write("abc", 3);
    // The payload has a length of two bytes in front and no zero byte behind it; an empty one is
    // just the two zero length bytes.
    EXPECT_EQ(Encode(*packet), (Bytes{3, 0, 'a', 'b', 'c'}));

    // Outside a link's pump references are written as null.
    auto list = Make<CObjectListMessage>();
    // The last seven zeros are two null references: one byte shared by their flag bits, then three
    // bytes of class and id for each.
    EXPECT_EQ(Encode(*list), Cat({Int32(0), Int32(0), {0}, Int32(0), Int32(1), {0, 0, 0, 0, 0, 0, 0}}));

    auto server = Make<CServerInfoMessage>();
    EXPECT_EQ(Encode(*server), Cat({Text("?"), Int32(4), Text("?"), {0, 0, 0}}));
}

TEST(MessageRecordsTest, ReadBackGivesTheSentFieldsAndKeepsTheLocalOnes)
{
    auto sent = Make<CPlayerEntryMessage>();
    sent->m_Name = "Ann";
    sent->m_SecondName = "Elf";
    sent->m_Status = 3;
    sent->m_Key = 1000011214;
    sent->m_JoinSerial = 5;
    sent->m_PlayerNumber = 2;
    auto read = Make<CPlayerEntryMessage>();
    // Differs from the sender's 2 on purpose: finding 7 again after the read shows that this field
    // is not part of the encoding.
    read->m_PlayerNumber = 7;
    ASSERT_TRUE(Decode(*read, Encode(*sent)));
    EXPECT_EQ(read->m_Name, "Ann");
    EXPECT_EQ(read->m_SecondName, "Elf");
    EXPECT_EQ(read->m_Status, 3);
    EXPECT_EQ(read->m_Key, 1000011214);
    EXPECT_EQ(read->m_JoinSerial, 5);
    EXPECT_EQ(read->m_PlayerNumber, 7);

    auto slot = Make<CSlotDataMessage>();
    slot->m_BlockIndex = 9;
    // Neighbouring bytes differ, so a block that arrives shifted by a byte does not compare equal.
    for (size_t i = 0; i < CSlotDataMessage::kBlockSize; ++i) {
        slot->m_Data[i] = static_cast<uint8_t>(i);
    }
    auto slotRead = Make<CSlotDataMessage>();
    ASSERT_TRUE(Decode(*slotRead, Encode(*slot)));
    EXPECT_EQ(slotRead->m_BlockIndex, 9);
    EXPECT_EQ(Bytes(slotRead->m_Data, slotRead->m_Data + 64), Bytes(slot->m_Data, slot->m_Data + 64));

    auto server = Make<CServerInfoMessage>();
    server->m_Name = "Island";
    server->m_SessionKind = 2;
    server->m_MaxPlayers = 8;
    auto serverRead = Make<CServerInfoMessage>();
    ASSERT_TRUE(Decode(*serverRead, Encode(*server)));
    EXPECT_EQ(serverRead->m_Name, "Island");
    EXPECT_EQ(serverRead->m_SessionKind, 2);
    EXPECT_EQ(serverRead->m_QuestName, "?");
    EXPECT_EQ(serverRead->m_MaxPlayers, 8);
}

TEST(MessageRecordsTest, TheRegistryGivesEachClassItsWireNumber)
{
    CSharedRef<CNetLink> link(NewSharedObject<CNetLink>());
    link->RegisterMessageClasses();
    // The numbers are what a receiver creates objects from, so a class that moves to another
    // number breaks the exchange with peers that still use the old one.
    const std::pair<NetMessageClass, const std::type_info*> classes[] = {
        {NetMessageClass::PlayerEntry, &typeid(CPlayerEntryMessage)},
        {NetMessageClass::EventLine, &typeid(CEventLineMessage)},
        {NetMessageClass::HostInfo, &typeid(CHostInfoMessage)},
        {NetMessageClass::OwnEntry, &typeid(COwnEntryMessage)},
        {NetMessageClass::SessionPlayer, &typeid(CSessionPlayerRecord)},
        {NetMessageClass::Chat, &typeid(CChatMessage)},
        {NetMessageClass::Text, &typeid(CTextMessage)},
        {NetMessageClass::String, &typeid(CStringMessage)},
        {NetMessageClass::CurrentQuest, &typeid(CCurrentQuestMessage)},
        {NetMessageClass::QuestVariable, &typeid(CQuestVariableMessage)},
        {NetMessageClass::IndexedText, &typeid(CIndexedTextMessage)},
        {NetMessageClass::SlotData, &typeid(CSlotDataMessage)},
        {NetMessageClass::Reply, &typeid(CReplyMessage)},
        {NetMessageClass::ValueText, &typeid(CValueTextMessage)},
        {NetMessageClass::ObjectList, &typeid(CObjectListMessage)},
        {NetMessageClass::Packet, &typeid(CPacketMessage)},
        {NetMessageClass::Exchange, &typeid(CExchangeMessage)},
    };
    for (const auto& [number, type] : classes) {
        CSharedRef<CNetMessage> object(link->CreateObject(static_cast<int>(number)));
        ASSERT_TRUE(object) << static_cast<int>(number);
        // Through a reference to the object typeid gives its dynamic type; asked about the
        // CSharedRef it would name the reference class itself.
        const CNetMessage& record = *object;
        EXPECT_EQ(typeid(record), *type);
        EXPECT_EQ(object->GetVersion(), 1);
        EXPECT_EQ(link->GetClassId(object.Get()), static_cast<int>(number));
        // Every default record reads back from its own encoding, and no shorter prefix reads.
        const Bytes bytes = Encode(*object);
        CSharedRef<CNetMessage> copy(link->CreateObject(static_cast<int>(number)));
        EXPECT_TRUE(Decode(*copy, bytes));
        // A fresh object is made for each cut, since a read that fails halfway may already have
        // changed some fields.
        for (size_t cut = 0; cut < bytes.size(); ++cut) {
            CSharedRef<CNetMessage> partial(link->CreateObject(static_cast<int>(number)));
            EXPECT_FALSE(Decode(*partial, Bytes(bytes.begin(), bytes.begin() + cut))) << static_cast<int>(number) << " cut " << cut;
        }
    }
    // 0 is the class number of a null reference, so no object may be created for it. Looking up
    // the class of a null pointer gives -1 instead.
    EXPECT_EQ(link->CreateObject(0), nullptr);
    EXPECT_EQ(link->CreateObject(18), nullptr);
    EXPECT_EQ(link->GetClassId(nullptr), -1);
}

TEST(MessageRecordsTest, ObjectListReadResizesAndRefusesCountsTheDatagramCannotHold)
{
    auto list = Make<CObjectListMessage>();
    // Holds a second reference to each item. The counts are 2 before the read and must be back at
    // 1 once the list has replaced its items.
    std::vector<CSharedRef<CNetMessage>> items;
    for (int i = 0; i < 5; ++i) {
        items.emplace_back(NewSharedObject<CPacketMessage>());
        list->m_Items.push_back(items.back());
    }
    // Three null references from a reader without a link.
    Bytes three = Cat({Int32(3), {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, Int32(50), {1}, Int32(2), Int32(3), {0, 0, 0, 0, 0, 0}});
    // The ten zeros are one byte of flag bits and three bytes for each of three references. The
    // two references at the end take only six bytes, because their flags still fit in that first
    // bit byte: five flags in all, with room for eight.
    ASSERT_TRUE(Decode(*list, three));
    EXPECT_EQ(list->m_Items.size(), 3u);
    EXPECT_EQ(list->m_Money, 50);
    for (const CSharedRef<CNetMessage>& item : items) {
        EXPECT_EQ(item->GetCount(), 1) << "the list let go of every item it held";
    }

    // None of these counts fits the three bytes that follow. The list staying empty shows that it
    // was not resized to the announced count first.
    for (int32_t count : {-1, 1000000, INT32_MAX}) {
        auto bad = Make<CObjectListMessage>();
        EXPECT_FALSE(Decode(*bad, Cat({Int32(count), {0, 0, 0}}))) << count;
        EXPECT_TRUE(bad->m_Items.empty());
    }
}

TEST(MessageRecordsTest, ReadsThatRunPastTheDatagramFail)
{
    auto chat = Make<CChatMessage>();
    EXPECT_FALSE(Decode(*chat, Bytes{'h', 'i'})) << "a text without its zero byte";
    auto packet = Make<CPacketMessage>();
    EXPECT_FALSE(Decode(*packet, Bytes{10, 0, 1, 2})) << "a length past the end";
    EXPECT_EQ(packet->m_Payload.GetSize(), 0);
    // Uses the record whose read has just failed: the failure leaves the payload empty and the
    // record fit for another read.
    EXPECT_TRUE(Decode(*packet, Bytes{2, 0, 1, 2}));
    EXPECT_EQ(packet->m_Payload.GetSize(), 2);
}

TEST(MessageRecordsTest, CloneCopiesEverythingAndResetRestoresTheDefaults)
{
    auto entry = Make<CPlayerEntryMessage>();
    auto own = Make<COwnEntryMessage>();
    own->m_Entry.Assign(entry.Get());
    own->RaiseVersion();
    // Clone returns a plain pointer, and the reference made from it becomes the only holder, as
    // the count of 1 below confirms.
    CSharedRef<COwnEntryMessage> copy(static_cast<COwnEntryMessage*>(own->Clone()));
    EXPECT_EQ(copy->m_Entry.Get(), entry.Get());
    EXPECT_EQ(copy->GetVersion(), 2);
    // The three holders are the local reference, the original and its clone: cloning shares the
    // entry instead of copying it. Resetting the original takes this down to 2.
    EXPECT_EQ(entry->GetCount(), 3);
    EXPECT_EQ(copy->GetCount(), 1);

    own->Reset();
    EXPECT_EQ(own->GetVersion(), 1);
    EXPECT_FALSE(own->m_Entry);
    EXPECT_EQ(entry->GetCount(), 2);

    auto packet = Make<CPacketMessage>();
    packet->m_Payload.Write("payload", 7);
    CSharedRef<CPacketMessage> packetCopy(static_cast<CPacketMessage*>(packet->Clone()));
    EXPECT_EQ(packetCopy->m_Payload.GetSize(), 7);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(packetCopy->m_Payload.GetBuffer()), 7), "payload");

    auto line = Make<CEventLineMessage>();
    line->m_Serial = 12;
    line->m_Text = "joined";
    line->RaiseVersion();
    // Reset does not clear the whole record. The text and the version go back to their defaults,
    // but the serial stays at 12, so code that reuses a record has to set the serial itself.
    line->Reset();
    EXPECT_EQ(line->m_Serial, 12) << "a field without a default keeps its value";
    EXPECT_EQ(line->m_Text, "");
    EXPECT_EQ(line->GetVersion(), 1);

    auto server = Make<CServerInfoMessage>();
    server->m_Ping = 0.25f;
    server->m_Source = 2;
    server->m_Name = "x";
    CSharedRef<CServerInfoMessage> serverCopy(static_cast<CServerInfoMessage*>(server->Clone()));
    EXPECT_EQ(serverCopy->m_Source, 2);
    server->Reset();
    // The default ping is a marker for no answer and not zero, so a reset server does not look
    // like one that answered at once.
    EXPECT_EQ(server->m_Ping, CNetAddressRecord::kNoAnswer);
    EXPECT_EQ(server->m_Source, 0);
    EXPECT_EQ(server->m_Name, "?");
}

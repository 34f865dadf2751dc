// The numbers of the record classes on the wire. Both endpoints register the same classes under
// the same numbers; 0 is never registered and stands for no object in references.
#pragma once
#include <cstdint>

enum class NetMessageClass : int {
    PlayerEntry = 1,
    EventLine = 2,
    HostInfo = 3,
    OwnEntry = 4,
    SessionPlayer = 5,
    Chat = 6,
    Text = 7,
    String = 8,
    CurrentQuest = 9,
    QuestVariable = 10,
    IndexedText = 11,
    SlotData = 12,
    Reply = 13,
    ValueText = 14,
    ObjectList = 15,
    Packet = 16,
    Exchange = 17,
};

// What the client world tells the interface: the server's packets and the world's own events that
// a screen shows. The client world sits below the interface, so it knows the interface only
// through this; the interface root implements it and connects itself while it exists.
#pragma once
#include <cstdint>
#include <vector>

class CItem;
class CUnit;

class IWorldClientListener {
public:
    virtual ~IWorldClientListener() = default;
    // Packet 7: the screen of the server's mode.
    virtual void ShowServerScreen(int32_t mode) = 0;
    // A unit joined (selected) or left (deselected) the local player.
    virtual void NotifyUnitSelected(CUnit* unit) = 0;
    virtual void NotifyUnitDeselected(CUnit* unit) = 0;
    // Packets 6, 10 and 23: the items the party received (empty for none), the money gained and
    // the packet's flag (1: the items came crippled).
    virtual void NotifyUnitsChanged(std::vector<CItem*>* items, int money, int flag) = 0;
    // Packet 9: the party is lost.
    virtual void NotifyGameOver() = 0;
    // Packet 11: the unit of the key voices the acknowledgement of the kind.
    virtual void NotifySay(int speaker, int kind) = 0;
    // Packets 129 and 130 for quest values ("q." names); a removed value comes as 0.
    virtual void OnQuestEvent(const char* name, float value) = 0;
    // Packet 19, and the messages of the client world's own segment ("autosave").
    virtual void OnScriptMessage(const char* text) = 0;
};

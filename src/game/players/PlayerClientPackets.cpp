// The client end's handlers of the packets through which the server's world, units, scripts and
// screens reach the game flow, the interface, the camera and the local player's party.
#include <cmath>
#include <string>

#include "runtime/ConsoleStream.h"
#include "game/players/PacketFields.h"
#include "game/players/Player.h"
#include "game/players/PlayerClient.h"
#include "game/players/PlayerWorld.h"
#include "net/packets/PacketBlock.h"
#include "world/effects/Effect.h"
#include "world/items/Item.h"
#include "world/items/ItemManager.h"
#include "world/objects/MapObject.h"
#include "world/units/Unit.h"
#include "world/units/UnitSpecific.h"

namespace {

// Texts read from the server are at most this long.
constexpr int kMaxText = 255;

// The text is assigned even when the read fails, so callers go by the answer and not by the text.
bool ReadText(CDataStream& in, std::string& text)
{
    text = ReadText(in, kMaxText);
    return in.IsOk();
}

// The name needs at least one character after the prefix: "q.1" passes, "q." alone does not.
bool IsQuestName(const std::string& name)
{
    return name.size() > 2 && name.compare(0, 2, "q.") == 0;
}

} // namespace

void CPlayerClient::ShowExperience(CMapObject* unit, float amount)
{
    const int32_t s = m_world.GetExperienceBonus(unit);
    // The shown number grows by 4 percent for each point of s above 25 and shrinks below it: with
    // amount 100, s = 25 shows 100, s = 27 gives 100 * 1.0816 and shows 108, and s = 24 shows 96.
    const auto value = static_cast<int32_t>(std::lround(amount * std::pow(1.04, s - 25)));
    m_world.ShowHitPoints(unit->GetKey(), value, 8);
}

// The cases handled here read their fields and test the stream before they touch the player or the
// world, so a packet cut short changes nothing and answers 0.
int CPlayerClient::OnEvent(uint8_t id, CStateStream& in)
{
    switch (id) {
    case 8: {
        std::string zone;
        const bool named = ReadText(in, zone);
        const int32_t entrance = in.ReadInt32();
        if (!named || !in.IsOk())
            return 0;
        m_world.OnGoToZone(zone, entrance);
        return 1;
    }
    case 9:
        m_world.OnGameOver();
        return 1;
    case 10: {
        const int32_t key = in.ReadInt32();
        if (!in.IsOk())
            return 0;
        player->RemoveItem(key);
        std::vector<CItem*> none;
        // An empty list and a money difference of 0 tell the world that the holdings changed
        // without anything gained.
        m_world.OnItemsChanged(none, 0, 0);
        return 1;
    }
    case 11: {
        const int32_t key = in.ReadInt32();
        const int32_t kind = in.ReadInt32();
        if (!in.IsOk())
            return 0;
        m_world.OnUnitAck(key, kind);
        return 1;
    }
    case 13: {
        std::string theme;
        if (!ReadText(in, theme))
            return 0;
        m_world.PlayMusic(theme);
        return 1;
    }
    case 14:
        return OnOrderFeedback(in);
    case 15: {
        const CVector from = ReadVector(in);
        const CVector to = ReadVector(in);
        const uint8_t mode = in.ReadUInt8();
        if (!in.IsOk())
            return 0;
        m_world.MoveCamera(from, to, mode);
        return 1;
    }
    case 18: {
        // This byte is not used but must be consumed, or the value after it would be read one byte
        // too early.
        in.ReadUInt8();
        const int32_t value = in.ReadInt32();
        if (!in.IsOk())
            return 0;
        m_world.SetScriptValue(value);
        return 1;
    }
    case 19: {
        std::string text;
        if (!ReadText(in, text))
            return 0;
        m_world.OnScriptMessage(text);
        return 1;
    }
    case 21: {
        const float amount = in.ReadFloat();
        if (!in.IsOk())
            return 0;
        for (auto& [key, unit] : player->ownedUnits)
            ShowExperience(unit, amount);
        return 1;
    }
    case 22: {
        const int32_t key = in.ReadInt32();
        const int32_t slot = in.ReadInt32();
        if (!in.IsOk())
            return 0;
        CPartyHero* hero = player->party.FindHero(key);
        // The slot comes off the wire, so it is bounded before it indexes the weapons: with two
        // weapons, slot 2 or -1 removes nothing and the packet still counts as handled.
        if (hero != nullptr && slot >= 0 && slot < static_cast<int32_t>(hero->weapons.size()))
            hero->RemoveWeapon(hero->weapons[static_cast<size_t>(slot)].Get());
        // The unit's figure shows what it now carries.
        if (auto* unit = dynamic_cast<CUnit*>(player->FindKnown(key)); unit != nullptr && unit->GetHalf() != nullptr)
            unit->GetHalf()->OnItemsChanged();
        return 1;
    }
    case 23: {
        player->ClearItems();
        std::vector<CItem*> none;
        m_world.OnItemsChanged(none, 0, 0);
        return 1;
    }
    case 24: {
        const int32_t key = in.ReadInt32();
        const float amount = in.ReadFloat();
        if (!in.IsOk())
            return 0;
        if (CMapObject* unit = player->FindKnown(key))
            ShowExperience(unit, amount);
        return 1;
    }
    case 25: {
        const uint8_t kind = in.ReadUInt8();
        const int32_t key = in.ReadInt32();
        if (!in.IsOk())
            return 0;
        m_world.OnStatusByte(kind, player->FindKnown(key));
        return 1;
    }
    case 67: {
        const int32_t key = in.ReadInt32();
        if (!in.IsOk())
            return 0;
        m_world.OnUnitDied(key);
        return 1;
    }
    case 129:
    case 130:
        return OnNamedValue(id, in);
    default:
        return OnPartyData(in);
    }
}

int CPlayerClient::OnItems(uint8_t id, CStateStream& in)
{
    switch (id) {
    case 3:
    case 5: {
        CStateStream block;
        if (!ReadPacketBlock(in, block))
            return 0;
        // The items have a stream of their own, so the outer stream's position does not depend on
        // how much of the block the loader reads.
        block.Seek(0);
        return (id == 3 ? m_world.LoadItems(block) : m_world.ReadItemUpdates(block)) ? 1 : 0;
    }
    case 6: {
        const int32_t money = in.ReadInt32();
        const uint8_t flag = in.ReadUInt8();
        std::vector<CItem*> items;
        // The keys end with -1. The stream test is what stops the loop when the packet ends before
        // that, and keys the world does not know are left out.
        for (int32_t key = in.ReadInt32(); in.IsOk() && key != -1; key = in.ReadInt32())
            if (CItem* item = m_world.FindItem(key))
                items.push_back(item);
        if (!in.IsOk())
            return 0;
        // The packet carries the new total, while the world is told the change: from 120 to 150 it
        // hears 30. The old total must be taken before it is overwritten.
        const int32_t before = player->party.money;
        player->party.money = money;
        player->AddItems(items, flag);
        m_world.OnItemsChanged(items, money - before, flag);
        return 1;
    }
    case 12:
        for (int32_t key = in.ReadInt32(); in.IsOk() && key != -1; key = in.ReadInt32()) {
            // The charge is read before the item is looked up, so that an unknown key still uses
            // up its pair and the next key is read from the right place.
            const float charge = in.ReadFloat();
            if (CItem* item = m_world.FindItem(key); item != nullptr && in.IsOk())
                item->charge = charge;
        }
        return in.IsOk() ? 1 : 0;
    default: {
        const int32_t key = in.ReadInt32();
        const float charge = in.ReadFloat();
        if (!in.IsOk())
            return 0;
        // This key is one of the party's own item numbers, which run apart from the world's, so it
        // is looked up in the party's manager and not through the world.
        CItemManager* manager = player->party.GetItemManager();
        if (auto* item = manager != nullptr ? dynamic_cast<CItem*>(manager->FindInstant(key)) : nullptr) {
            item->charge = charge;
            player->WatchItem(item);
        }
        return 1;
    }
    }
}

int CPlayerClient::OnEffect(uint8_t id, CStateStream& in)
{
    const int32_t key = in.ReadInt32();
    if (id == 80) {
        const int32_t classId = in.ReadInt32();
        if (!in.IsOk())
            return 0;
        CEffect* effect = m_world.CreateEffect(classId, key);
        if (effect == nullptr)
            return 0;
        // The known map holds the effect from here on, so that a failed read lets it go too.
        player->AddKnownEffect(effect);
        return effect->ReadUpdate(CEffect::kAppeared, in) != 0 && in.IsOk() ? 1 : 0;
    }
    if (!in.IsOk())
        return 0;
    // A change or an end needs an effect that is already in the known map, where packet 80 puts
    // it; an unknown key fails the packet.
    CEffect* effect = player->FindKnownEffect(key);
    if (effect == nullptr)
        return 0;
    if (id == 81)
        return effect->ReadUpdate(CEffect::kChangedState, in) != 0 && in.IsOk() ? 1 : 0;
    // The bit is added to the state's other bits, and before the known map lets the effect go.
    effect->SetState(effect->GetState() | CEffect::kFinished);
    player->ForgetKnownEffect(key);
    return 1;
}

int CPlayerClient::OnOrderFeedback(CStateStream& in)
{
    const int32_t kind = in.ReadInt32();
    const int32_t marker = in.ReadInt32();
    const float x = in.ReadFloat();
    const float y = in.ReadFloat();
    const int32_t key = in.ReadInt32();
    const float value = in.ReadFloat();
    // The kind decides whether a route follows, so it is checked first: kinds 0 to 2 carry one,
    // while kind 3 ends here and passes on an empty route.
    if (!in.IsOk() || kind < 0 || kind > 3)
        return 0;
    CRouteList route;
    if (kind != 3 && !ReadRouteCells(in, route))
        return 0;
    m_world.OnOrderFeedback(kind, marker, x, y, key, value, route);
    return 1;
}

int CPlayerClient::OnNamedValue(uint8_t id, CStateStream& in)
{
    std::string name;
    if (!ReadText(in, name))
        return 0;
    float value = 0.0f;
    if (id == 129) {
        value = in.ReadFloat();
        if (!in.IsOk())
            return 0;
        // A value of 0 is no value: the name goes, as the server's table has none for it.
        if (value == 0.0f)
            player->party.values.Remove(name);
        else
            player->party.values.Set(name, value);
    } else {
        player->party.values.Remove(name);
    }
    // A removal through packet 130 is reported too, with the value 0 that the local variable
    // started with.
    if (IsQuestName(name))
        m_world.OnQuestEvent(name, value);
    return 1;
}

int CPlayerClient::OnPartyData(CStateStream& in)
{
    CStateStream block;
    if (!in.ReadBlock(block))
        return 0;
    block.Seek(0);
    // Only the heroes, items, money and zone: the named values stay the client's.
    player->party.Load(block, false);
    return 1;
}

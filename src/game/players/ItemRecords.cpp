/*
 * Writes objects as marked records and rebuilds them in a manager under the same keys. Writer and
 * reader must keep the same field order. The item writer produces two lists in a row, each with
 * its own end byte, so reading them takes two calls of the reader.
 */
#include "game/players/ItemRecords.h"

#include <algorithm>

#include "core/objects/BaseManager.h"
#include "core/streams/DataStream.h"
#include "world/items/Item.h"
#include "world/items/Spell.h"

void WriteItemList(const std::vector<CBaseObject*>& list, CDataStream& stream)
{
    for (CBaseObject* instance : list) {
        stream.WriteUInt8(1);
        stream.WriteInt32(instance->GetKey());
        stream.WriteInt32(instance->GetType());
        stream.WriteInt32(instance->GetUserValue());
        instance->Save(stream);
    }
    stream.WriteUInt8(0);
}

void WriteItemsWithSpells(const std::vector<CItem*>& items, CDataStream& stream)
{
    std::vector<CBaseObject*> spells;
    std::vector<CBaseObject*> list;
    for (CItem* item : items) {
        if (item == nullptr)
            continue;
        list.push_back(item);
        CSpell* spell = item->GetSpell();
        // A spell shared by several items is written once, at its first appearance; items without
        // a spell add none.
        if (spell != nullptr && std::find(spells.begin(), spells.end(), spell) == spells.end())
            spells.push_back(spell);
    }
    WriteItemList(spells, stream);
    WriteItemList(list, stream);
}

bool ReadItemRecords(CBaseManager& manager, CDataStream& stream)
{
    for (;;) {
        const uint8_t more = stream.ReadUInt8();
        // Checked before the marker is used, so a failed read is not taken for the end of the
        // list.
        if (!stream.IsOk())
            return false;
        if (more == 0)
            return true;
        const int32_t key = stream.ReadInt32();
        const int32_t type = stream.ReadInt32();
        const int32_t kindWord = stream.ReadInt32();
        if (!stream.IsOk() || key < 0)
            return false;
        if (CBaseObject* old = manager.FindInstant(key)) {
            // An uncounted instance first gets a count, so that Release goes from 1 to 0 and not
            // below zero.
            if (old->GetRefCount() == 0)
                old->AddRef();
            old->Release();
        }
        CBaseObject* instance = manager.RegisterInstant(type, key);
        if (instance == nullptr)
            return false;
        instance->SetUserValue(kindWord);
        instance->Load(stream);
        instance->AddRef();
        if (!stream.IsOk()) {
            // A record read in part is not the sender's instance: it goes again.
            instance->Release();
            return false;
        }
    }
}

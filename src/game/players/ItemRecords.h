// The item and spell records of the game protocol (packet 5): for each instance the byte 1, its
// key, its registration type and its kind word (int32 each), then its saved form; the byte 0 ends
// a list. The spells come first, so that the items that carry them find them by key.
#pragma once
#include <vector>

class CBaseManager;
class CBaseObject;
class CDataStream;
class CItem;

void WriteItemList(const std::vector<CBaseObject*>& list, CDataStream& stream);
// The spells of the items, then the items themselves.
void WriteItemsWithSpells(const std::vector<CItem*>& items, CDataStream& stream);
// Reads one list into the manager. A record whose key is in use replaces that instance (the
// manager's own count on it goes); each new instance holds one count. False at a damaged record,
// a negative key or a type the manager does not build; the records before it stay.
bool ReadItemRecords(CBaseManager& manager, CDataStream& stream);

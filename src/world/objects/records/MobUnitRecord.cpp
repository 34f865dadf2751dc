/*
 * Reads a unit's record from tagged chunks, writes it back and applies it to the world. ReadField
 * takes the unit's own tags and passes the rest to the base record; a route chunk goes to
 * ReadRoute, which fills the next free slot through nested readers for route, point and entry.
 * Write nests its chunks in the same way, so a field added on one side needs its twin on the
 * other. Apply either has the world create the object or changes the one that already stands
 * there.
 */
#include "world/objects/records/MobUnitRecord.h"

#include "world/objects/MapObject.h"
#include "world/objects/statics/StaticObjectServices.h"
#include "world/objects/records/MobServices.h"

namespace {

namespace Tag {
constexpr uint32_t kUnitName = 0xBBBB0002;
constexpr uint32_t kImage = 0xBBBB0004;
// List i is stored under this tag plus i, so five lists take 0xBBBB0005 to 0xBBBB0009 and end just
// below kFullSetup.
constexpr uint32_t kFirstList = 0xBBBB0005; // inventory, quick items, spells, weapons, equipment
constexpr uint32_t kFullSetup = 0xBBBB000A;

constexpr uint32_t kRoute = 0xBBBC0000;
// The three old level tags are only read; WriteRoute stores the level under kLevel.
constexpr uint32_t kOldLevel0 = 0xBBBC0001;
constexpr uint32_t kWord4 = 0xBBBC0002;
constexpr uint32_t kType = 0xBBBC0003;
constexpr uint32_t kRange6 = 0xBBBC0004;
constexpr uint32_t kOrigin = 0xBBBC0005;
constexpr uint32_t kWord8 = 0xBBBC0006;
constexpr uint32_t kWord9 = 0xBBBC0007;
constexpr uint32_t kOldLevel1 = 0xBBBC0008;
constexpr uint32_t kOldLevel2 = 0xBBBC0009;
constexpr uint32_t kValue7 = 0xBBBC000A;
constexpr uint32_t kWord11 = 0xBBBC000B;
constexpr uint32_t kRange10 = 0xBBBC000C;
constexpr uint32_t kFlag = 0xBBBC000D;
constexpr uint32_t kLevel = 0xBBBC000E;

constexpr uint32_t kPoint = 0xBBBD0000;
constexpr uint32_t kPointPosition = 0xBBBD0001;
constexpr uint32_t kEntry = 0xBBBE0000;
constexpr uint32_t kEntryPosition = 0xBBBE0001;
constexpr uint32_t kEntryNumber = 0xBBBE0002;
constexpr uint32_t kEntryValue = 0xBBBE0003;
constexpr uint32_t kEntryCode = 0xBBBE0004;
} // namespace Tag

// The one flag bit that files carry.
constexpr int32_t kStoredFlag = 0x8;
// Marks a level that the file did not give.
constexpr int32_t kNoLevel = 4;

// Fills one entry in place. Unknown tags are ignored, and a field the chunk lacks keeps the value
// the entry was constructed with.
class CEntryReader : public CChunk {
public:
    CEntryReader(CChunk* parent, CRoutePointEntry& entry) : CChunk(parent), m_Entry(entry) {}
    void OnChunk() override
    {
        switch (GetId()) {
        case Tag::kEntryPosition:
            m_Entry.position = ReadVector();
            break;
        case Tag::kEntryNumber:
            // Only the low 16 bits are kept: 65537 would come out as 1.
            m_Entry.number = static_cast<int16_t>(ReadInt());
            break;
        case Tag::kEntryValue:
            m_Entry.value = ReadFloat();
            break;
        case Tag::kEntryCode:
            m_Entry.code = ReadByte();
            break;
        default:
            break;
        }
    }

private:
    CRoutePointEntry& m_Entry;
};

class CPointReader : public CChunk {
public:
    CPointReader(CChunk* parent, CRoutePoint& point) : CChunk(parent), m_Point(point) {}
    void OnChunk() override
    {
        if (GetId() == Tag::kPointPosition) {
            m_Point.position = ReadVector();
        } else if (GetId() == Tag::kEntry) {
            // The entry is appended first and read in place. The reference from back() holds
            // because nothing else is added to this vector until the entry's reader is done.
            m_Point.entries.emplace_back();
            CEntryReader(this, m_Point.entries.back()).SkipToEnd();
        }
    }

private:
    CRoutePoint& m_Point;
};

// Fills one route slot. A kLevel byte replaces whatever level stands at that moment, while an old
// flag can only lower it.
class CRouteReader : public CChunk {
public:
    CRouteReader(CChunk* parent, CUnitRoute& route) : CChunk(parent), m_Route(route) {}
    void OnChunk() override
    {
        switch (GetId()) {
        case Tag::kWord4:
            m_Route.word4 = ReadByte();
            break;
        case Tag::kWord8:
            m_Route.word8 = ReadByte();
            break;
        case Tag::kWord9:
            m_Route.word9 = ReadByte();
            break;
        case Tag::kWord11:
            m_Route.word11 = ReadByte();
            break;
        case Tag::kLevel:
            m_Route.level = ReadByte();
            break;
        case Tag::kType:
            m_Route.type = ReadInt();
            break;
        case Tag::kRange6:
            m_Route.range6 = ReadFloat();
            break;
        case Tag::kValue7:
            m_Route.value7 = ReadFloat();
            break;
        case Tag::kRange10:
            m_Route.range10 = ReadFloat();
            break;
        case Tag::kOrigin:
            m_Route.origin = ReadVector();
            break;
        case Tag::kFlag:
            // Changes this one bit and leaves the others alone. ReadRoute has cleared the word
            // before, so a loaded route ends with 0 or 8.
            m_Route.flags = ReadByte() != 0 ? m_Route.flags | kStoredFlag : m_Route.flags & ~kStoredFlag;
            break;
        // Files of older editors keep the level as three flags; each lowers it.
        case Tag::kOldLevel0:
            LowerLevel(0);
            break;
        case Tag::kOldLevel1:
            LowerLevel(1);
            break;
        case Tag::kOldLevel2:
            LowerLevel(2);
            break;
        case Tag::kPoint:
            m_Route.points.emplace_back();
            CPointReader(this, m_Route.points.back()).SkipToEnd();
            break;
        default:
            break;
        }
    }

private:
    // The lowest set flag wins in whatever order they come: from the marker 4, flags 2 and 1 give
    // 2 and then 1, while flags 1 and 2 give 1 and stay there.
    void LowerLevel(int32_t level)
    {
        // The byte is read first in the test, so it is consumed even when the level is already low
        // enough.
        if (ReadByte() != 0 && m_Route.level > level)
            m_Route.level = level;
    }

    CUnitRoute& m_Route;
};

} // namespace

CMobUnitRecord::CMobUnitRecord()
{
    recordType = MobRecordType::Unit;
    // The other routes keep the default word9. ReadRoute does not reset it, so this 1 lasts until
    // a kWord9 field replaces it.
    routes[0].word9 = 1;
}

void CMobUnitRecord::ReadField()
{
    uint32_t tag = GetId();
    if (tag == Tag::kUnitName) {
        unitName = ReadCString();
    } else if (tag == Tag::kImage) {
        // The image is exactly its size; anything else would misplace every field behind it.
        if (GetRemaining() != CStoredParameters::kImageSize) {
            // Nothing is copied on a mismatch, so setup.image keeps its former bytes.
            Fail("a parameter image of " + std::to_string(GetRemaining()) + " bytes instead of " +
                 std::to_string(CStoredParameters::kImageSize));
            return;
        }
        ReadBytes(setup.image, CStoredParameters::kImageSize);
    } else if (tag >= Tag::kFirstList && tag < Tag::kFirstList + kStoredItemListCount) {
        // The tag's distance from the first list is the index: 0xBBBB0007 fills lists[2].
        ReadStringArray(setup.lists[tag - Tag::kFirstList]);
    } else if (tag == Tag::kFullSetup) {
        setup.fullSetup = ReadByte();
    } else if (tag == Tag::kRoute) {
        ReadRoute();
    } else {
        CMobObjectRecord::ReadField();
    }
}

void CMobUnitRecord::ReadRoute()
{
    // A unit has room for five routes; further route chunks are skipped.
    if (routeCount >= kRouteCount)
        return;
    // The slot is taken before reading, so routes fill in file order and even an empty route chunk
    // uses one up.
    CUnitRoute& route = routes[routeCount++];
    // Flags and level need a known start because the reader modifies them: kFlag touches a single
    // bit, and the old flags lower the level from 4.
    route.flags = 0;
    route.level = kNoLevel;
    CRouteReader(this, route).SkipToEnd();
    // With no level field and no old flag set the marker is still there, and the route gets level
    // 0.
    if (route.level == kNoLevel)
        route.level = 0;
}

void CMobUnitRecord::Apply()
{
    if (m_World == nullptr)
        return;
    if (worldObject == nullptr) {
        // The world builds the object from this record, so the steps below serve only an object
        // that exists already.
        m_World->CreateObjectFromRecord(*this);
        return;
    }
    if (CAIMapServices* map = m_World->GetAIMap()) {
        map->Move(worldObject, position);
        // A turn in the grid takes the unit out and puts it back, re-stamping it.
        map->Remove(worldObject);
        worldObject->m_LocalOrientation = orientation;
        map->Insert(worldObject);
    } else {
        worldObject->m_LocalOrientation = orientation;
    }
    ApplyShape(*worldObject);
    m_World->ResetOrders(worldObject);
    worldObject->SetChanged(CMapObject::kChannelShape);
}

void CMobUnitRecord::Write(CChunk& parent)
{
    // BeginWrite and EndWrite must pair up at each depth, and a child chunk writes into the one
    // its parent has open.
    SetParent(&parent);
    BeginWrite(MobChunk::kUnit);
    CChunk field(this);
    field.WriteByteField(Tag::kFullSetup, static_cast<uint8_t>(setup.fullSetup));
    field.WriteStringField(Tag::kUnitName, unitName);
    // The lists go out from the last tag to the first. ReadField picks the list by tag, so the
    // order does not matter for reading back.
    for (int i = kStoredItemListCount - 1; i >= 0; --i)
        field.WriteStringArrayField(Tag::kFirstList + static_cast<uint32_t>(i), setup.lists[i]);
    field.WriteBytesField(Tag::kImage, setup.image, CStoredParameters::kImageSize);
    WriteObjectFields(field);
    // The five slots are written whether used or not; a fresh record that reads them back ends
    // with routeCount 5.
    for (CUnitRoute& route : routes)
        WriteRoute(field, route);
    EndWrite();
}

void CMobUnitRecord::WriteRoute(CChunk& field, CUnitRoute& route)
{
    // The unit's position replaces the route's origin, in memory as well as in the file, which is
    // why the route is not const. An origin read earlier does not survive a write.
    route.origin = position;
    field.BeginWrite(Tag::kRoute);
    CChunk value(&field);
    value.WriteByteField(Tag::kWord11, static_cast<uint8_t>(route.word11));
    value.WriteFloatField(Tag::kRange10, route.range10);
    value.WriteByteField(Tag::kWord4, static_cast<uint8_t>(route.word4));
    value.WriteByteField(Tag::kLevel, static_cast<uint8_t>(route.level));
    // Other flag bits are lost on the way: flags of 0xA are written as 1 and come back as 0x8.
    value.WriteByteField(Tag::kFlag, (route.flags & kStoredFlag) != 0 ? 1 : 0);
    value.WriteIntField(Tag::kType, route.type);
    value.WriteFloatField(Tag::kRange6, route.range6);
    value.WriteFloatField(Tag::kValue7, route.value7);
    value.WriteVectorField(Tag::kOrigin, route.origin);
    value.WriteByteField(Tag::kWord9, static_cast<uint8_t>(route.word9));
    value.WriteByteField(Tag::kWord8, static_cast<uint8_t>(route.word8));
    for (const CRoutePoint& point : route.points) {
        // The entries are written inside this open point chunk, so it may be closed only after the
        // last entry has been closed.
        value.BeginWrite(Tag::kPoint);
        CChunk pointField(&value);
        pointField.WriteVectorField(Tag::kPointPosition, point.position);
        for (const CRoutePointEntry& entry : point.entries) {
            pointField.BeginWrite(Tag::kEntry);
            CChunk entryField(&pointField);
            entryField.WriteVectorField(Tag::kEntryPosition, entry.position);
            entryField.WriteIntField(Tag::kEntryNumber, entry.number);
            entryField.WriteFloatField(Tag::kEntryValue, entry.value);
            entryField.WriteByteField(Tag::kEntryCode, static_cast<uint8_t>(entry.code));
            pointField.EndWrite();
        }
        value.EndWrite();
    }
    field.EndWrite();
}

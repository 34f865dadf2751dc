/*
 * Reads the acknowledgement sounds from a tagged archive and picks the one a unit plays for an
 * event. Loading fills three tables of sets, each with an index by name. Choosing first settles
 * the kind, then finds the set by the voice's name, then draws from that set's list for the kind.
 * The chosen entry is a pointer into the database, so it must not be kept across a reload or a
 * clear.
 */
#include "world/rules/AcksDatabase.h"

#include "core/math/CrtRand.h"
#include "core/streams/MemoryStream.h"
#include "world/rules/TagFields.h"

CAcksDatabase g_acksDatabase;

namespace {

// The index holds positions, not pointers, so it stays valid when the whole database is moved. Of
// two sets with the same name the later one is found. Success is judged by the error text, which
// therefore has to be empty on entry.
template <class Set>
bool ReadSetTable(CTagArchive& archive, uint8_t tag, std::span<const SAckListTag> tags, std::vector<Set>& sets, std::unordered_map<std::string, size_t>& index, const char* what,
                  std::string& error)
{
    ReadTagTable(archive, tag, sets, what, error, [&](Set& set) { set.Read(archive, tags, error); });
    index.clear();
    for (size_t i = 0; i < sets.size(); ++i)
        index[sets[i].name] = i;
    return error.empty();
}

} // namespace

// An empty list counts as none, so a caller that gets a list can rely on at least one entry.
const CAckSoundList* CAckSetBase::GetList(int kind) const
{
    if (kind < 0 || kind >= AckKind::kCount)
        return nullptr;
    const CAckSoundList& list = byKind[static_cast<size_t>(kind)];
    return list.empty() ? nullptr : &list;
}

void CAckSetBase::Read(CTagArchive& archive, std::span<const SAckListTag> tags, std::string& error)
{
    name = ReadTagText(archive, kAckSetNameTag);
    for (const SAckListTag& entry : tags) {
        // The kind is used as an index without a check, so each kind in the tag tables must be
        // below the count. In the ack table, for example, tag 36 fills list 10.
        CAckSoundList& list = byKind[static_cast<size_t>(entry.kind)];
        list.clear();
        ReadTagTable(archive, entry.tag, list, "sound list", error, [&archive](CAckSound& sound) {
            sound.sound = ReadTagText(archive, kAckSoundTag);
            sound.chance = ReadTagInt(archive, kAckChanceTag);
            sound.text1 = ReadTagText(archive, kAckText1Tag);
            sound.text2 = ReadTagText(archive, kAckText2Tag);
            sound.situations = ReadTagInt(archive, kAckSituationsTag);
        });
    }
}

void CAcksDatabase::Clear()
{
    m_AckSets.clear();
    m_ShoutSets.clear();
    m_SmallSets.clear();
    m_AckIndex.clear();
    m_ShoutIndex.clear();
    m_SmallIndex.clear();
}

bool CAcksDatabase::Read(const uint8_t* data, size_t size, std::string& error)
{
    // Everything goes into a local database that replaces this one only when all three tables were
    // read; a failure leaves the old contents in place.
    CAcksDatabase read;
    CMemoryStream stream;
    CTagArchive archive;
    if (!OpenDatabaseArchive(data, size, stream, archive, error))
        return false;
    // Each table is read through a fresh pass over the record.
    const bool ok =
        ReadSetTable(archive, 1, kAckSetTags, read.m_AckSets, read.m_AckIndex, "ack set", error) &&
        ReadSetTable(archive, 2, kShoutSetTags, read.m_ShoutSets, read.m_ShoutIndex, "shout set", error) &&
        ReadSetTable(archive, 3, kSmallSetTags, read.m_SmallSets, read.m_SmallIndex, "small ack set", error);
    // Closing comes before the test, so a failed read closes the archive too.
    archive.Close(stream);
    if (!ok)
        return false;
    *this = std::move(read);
    return true;
}

void LoadAcksDatabase(const std::string& folder)
{
    // The names are simply joined, so the folder has to end with its separator.
    LoadDatabaseEntry(folder + "database.res", "acks.db", "acks",
                      [](const uint8_t* data, size_t size, std::string& error) {
                          return g_acksDatabase.Read(data, size, error);
                      });
}

namespace {

// The kind a named unit that crawls or sneaks plays instead.
int QuietKind(const SAckVoice& voice, int kind)
{
    if (!voice.named || (voice.movementMode != 0 && voice.movementMode != 1))
        return kind;
    // Kind 3 becomes the quiet answer and kind 12 the quiet refusal, while kind 6 lies between the
    // ranges and stays as it is.
    if ((kind >= 0 && kind <= 5) || (kind >= 7 && kind <= 10))
        return AckKind::kQuietAnswer;
    if ((kind >= 11 && kind <= 19) || kind == AckKind::kExhausted)
        return AckKind::kQuietRefusal;
    return kind;
}

// A random percent, then one of the entries whose chance reaches it (and, when flagged, that fit
// every situation bit), or null.
const CAckSound* PickEntry(const CAckSoundList& list, bool flagged, uint32_t situationMask)
{
    // The result is 0 to 99; the last remainder turns a quotient of 100 into 0. An entry with
    // chance 30 passes for 0 to 30, and one with chance 100 passes every time.
    const int percent = CrtRand() * 100 / kCrtRandMax % 100;
    std::vector<const CAckSound*> candidates;
    for (const CAckSound& entry : list) {
        if (entry.chance < percent)
            continue;
        // With a mask of 5, situations 7 fit but 4 do not, as bit 1 is missing; a mask of 0 lets
        // every entry through.
        if (flagged && (static_cast<uint32_t>(entry.situations) & situationMask) != situationMask)
            continue;
        candidates.push_back(&entry);
    }
    if (candidates.empty())
        return nullptr;
    const int n = static_cast<int>(candidates.size());
    // A second draw picks evenly among those left, so the chance decides only who gets this far.
    return candidates[static_cast<size_t>(CrtRand() * n / kCrtRandMax % n)];
}

} // namespace

SAckChoice ChooseAckSound(const CAcksDatabase& database, const SAckVoice& voice, int kind)
{
    SAckChoice choice;
    kind = QuietKind(voice, kind);
    // The caller gets the kind after the quiet replacement. A unit without a voice name ends right
    // after this, without even an equipment sound.
    choice.kind = kind;
    if (voice.voiceName.empty())
        return choice;
    const CAckSetBase* set = nullptr;
    bool flagged = false;
    if (kind == AckKind::kArmourBroke || kind == AckKind::kWeaponBroke) {
        choice.equipmentSound = "weapons\\crash.wav";
        set = database.FindAckSet(voice.voiceName);
    } else if (kind == AckKind::kArmourWorn || kind == AckKind::kWeaponWorn) {
        // Worn equipment makes its own noise and no voice, whereas broken equipment above goes on
        // to look for a spoken line as well.
        choice.equipmentSound = "weapons\\timecrash.wav";
        return choice;
    } else if ((kind >= 0 && kind <= 34) || kind == AckKind::kQuietAnswer || kind == AckKind::kQuietRefusal) {
        set = database.FindAckSet(voice.voiceName);
    } else if (kind == AckKind::kIdleChatter) {
        // Chatter is heard only in animation kinds 4 to 6, and only from entries that fit the
        // situation mask.
        if (voice.animationKind < 4 || voice.animationKind > 6)
            return choice;
        set = database.FindAckSet(voice.voiceName);
        flagged = true;
    } else if (kind == AckKind::kNamedPhrase || kind == AckKind::kNamedPhraseFlagged) {
        // The named phrases are the ack set's list of kind 42; the small sets hold only 44 and 45.
        set = database.FindAckSet(voice.voiceName);
        // Both phrase kinds share one list, so only the lookup kind changes here; the reported
        // kind was stored earlier and keeps the difference.
        kind = AckKind::kNamedPhrase;
    } else if (kind == 44 || kind == 45) {
        set = database.FindSmallSet(voice.voiceName);
    } else if (kind >= AckKind::kToAggression && kind <= AckKind::kIdleSound2) {
        set = database.FindShoutSet(voice.voiceName);
        // Only shouts fall back to the base name when the voice has no set of its own.
        if (set == nullptr)
            set = database.FindShoutSet(voice.baseName);
    }
    const CAckSoundList* list = set != nullptr ? set->GetList(kind) : nullptr;
    if (list != nullptr)
        choice.entry = PickEntry(*list, flagged, voice.situationMask);
    return choice;
}

// Finds a phrase by its exact sound name, with no random draw, chance or quiet replacement. The
// flag only selects the reported kind. The loop runs to the end, so the last of several equal
// names is taken.
SAckChoice ChooseNamedPhrase(const CAcksDatabase& database, const SAckVoice& voice, const std::string& phrase,
                             bool flagged)
{
    SAckChoice choice;
    choice.kind = flagged ? AckKind::kNamedPhraseFlagged : AckKind::kNamedPhrase;
    const CAckSet* set = voice.voiceName.empty() ? nullptr : database.FindAckSet(voice.voiceName);
    const CAckSoundList* list = set != nullptr ? set->GetList(AckKind::kNamedPhrase) : nullptr;
    if (list == nullptr)
        return choice;
    for (const CAckSound& entry : *list)
        if (entry.sound == phrase)
            choice.entry = &entry;
    return choice;
}

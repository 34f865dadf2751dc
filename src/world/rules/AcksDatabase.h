// The sounds with which units answer orders, notice danger, get hurt and chatter. The server sends
// a unit's acknowledgement kind (a small number) to the players who should hear it; the client picks
// a sound for the kind from the unit's voice in this database, the entry "acks.db" of the database
// archive, loaded once at start-up.
//
// Three tables of sets, each found by the voice prototype's name: the ordinary answers (kinds 0..42),
// the shouts of the alert state heard by every player who sees the unit (46..50), and the small sets
// (44, 45). Every set maps kinds to sound lists, built when the set is read.
#pragma once
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/streams/TagArchive.h"
#include "world/rules/AckListTags.h"

// One sound of a list. Entries of the idle chatter list (kind 41) also carry the situations they fit.
struct CAckSound {
    // The entry may be chosen when a random percent 0..99 is at most this.
    int32_t chance = 0;
    // The sound file in the sound archive; for kind 42 also the phrase's name.
    std::string sound;
    std::string text1;
    std::string text2;
    int32_t situations = 0;
};
using CAckSoundList = std::vector<CAckSound>;

// Kinds of acknowledgement with a meaning of their own.
namespace AckKind {
constexpr int kRouteFound = 1;
constexpr int kUseAccepted = 3;
constexpr int kLootAccepted = 4;
constexpr int kScienceAccepted = 5;
constexpr int kStealAccepted = 6;
constexpr int kMoveMode = 9;
constexpr int kAttackUnreachable = 11;
constexpr int kOutOfReach = 12;
constexpr int kPostureRefused = 13;
constexpr int kUnreachable = 14;
constexpr int kSilenced = 19;
constexpr int kOverloaded = 20;
constexpr int kLegsHurt = 21;
constexpr int kPosture4Refused = 27;
constexpr int kExhausted = 29;
constexpr int kArmourBroke = 35;
constexpr int kWeaponBroke = 36;
constexpr int kArmourWorn = 37;
constexpr int kWeaponWorn = 38;
constexpr int kQuietAnswer = 39;
constexpr int kQuietRefusal = 40;
constexpr int kIdleChatter = 41;
constexpr int kNamedPhrase = 42;
constexpr int kNamedPhraseFlagged = 43;
constexpr int kToAggression = 46;
constexpr int kToSuspicion = 47;
constexpr int kAttackShout = 48;
constexpr int kIdleSound1 = 49;
constexpr int kIdleSound2 = 50;
constexpr int kStop = 255;
// Kinds 0..50 can have a list.
constexpr int kCount = 51;
} // namespace AckKind

// A set of sound lists by acknowledgement kind, named after a voice prototype.
class CAckSetBase {
public:
    // The list of the kind, or null when the set has none (or the kind is outside 0..50).
    const CAckSoundList* GetList(int kind) const;
    // Reads the name and every list of the table into the kind map; a list longer than a table
    // may be sets error.
    void Read(CTagArchive& archive, std::span<const SAckListTag> tags, std::string& error);

    std::string name;
    std::array<CAckSoundList, AckKind::kCount> byKind;
};

// Answers to orders and events (kinds 0..21, 28..36, 39..42).
class CAckSet : public CAckSetBase {};
// The alert state's shouts (kinds 46..50).
class CShoutSet : public CAckSetBase {};
// Kinds 44 and 45.
class CSmallAckSet : public CAckSetBase {};

class CAcksDatabase {
public:
    const CAckSet* FindAckSet(const std::string& name) const { return Find(m_AckSets, m_AckIndex, name); }
    const CShoutSet* FindShoutSet(const std::string& name) const { return Find(m_ShoutSets, m_ShoutIndex, name); }
    const CSmallAckSet* FindSmallSet(const std::string& name) const { return Find(m_SmallSets, m_SmallIndex, name); }
    size_t GetAckSetCount() const { return m_AckSets.size(); }
    // Visits every sound list, set by set as the database keeps them: the answers, the shouts, the
    // small sets, each set's lists by kind.
    template <class Visit>
    void ForEachList(Visit&& visit) const
    {
        const auto visitSets = [&](const auto& sets) {
            for (const auto& set : sets)
                for (const CAckSoundList& list : set.byKind)
                    visit(list);
        };
        visitSets(m_AckSets);
        visitSets(m_ShoutSets);
        visitSets(m_SmallSets);
    }
    void Clear();
    // False with a reason when the bytes are not an acknowledgement database; it then stays as it was.
    bool Read(const uint8_t* data, size_t size, std::string& error);

private:
    template <class Set>
    static const Set* Find(const std::vector<Set>& sets, const std::unordered_map<std::string, size_t>& index,
                           const std::string& name)
    {
        auto found = index.find(name);
        return found != index.end() ? &sets[found->second] : nullptr;
    }

    std::vector<CAckSet> m_AckSets;
    std::vector<CShoutSet> m_ShoutSets;
    std::vector<CSmallAckSet> m_SmallSets;
    std::unordered_map<std::string, size_t> m_AckIndex;
    std::unordered_map<std::string, size_t> m_ShoutIndex;
    std::unordered_map<std::string, size_t> m_SmallIndex;
};

extern CAcksDatabase g_acksDatabase;

// Loads "acks.db" from "database.res" in the folder; a missing archive or entry is fatal.
void LoadAcksDatabase(const std::string& folder);

// What the client knows of the unit whose acknowledgement plays.
struct SAckVoice {
    // The voice prototype's name (empty: the unit has no voice) and its base record's name.
    std::string voiceName;
    std::string baseName;
    // A named unit that crawls or sneaks answers quietly.
    bool named = false;
    int32_t movementMode = 2;
    // The animation kind of the unit's current animation: idle chatter plays only in kinds 4, 5, 6.
    int32_t animationKind = 0;
    // The client world's situation mask of the unit; chatter entries must fit all of its bits.
    uint32_t situationMask = 0;
};

// The sound chosen for an acknowledgement: the entry to voice (null: none) and the kind it plays as,
// and the equipment sound that plays first at the unit's position (null: none).
struct SAckChoice {
    const CAckSound* entry = nullptr;
    int kind = -1;
    const char* equipmentSound = nullptr;
};

// Picks the sound of a kind for the voice; draws come from the C runtime's generator.
SAckChoice ChooseAckSound(const CAcksDatabase& database, const SAckVoice& voice, int kind);
// The entry of kind 42 whose sound is the phrase's name, played as 43 when flagged, else 42.
SAckChoice ChooseNamedPhrase(const CAcksDatabase& database, const SAckVoice& voice, const std::string& phrase,
                             bool flagged);

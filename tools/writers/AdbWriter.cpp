/*
 * Turns the text of animation databases into models with entries, and a model into the bytes of
 * its database. ParseAdbText walks the sections in order: a model section opens a model, and the
 * animation sections after it add one entry per selector, with length and looping checked against
 * the list of built animations. WriteAdb lays the entries out at fixed offsets in a zero-filled
 * buffer through the two Put helpers. Both return false with a message in error and may then leave
 * out partly filled.
 */
#include "writers/AdbWriter.h"

#include <cstdlib>
#include <cstring>

#include "world/objects/AnimationDatabase.h"

namespace {

// Masks bits 30 and 31 for the looping test in ParseAdbText. 0x80580000 masked gives 0x80000000
// and so loops, while 0xC0580000 keeps both bits and doesn't.
constexpr uint32_t kAdbLoopBits = 0xC0000000u;
constexpr uint32_t kAdbLooping = 0x80000000u;
// The fall direction of a death lies in bits 22-24 of the requirement word.
constexpr int kAdbFallShift = 22;

// Stores the lowest byte first whatever the host's byte order: 0x80580000 becomes 00 00 58 80. The
// caller must have sized out to at least at + 4 bytes.
void AdbPut32(std::vector<uint8_t>& out, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
}

void AdbPutFloat(std::vector<uint8_t>& out, size_t at, float v)
{
    // The bits are copied with memcpy because reading a float through an integer pointer breaks
    // the aliasing rules of C++.
    uint32_t u;
    std::memcpy(&u, &v, 4);
    AdbPut32(out, at, u);
}

std::string AdbAt(const std::string& source, int line)
{
    return source + ":" + std::to_string(line) + ": ";
}

// A hexadecimal word such as "80580000"; false for anything else.
bool AdbParseHex(const std::string& text, uint32_t& out)
{
    // Eight hexadecimal digits fill 32 bits, so a longer word is refused before the cast below
    // could drop its upper digits.
    if (text.empty() || text.size() > 8)
        return false;
    char* end = nullptr;
    const unsigned long value = std::strtoul(text.c_str(), &end, 16);
    // strtoul stops at the first character it can't read, so the word counts only if it stopped at
    // the terminator: "80g" stops at the g and fails.
    if (end == nullptr || *end != '\0')
        return false;
    out = static_cast<uint32_t>(value);
    return true;
}

} // namespace

// Checks and writes entry by entry, so a bad entry stops the run with earlier ones already in out;
// the bytes are usable only on true. A model without entries gives just the header, with a count
// of 0.
bool WriteAdb(const SAdbModel& model, std::vector<uint8_t>& out, std::string& error)
{
    // Zeroing matters as much as sizing: unused sound and step slots, the tail of each name and
    // the header bytes not set below keep this 0. Two entries take 44 + 2 * 88 = 220 bytes.
    out.assign(static_cast<size_t>(CAnimationDatabase::kHeaderSize) + model.entries.size() * CAnimationEntry::kSize, 0);
    AdbPut32(out, 4, static_cast<uint32_t>(model.entries.size()));
    AdbPutFloat(out, 32, model.sizes[0]);
    AdbPutFloat(out, 36, model.sizes[1]);
    AdbPutFloat(out, 40, model.sizes[2]);
    for (size_t i = 0; i < model.entries.size(); ++i) {
        const SAdbEntry& e = model.entries[i];
        const std::string what = model.name + " " + e.name + ": ";
        // The next field starts at 16, so a name of 15 characters still leaves one zero byte to
        // end it.
        if (e.name.empty() || e.name.size() > 15) {
            error = what + "an animation name has 1 to 15 characters";
            return false;
        }
        // The slots are fixed in number, so a fifth sound or step would be written outside its
        // list.
        if (e.sounds.size() > CAnimationEntry::kSoundCount || e.steps.size() > CAnimationEntry::kStepCount) {
            error = what + "at most 4 sounds and 4 steps";
            return false;
        }
        const size_t base = static_cast<size_t>(CAnimationDatabase::kHeaderSize) + i * CAnimationEntry::kSize;
        std::memcpy(&out[base], e.name.data(), e.name.size());
        AdbPut32(out, base + 16, static_cast<uint32_t>(i));
        AdbPut32(out, base + 20, e.selector);
        AdbPut32(out, base + 24, e.requirement);
        AdbPut32(out, base + 28, static_cast<uint32_t>(e.chance));
        AdbPut32(out, base + 32, e.length);
        AdbPutFloat(out, base + CAnimationEntry::kStrideOffset, e.stride);
        AdbPutFloat(out, base + CAnimationEntry::kSoundTimeOffset, e.soundTime);
        for (size_t s = 0; s < e.sounds.size(); ++s)
            AdbPut32(out, base + CAnimationEntry::kSoundsOffset + 4 * s, static_cast<uint32_t>(e.sounds[s]));
        AdbPutFloat(out, base + CAnimationEntry::kDrawTimeOffset, e.drawTime);
        AdbPut32(out, base + 64, static_cast<uint32_t>(e.hitFrame));
        AdbPutFloat(out, base + CAnimationEntry::kReleaseTimeOffset, e.releaseTime);
        // Step times are stored plus one, so that a stored 0 or 1 can end the list.
        for (size_t s = 0; s < e.steps.size(); ++s)
            AdbPut32(out, base + CAnimationEntry::kStepsOffset + 4 * s, static_cast<uint32_t>(e.steps[s] + 1));
    }
    return true;
}

bool ParseAdbText(const CRegDocument& document, const std::string& sourceName,
                  const std::vector<std::pair<std::string, std::vector<SAnimTextInfo>>>& animations,
                  std::vector<SAdbModel>& out, std::string& error)
{
    out.clear();
    for (const CRegSection& section : document.sections) {
        // The first space splits the name, so a model's name can't hold one but an animation's
        // can: "bear run fast" is the animation "run fast" of bear.
        const size_t space = section.name.find(' ');
        if (space == std::string::npos) {
            SAdbModel model;
            model.name = section.name;
            if (const CRegKey* sizes = section.Find("sizes")) {
                if (sizes->value.floats.size() != 3) {
                    error = AdbAt(sourceName, sizes->line) + "sizes needs 3 values: a, c, b";
                    return false;
                }
                for (int i = 0; i < 3; ++i)
                    model.sizes[i] = sizes->value.floats[static_cast<size_t>(i)];
            }
            out.push_back(std::move(model));
            continue;
        }
        const std::string modelName = section.name.substr(0, space);
        const std::string animation = section.name.substr(space + 1);
        // Only the model opened last is looked at, so entries can't resume after another model's
        // section. The pointer into out stays valid because nothing more is added to out in this
        // pass.
        SAdbModel* model = out.empty() || out.back().name != modelName ? nullptr : &out.back();
        if (model == nullptr) {
            error = AdbAt(sourceName, section.line) + "the entries of " + modelName + " follow its own section";
            return false;
        }
        const SAnimTextInfo* info = nullptr;
        for (const auto& [name, infos] : animations)
            if (name == modelName)
                for (const SAnimTextInfo& candidate : infos)
                    if (candidate.name == animation)
                        info = &candidate;
        if (info == nullptr) {
            error = AdbAt(sourceName, section.line) + modelName + " has no animation \"" + animation + "\"";
            return false;
        }
        SAdbEntry entry;
        entry.name = animation;
        entry.length = info->length;
        // A missing key leaves value at its default and counts as success; a key that is present
        // must hold exactly one hexadecimal word.
        auto text = [&](const char* key, uint32_t& value) {
            const CRegKey* found = section.Find(key);
            if (found == nullptr)
                return true;
            if (found->value.strings.size() != 1 || !AdbParseHex(found->value.strings[0], value)) {
                error = AdbAt(sourceName, found->line) + key + " is a hexadecimal word";
                return false;
            }
            return true;
        };
        if (!text("requirement", entry.requirement))
            return false;
        auto ints = [&](const char* key) -> std::vector<int32_t> {
            const CRegKey* found = section.Find(key);
            return found != nullptr ? found->value.ints : std::vector<int32_t>{};
        };
        // The result is assigned whether or not the key exists, so the fallbacks below have to
        // agree with the defaults in SAdbEntry, such as -1 for soundTime.
        auto number = [&](const char* key, float fallback) {
            const CRegKey* found = section.Find(key);
            return found != nullptr && !found->value.floats.empty() ? found->value.floats[0] : fallback;
        };
        if (const CRegKey* chance = section.Find("chance"); chance != nullptr && !chance->value.ints.empty())
            entry.chance = chance->value.ints[0];
        if (const CRegKey* hit = section.Find("hitFrame"); hit != nullptr && !hit->value.ints.empty())
            entry.hitFrame = hit->value.ints[0];
        if (const CRegKey* fall = section.Find("fall"); fall != nullptr && !fall->value.ints.empty()) {
            if (fall->value.ints[0] < 0 || fall->value.ints[0] > 7) {
                error = AdbAt(sourceName, fall->line) + "fall is a direction 1 to 4";
                return false;
            }
            // ORed into what the requirement key set, so that word should leave bits 22-24 clear
            // when fall is given. Direction 3 adds 3 << 22, that is 0x00C00000.
            entry.requirement |= static_cast<uint32_t>(fall->value.ints[0]) << kAdbFallShift;
        }
        entry.stride = number("stride", 0.0f);
        entry.soundTime = number("soundTime", -1.0f);
        entry.drawTime = number("drawTime", 0.0f);
        entry.releaseTime = number("releaseTime", 0.0f);
        // The lengths of both lists go unchecked here; WriteAdb refuses more than 4 of either.
        entry.sounds = ints("sounds");
        entry.steps = ints("steps");
        const CRegKey* selectors = section.Find("selectors");
        if (selectors == nullptr || selectors->value.strings.empty()) {
            error = AdbAt(sourceName, section.line) + "an entry needs its selectors";
            return false;
        }
        // Only the selector changes from one turn to the next, so two words give two entries that
        // are otherwise the same.
        for (const std::string& word : selectors->value.strings) {
            if (!AdbParseHex(word, entry.selector)) {
                error = AdbAt(sourceName, selectors->line) + "a selector is a hexadecimal word: " + word;
                return false;
            }
            // The animation classes loop exactly the entries whose top bits are binary 10.
            if (((entry.selector & kAdbLoopBits) == kAdbLooping) != info->loop) {
                error = AdbAt(sourceName, selectors->line) + "selector " + word + " and the animation \"" + animation +
                        "\" disagree on looping";
                return false;
            }
            model->entries.push_back(entry);
        }
    }
    return true;
}

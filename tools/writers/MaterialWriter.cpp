/*
 * Turns the sections of a parsed text document into binary material entries and adds them to an
 * archive. BuildMaterialArchive checks the types and counts of a section's keys, collects the
 * values in a 17-float array and hands them to BuildMaterialEntry, which lays out the bytes.
 * Sections are added one at a time, so after a failure the archive already holds the sections
 * before the faulty one.
 */
#include "writers/MaterialWriter.h"

#include <cstring>
#include <strings.h>

// A note over 65535 bytes would not fit the 16-bit length, and it is refused before out is
// cleared.
bool BuildMaterialEntry(const std::string& note, const float (&params)[17], std::vector<uint8_t>& out)
{
    if (note.size() > 0xFFFF)
        return false;
    out.clear();
    out.push_back(static_cast<uint8_t>(note.size()));
    out.push_back(static_cast<uint8_t>(note.size() >> 8));
    out.insert(out.end(), note.begin(), note.end());
    for (float value : params) {
        uint32_t bits;
        // Copying the bits avoids reading a float through an integer pointer, which the language
        // does not allow. 1.0 is 0x3F800000 and comes out as 00 00 80 3F.
        std::memcpy(&bits, &value, sizeof bits);
        for (int i = 0; i < 4; ++i)
            out.push_back(static_cast<uint8_t>(bits >> (8 * i)));
    }
    return true;
}

bool BuildMaterialArchive(const CRegDocument& document, const std::string& source, CResWriter& archive,
                          std::string& error)
{
    static const char* const kColours[] = {"Diffuse", "Ambient", "Specular", "Emissive"};
    for (const CRegSection& section : document.sections) {
        // Returns false so that callers can report and leave in one statement. The line given is
        // that of the section heading, not of the key.
        auto fail = [&](const std::string& what) {
            error = source + ":" + std::to_string(section.line) + ": [" + section.name + "] " + what;
            return false;
        };
        float params[17] = {};
        params[3] = 1.0f;
        for (int c = 0; c < 4; ++c) {
            const CRegKey* key = section.Find(kColours[c]);
            if (key == nullptr)
                continue;
            if (key->value.type != ERegType::FloatArray || key->value.floats.size() != 4)
                return fail(std::string(kColours[c]) + " is four floats (r, g, b, a)");
            // The order of kColours fixes the layout: Specular is c = 2, so its alpha lands in
            // params[4 x 2 + 3] = params[11]. The power follows at 16.
            for (int i = 0; i < 4; ++i)
                params[4 * c + i] = key->value.floats[i];
        }
        if (const CRegKey* key = section.Find("Power")) {
            if (key->value.type != ERegType::Float || key->value.floats.size() != 1)
                return fail("Power is a float");
            params[16] = key->value.floats[0];
        }
        std::string note;
        if (const CRegKey* key = section.Find("Note")) {
            if (key->value.type != ERegType::String || key->value.strings.size() != 1)
                return fail("Note is a string");
            note = key->value.strings[0];
        }
        // Rejects misspelt keys, which would otherwise silently leave their defaults in place.
        for (const CRegKey& key : section.keys) {
            // Names compare without regard to letter case, as Find does.
            bool known = strcasecmp(key.name.c_str(), "Note") == 0 || strcasecmp(key.name.c_str(), "Power") == 0;
            for (const char* colour : kColours)
                known = known || strcasecmp(key.name.c_str(), colour) == 0;
            if (!known)
                return fail("unknown key \"" + key.name + "\"");
        }
        std::vector<uint8_t> entry;
        if (!BuildMaterialEntry(note, params, entry))
            return fail("the note is longer than 65535 bytes");
        archive.Add(section.name, entry);
    }
    return true;
}

// Writes ".res" archives (layout in core/ResourceDirectory.h).
//
// Use:
//   CResWriter writer;
//   writer.Add("string 12", "Hello#");            // names may hold folders: "models\\hero.mod"
//   writer.Add("data\\units.udb", bytes);         // std::vector<uint8_t> or pointer and size
//   std::vector<uint8_t> image;
//   if (!writer.Build(image)) ... GetError();     // or writer.Write("game\\res\\texts.res")
//
// Entries are placed so that the chain starting at every name's hash reaches it: first one entry of
// every distinct hash value goes to the slot of that value, the others fill the free slots and are
// linked behind it, so chains of different hashes never merge. The image is: header, entries' data
// (in the order added), directory, names. Any set of names is written as given, duplicates
// included (a lookup then finds the first on its chain).
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class CResWriter {
public:
    void Add(const std::string& name, const void* data, size_t size);
    void Add(const std::string& name, const std::vector<uint8_t>& data) { Add(name, data.data(), data.size()); }
    void Add(const std::string& name, std::string_view text) { Add(name, text.data(), text.size()); }
    void Clear() { m_Entries.clear(); }
    size_t GetCount() const { return m_Entries.size(); }

    // False when a name is longer than 65535 bytes or the archive would not fit in 4 GiB.
    bool Build(std::vector<uint8_t>& image) const;
    // Builds and writes the file in one piece (temporary file renamed into place).
    bool Write(const std::string& path) const;
    const std::string& GetError() const { return m_Error; }

private:
    struct SEntry {
        std::string Name;
        std::vector<uint8_t> Data;
    };

    std::vector<SEntry> m_Entries;
    mutable std::string m_Error;
};

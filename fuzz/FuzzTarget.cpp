/*
 * Keeps the process's list of fuzz targets, runs inputs through them and supplies the stream,
 * scratch file and seed helpers they share. A target object adds itself to the list as it is
 * constructed, so a program finds whichever targets are linked into it. PrepareProcess has to come
 * before the first Run: it turns fatal reports into exceptions, and Run catches exactly that type,
 * letting everything else escape.
 */
#include "FuzzTarget.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "core/base/ReportError.h"
#include "core/resources/MappedResource.h"
#include "core/streams/MemoryStream.h"
#include "platform/FileSystem.h"
#include "platform/MessageBox.h"
#include "platform/WinDefs.h"

namespace {

std::vector<const CFuzzTarget*>& Targets()
{
    // Made on the first call, because targets register from the constructors of globals in other
    // source files, whose order of initialization is not fixed. A plain global list might not
    // exist yet when the first of them calls.
    static std::vector<const CFuzzTarget*> targets;
    return targets;
}

// A folder of this process for the scratch files, removed when the process ends normally.
class CScratchFolder {
public:
    CScratchFolder()
    {
        // mkdtemp replaces the six X's in place, so the pattern must be a writable string, and
        // afterwards it holds the real path.
        std::string pattern = (std::filesystem::temp_directory_path() / "brantovelle-fuzz-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr)
            throw std::runtime_error("cannot make a temporary folder");
        m_path = pattern;
    }
    ~CScratchFolder()
    {
        // The overload with an error code keeps a failed removal from throwing out of the
        // destructor.
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
    const std::string& Path() const { return m_path; }

private:
    std::string m_path;
};

} // namespace

CFuzzTarget::CFuzzTarget(const char* name, RunFunction run, SeedsFunction seeds) : m_name(name), m_run(run), m_seeds(seeds)
{
    Targets().push_back(this);
}

void CFuzzTarget::Run(const uint8_t* data, size_t size) const
{
    try {
        m_run(data, size);
    } catch (const CFatalReport&) {
        // The game's own error for data it cannot use: the reader refused the input.
    }
}

const std::vector<const CFuzzTarget*>& CFuzzTarget::All()
{
    return Targets();
}

const CFuzzTarget* CFuzzTarget::Find(const std::string& name)
{
    for (const CFuzzTarget* target : Targets())
        if (name == target->GetName())
            return target;
    return nullptr;
}

void CFuzzTarget::PrepareProcess()
{
    SetFatalReportsThrow(true);
    SetErrorBoxFunction([](const char*, uint32_t) { return IDOK; });
    platform::SetMessageBoxHook([](const std::string&, const std::string&, uint32_t) { return IDOK; });
}

FuzzBytes FuzzStreamBytes(CMemoryStream& stream)
{
    return FuzzBytes(stream.GetBuffer(), stream.GetBuffer() + stream.GetSize());
}

void FuzzFillStream(CMemoryStream& stream, const uint8_t* data, size_t size)
{
    stream.Write(data, static_cast<int>(size));
    // Writing leaves the position at the end, so a reader would find nothing without the rewind.
    stream.Seek(0);
}

std::string FuzzScratchFile(const std::string& name)
{
    // The folder is made by the first call and shared by the later ones, so equal names give the
    // same path and a later write replaces the earlier input.
    static CScratchFolder folder;
    return folder.Path() + "/" + name;
}

void WriteFuzzScratchFile(const std::string& path, const uint8_t* data, size_t size)
{
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

FuzzBytes CFuzzSeeds::ReadFile(const std::string& path)
{
    FuzzBytes bytes;
    platform::ReadWholeFile(path, bytes, 64u << 20);
    return bytes;
}

FuzzBytes CFuzzSeeds::GameFile(const std::string& path) const
{
    return ReadFile(m_gameFolder + "/" + path);
}

FuzzBytes CFuzzSeeds::GameArchiveEntry(const std::string& archive, const std::string& entry) const
{
    FuzzBytes image = GameFile(archive);
    CMappedResource reader;
    if (image.empty() || reader.Attach(image.data(), image.size()) == 0)
        return {};
    uint32_t size = 0;
    const uint8_t* data = reader.GetResource(entry.c_str(), &size);
    // The entry is copied out here, while the archive image and its reader are still alive.
    return data != nullptr ? FuzzBytes(data, data + size) : FuzzBytes();
}

void CFuzzSeeds::AddDatabase(const std::string& entry)
{
    const FuzzBytes sample = GameArchiveEntry("res/database.res", entry);
    Add("sample", sample);
    Add("empty", FuzzBytes());
    // The half is rounded down: 101 bytes leave 50, and an empty sample gives an empty seed.
    Add("cut-in-half", FuzzBytes(sample.begin(), sample.begin() + static_cast<std::ptrdiff_t>(sample.size() / 2)));
    // The comparison is exact, letter case included; an entry spelled as in this list gets three
    // foreign databases.
    for (const char* other : {"items.idb", "spells.sdb", "perks.pdb", "Levers.ldb"})
        if (entry != other)
            Add(std::string("other-") + other, GameArchiveEntry("res/database.res", other));
}

// The sound archives and the sample cache of the sound manager.
#include <cstring>

#include "core/resources/MappedResource.h"
#include "platform/DebugOutput.h"
#include "platform/FileSystem.h"
#include "platform/Time.h"
#include "platform/audio/WaveFile.h"
#include "sound/SoundManager.h"

namespace {

// Reads an archive's directory without the fatal report of the archive reader: sounds are optional
// content, so an archive that is missing or damaged only leaves its sounds out.
class CSoundArchiveCheck : public CResourceDirectory {
public:
    bool Check(const char* path, std::string& why)
    {
        FILE* file = platform::OpenFile(path, "rb");
        if (file == nullptr) {
            why = "cannot be opened";
            return false;
        }
        const ELoad result = LoadDirectory(file);
        fclose(file);
        if (result == ELoad::Ok)
            return true;
        why = result == ELoad::WrongFormat ? "is not a resource archive" : "is damaged: " + GetLoadError();
        return false;
    }
};

} // namespace

int CSoundManager::AddSoundArchive(const char* path)
{
    if (!m_outputOpen)
        return 1;
    if (path == nullptr)
        return 0;
    std::string why;
    CSoundArchiveCheck check;
    if (!check.Check(path, why)) {
        platform::OutputDebugText(std::string("CSoundManager::AddSoundArchive: \"") + path + "\" " + why);
        return 0;
    }
    auto archive = std::make_unique<CMappedResource>();
    if (!archive->OpenResource(path, false))
        return 0;
    m_archives.push_back(std::move(archive));
    return 1;
}

void CSoundManager::RemoveSoundArchives() { m_archives.clear(); }

void CSoundManager::ListSounds(CStringArray& names, const char* pattern)
{
    names.clear();
    for (const auto& archive : m_archives) {
        CStringArray found;
        archive->ListResources(found, pattern == nullptr ? "" : pattern);
        names.insert(names.end(), found.begin(), found.end());
    }
}

const uint8_t* CSoundManager::SampleExists(const char* name, uint32_t* size, CMappedResource** archiveOut)
{
    for (const auto& archive : m_archives) {
        uint32_t found = 0;
        // The entry stays loaded in its archive (a later play shares it) so that the answer stays
        // a valid pointer until the archives are removed.
        if (uint8_t* data = archive->GetResource(name, &found)) {
            if (size != nullptr)
                *size = found;
            if (archiveOut != nullptr)
                *archiveOut = archive.get();
            return data;
        }
    }
    return nullptr;
}

float CSoundManager::GetWaveDuration(const uint8_t* image, uint32_t size)
{
    platform::SWaveInfo info;
    if (!platform::ReadWaveInfo(image, size, info) || info.rate == 0)
        return 0.0f;
    uint64_t samples = 0;
    if (info.formatTag == platform::kWaveFormatImaAdpcm)
        samples = info.sampleCount;
    else if (info.bits * info.channels != 0)
        samples = uint64_t(info.dataLength) * 8 / (info.bits * info.channels);
    return static_cast<float>(samples) / static_cast<float>(info.rate);
}

void CSoundManager::EvictSamples(uint32_t newSize, uint32_t now)
{
    auto it = m_cache.end();
    while (it != m_cache.begin()) {
        --it;
        const bool tooFull = uint64_t(m_cacheBytes) + newSize >= kSampleCacheLimit;
        const bool tooOld = now - it->lastUse >= kSampleCacheAge;
        if (!tooFull && !tooOld)
            break;
        if (it->uses <= 0) {
            m_cacheBytes -= it->size;
            m_cacheByName.erase(it->name);
            it = m_cache.erase(it); // the next record towards the front is before this position
        }
    }
}

void CSoundManager::DropSampleUse(const std::string& name)
{
    const auto found = m_cacheByName.find(name);
    if (found != m_cacheByName.end())
        --found->second->uses;
}

void CSoundManager::ClearCache()
{
    m_cacheByName.clear();
    m_cache.clear();
    m_cacheBytes = 0;
}

int CSoundManager::LoadSample(CSoundChannel& channel, int /*channelIndex*/, const char* name, int mp3)
{
    const uint32_t now = platform::TimeGetTime();
    CCachedSample* record = nullptr;
    const auto cached = m_cacheByName.find(name);
    if (cached != m_cacheByName.end()) {
        m_cache.splice(m_cache.begin(), m_cache, cached->second);
        record = &*cached->second;
        record->lastUse = now;
        ++record->uses;
    } else {
        CMappedResource* archive = nullptr;
        uint8_t* data = nullptr;
        uint32_t size = 0;
        for (const auto& candidate : m_archives) {
            data = candidate->GetResource(name, &size);
            if (data != nullptr) {
                archive = candidate.get();
                break;
            }
        }
        if (data == nullptr)
            return 0;
        CCachedSample fresh;
        if (mp3) {
            std::string error;
            const bool decoded = platform::DecodeMp3ToWave(data, size, fresh.image, error);
            archive->CloseFile(data);
            if (!decoded) {
                platform::OutputDebugText(std::string("CSoundManager::LoadSample: \"") + name + "\": " + error);
                return 0;
            }
        } else {
            EvictSamples(size, now);
            fresh.image.assign(data, data + size);
            archive->CloseFile(data);
        }
        fresh.name = name;
        fresh.lastUse = now;
        fresh.size = static_cast<uint32_t>(fresh.image.size());
        fresh.uses = 1;
        m_cacheBytes += fresh.size;
        // A decoded MP3 goes to the back: it is large and the first to go once nothing plays it.
        const auto where = mp3 ? m_cache.end() : m_cache.begin();
        const auto entry = m_cache.insert(where, std::move(fresh));
        m_cacheByName[entry->name] = entry;
        record = &*entry;
    }
    channel.duration = GetWaveDuration(record->image.data(), record->size);
    const bool attached = mp3 ? channel.sample->SetFile(record->image.data(), record->size)
                              : channel.sample->SetNamedFile(name, record->image.data(), record->size);
    if (!attached) {
        // A damaged wave plays as no sound at all; its image waits in the cache for the eviction.
        --record->uses;
        platform::OutputDebugText(std::string("CSoundManager::LoadSample: \"") + name + "\" is no playable wave");
        return 0;
    }
    channel.name = name;
    channel.inUse = 1;
    channel.id = m_nextSoundId++;
    return 1;
}

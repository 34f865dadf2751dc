// The sample sounds: each section of the source is synthesised and stored under its name.
#include "databuilder/DataBuilder.h"
#include "writers/Mp3Encoder.h"
#include "writers/MusicSynth.h"
#include "writers/SoundSynth.h"
#include "platform/NoCase.h"

// Turns sound and music sources into encoded output. Both methods read a source into a document,
// synthesise its sections in order and return false at the first failure. Sounds gather in one
// archive, written only after the last section succeeds. Music tracks are written one by one while
// their markers collect in a second document, which is compiled and written last as the registry.
bool CDataBuilder::BuildSoundArchive(const std::string& source, const std::string& target)
{
    CRegDocument document;
    if (!ReadSource(source, document))
        return false;
    CResWriter archive;
    for (const CRegSection& section : document.sections) {
        SSynthSound sound;
        std::vector<uint8_t> image;
        std::string error;
        if (!SynthesizeSound(section, m_dataFolder + "/" + source, sound, error))
            return Fail(error);
        // Speech is asked for as MP3 (the briefings' voices); every other sound is a wave file.
        const bool mp3 = sound.name.size() > 4 && platform::EqualNoCase(sound.name.substr(sound.name.size() - 4), ".mp3");
        // The name must be longer than the extension: "a.mp3" (5 characters) is encoded as MP3, a
        // bare ".mp3" (4) as a wave.
        if (mp3 ? !EncodeMp3(sound.samples, 1, sound.rate, 64, image, error) : !BuildSynthWave(sound, image, error))
            return Fail(error);
        // Every name shares this one image, whose encoding was chosen from sound.name alone.
        for (const std::string& name : sound.names)
            archive.Add(name, image);
    }
    return WriteArchive(archive, target);
}

bool CDataBuilder::BuildMusic(const std::string& source, const std::string& folder, const std::string& registry)
{
    CRegDocument document;
    if (!ReadSource(source, document))
        return false;
    CRegDocument markers;
    for (const CRegSection& section : document.sections) {
        SMusicTrack track;
        std::vector<uint8_t> mp3;
        std::string error;
        if (!SynthesizeMusicTrack(section, m_dataFolder + "/" + source, track, error) ||
            !EncodeMp3(track.samples, 2, track.rate, 128, mp3, error))
            return Fail(error);
        if (!WriteOutput(folder + "/" + track.name, mp3))
            return false;
        // The stream registry's sections are named after the track files.
        CRegSection& entry = markers.sections.emplace_back();
        // The reference holds because markers.sections does not grow again until the next track.
        entry.name = track.name;
        for (const auto& [key, values] : {std::pair{"Markers1", &track.switchMarkers}, std::pair{"Markers2", &track.loopMarkers}}) {
            // A track without markers of a kind gets no such key, but keeps its section.
            if (values->empty())
                continue;
            CRegKey& marker = entry.keys.emplace_back();
            marker.name = key;
            marker.value.type = ERegType::IntArray;
            marker.value.ints = *values;
        }
    }
    std::vector<uint8_t> bytes;
    std::string error;
    if (!CompileReg(markers, bytes, error))
        return Fail(registry + ": " + error);
    return WriteOutput(registry, bytes);
}

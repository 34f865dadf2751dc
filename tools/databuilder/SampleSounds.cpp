// The sample sounds: each section of the source is synthesised and stored under its name.
#include "databuilder/DataBuilder.h"
#include "writers/SoundSynth.h"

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
        if (!SynthesizeSound(section, m_dataFolder + "/" + source, sound, error) || !BuildSynthWave(sound, image, error))
            return Fail(error);
        archive.Add(sound.name, image);
    }
    return WriteArchive(archive, target);
}

// Sound archives as the sound manager reads them: the archive is opened, its sounds listed, and
// every entry played as a wave and as an MP3, then mixed.
#include "FuzzTarget.h"
#include "sound/SoundManager.h"
#include "writers/ResWriter.h"
#include "writers/WavWriter.h"

namespace {

// The input becomes a whole archive file, which a sound manager opens and lists; each listed name
// is then played flat, in 3D and flat again with other arguments, and a short block is rendered
// before the next name. An archive that is refused ends the run early. The seeds build archives in
// memory from generated tones, one of them cut short, and from text under an MP3 name.
void Run(const uint8_t* data, size_t size)
{
    static const std::string path = FuzzScratchFile("sfx.res");
    WriteFuzzScratchFile(path, data, size);
    CSoundManager manager;
    if (!manager.InitOutput(nullptr, 1, -1, 44100, 16))
        return;
    if (!manager.AddSoundArchive(path.c_str()))
        return;
    CStringArray names;
    manager.ListSounds(names, "");
    for (const std::string& name : names) {
        manager.SampleExists(name.c_str(), nullptr, nullptr);
        manager.PlaySound(name.c_str(), 1, 100, 0, 1, 0, 0, 0);
        manager.PlaySound3D(name.c_str(), 2, {1, 2, 0}, 8, 40, 0, 0);
        manager.PlaySound(name.c_str(), 3, 100, 0, 0, 0, 0, 1);
        // Rendering inside the loop makes the driver pull samples from this entry's sounds before
        // the next entry starts.
        manager.GetDriver()->Render(256);
        manager.Update();
    }
    manager.StopAllSounds(0);
    manager.Done();
}

std::vector<uint8_t> Tone(size_t frames, uint32_t channels, EWaveEncoding encoding)
{
    // One value per channel and frame: 1100 frames in 2 channels make 2200 samples.
    std::vector<int16_t> samples(frames * channels);
    // A sawtooth between -10000 and 9999, which fits 16 bits: sample 0 is -10000, sample 20 is
    // 9540, and sample 21 wraps to -9483.
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<int16_t>((i * 977) % 20000 - 10000);
    std::vector<uint8_t> image;
    std::string error;
    BuildWave(samples, channels, 22050, encoding, image, error);
    return image;
}

void Seeds(CFuzzSeeds& seeds)
{
    CResWriter writer;
    writer.Add("steps\\1.wav", Tone(300, 1, EWaveEncoding::Pcm16));
    writer.Add("ambient\\wind.wav", Tone(1100, 2, EWaveEncoding::ImaAdpcm));
    std::vector<uint8_t> cut = Tone(300, 1, EWaveEncoding::Pcm16);
    // The 300 mono 16-bit samples alone take 600 bytes, so 50 bytes end the wave well before its
    // data does.
    cut.resize(50);
    writer.Add("cut.wav", cut);
    writer.Add("music.mp3", std::string_view("ID3 not really an MP3"));
    std::vector<uint8_t> image;
    writer.Build(image);
    seeds.Add("sounds", image);
    // Without this the second archive would still hold the four entries above.
    writer.Clear();
    writer.Build(image);
    seeds.Add("empty", image);
}

const CFuzzTarget target("SoundArchive", Run, Seeds);

} // namespace

/*
 * Encodes by running an external program on files: the samples are built into a wave, written to a
 * scratch folder, turned into an MP3 by lame and read back into memory. The call blocks until lame
 * exits. The folder is made for one call and removed at the end, whether or not the encoding
 * worked.
 */
#include "writers/Mp3Encoder.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "writers/WavWriter.h"

extern char** environ;

namespace {

// The process id keeps apart programs running at once; the atomic counter keeps apart calls within
// one, including calls from several threads.
std::filesystem::path ScratchFolder()
{
    static std::atomic<int> counter{0};
    return std::filesystem::temp_directory_path() /
           ("brantovelle-mp3-" + std::to_string(getpid()) + "-" + std::to_string(counter++));
}

} // namespace

bool EncodeMp3(const std::vector<int16_t>& samples, uint32_t channels, uint32_t rate, int kbps,
               std::vector<uint8_t>& mp3, std::string& error)
{
    std::vector<uint8_t> wave;
    if (!BuildWave(samples, channels, rate, EWaveEncoding::Pcm16, wave, error))
        return false;
    const std::filesystem::path folder = ScratchFolder();
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec) {
        error = "cannot make " + folder.string() + ": " + ec.message();
        return false;
    }
    const std::string in = (folder / "in.wav").string();
    const std::string out = (folder / "out.mp3").string();
    bool ok = false;
    {
        // The inner scope closes the file, so that its buffer is flushed before lame reads it.
        std::ofstream file(in, std::ios::binary);
        file.write(reinterpret_cast<const char*>(wave.data()), static_cast<std::streamsize>(wave.size()));
        ok = static_cast<bool>(file);
    }
    if (!ok) {
        error = "cannot write " + in;
    } else {
        const std::string bitrate = std::to_string(kbps);
        // Arguments go straight to the program, never through a shell.
        const char* argv[] = {"lame", "--quiet", "--cbr", "-b", bitrate.c_str(), in.c_str(), out.c_str(), nullptr};
        pid_t pid = 0;
        int status = 0;
        // Searches PATH. A non-zero result means no child was started, so there is nothing to wait
        // for.
        if (posix_spawnp(&pid, "lame", nullptr, nullptr, const_cast<char* const*>(argv), environ) != 0) {
            error = "cannot run lame (is it installed?)";
            ok = false;
        } else if (waitpid(pid, &status, 0) < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            error = "lame failed on " + in;
            ok = false;
        } else {
            std::ifstream file(out, std::ios::binary);
            mp3.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
            // A missing output file also reads as empty and lands here.
            ok = !mp3.empty();
            if (!ok)
                error = "lame wrote nothing";
        }
    }
    std::filesystem::remove_all(folder, ec);
    return ok;
}

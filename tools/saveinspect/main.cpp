// Lists the save blocks of a save game folder or of single files, and dumps a block's payload.
//
//   saveinspect <folder or file>...         one line per block: file, type, version, checksum,
//                                           compressed flag, body and payload sizes, and whether
//                                           the block reads
//   saveinspect dump <file> [offset [count]] the payload of the block, in hex with its text
#include <cstdio>
#include <cstring>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "core/streams/MemoryStream.h"
#include "game/players/SaveBlock.h"
#include "platform/FileSystem.h"

namespace {

// ReadWholeFile gets this as its size limit. At 268,435,456 bytes it stays well inside the range
// of int, to which ReadPayload casts the file's size.
constexpr uint64_t kLargestFile = 256ull * 1024 * 1024;

// Puts the lowest byte first whatever the host's byte order: 72 00 00 00 gives 114. Nothing is
// bounds-checked here, so a caller must know that four bytes exist from the given position.
uint32_t Word(const std::vector<uint8_t>& bytes, size_t at)
{
    return static_cast<uint32_t>(bytes[at]) | static_cast<uint32_t>(bytes[at + 1]) << 8 |
           static_cast<uint32_t>(bytes[at + 2]) << 16 | static_cast<uint32_t>(bytes[at + 3]) << 24;
}

const char* TypeName(uint32_t type)
{
    if (type == static_cast<uint32_t>(kZoneStateBlockType))
        return "zone state";
    if (type == static_cast<uint32_t>(kScenarioBlockType))
        return "scenario";
    return "unknown";
}

// The block's payload when it reads; the reason otherwise.
bool ReadPayload(const std::vector<uint8_t>& bytes, CMemoryStream& payload, std::string& error)
{
    // Dump has no length check of its own and relies on this one; it also covers the Word call
    // below.
    if (bytes.size() < 8) {
        error = "shorter than a block header";
        return false;
    }
    CMemoryStream source;
    source.Allocate(static_cast<int>(bytes.size()));
    std::memcpy(source.GetBuffer(), bytes.data(), bytes.size());
    // The bytes were copied straight into the buffer, so the read position is set to the start
    // explicitly before the block is parsed.
    source.Seek(0);
    // The type argument is the block's own first word rather than a fixed constant, so the caller
    // need not say which kind of block to expect.
    return ReadSaveBlock(payload, static_cast<int32_t>(Word(bytes, 0)), kSaveBlockVersion, kOldestSaveBlockVersion,
                         source, &error);
}

bool Load(const std::string& path, std::vector<uint8_t>& bytes)
{
    if (!platform::ReadWholeFile(path, bytes, kLargestFile)) {
        std::fprintf(stderr, "%s: cannot be read\n", path.c_str());
        return false;
    }
    return true;
}

// Returns 0 only when the payload reads. The header fields are decoded here, apart from
// ReadPayload, so that a damaged block still shows its type, version and sizes.
int List(const std::string& path)
{
    std::vector<uint8_t> bytes;
    if (!Load(path, bytes))
        return 1;
    const std::string name = std::filesystem::path(path).filename().string();
    if (bytes.size() < 8) {
        std::printf("%-20s  damaged: shorter than a block header\n", name.c_str());
        return 1;
    }
    const uint32_t type = Word(bytes, 0);
    const int32_t version = static_cast<int32_t>(Word(bytes, 4));
    // The start of the body depends on the version: 8 at first, 12 once a checksum is present
    // (from 108), 13 with the flag byte (from 114). A 50-byte file thus shows a body of 42 at
    // version 100, 38 at 108 and 37 at 114.
    size_t body = 8;
    std::string checksum = "-";
    // Below version 114 no flag byte is read, so the flag follows from the version: 0 up to 100, 1
    // from 101 to 113.
    std::string flag = version > 100 ? "1" : "0";
    if (version >= 108 && bytes.size() >= 12) {
        char text[16];
        std::snprintf(text, sizeof text, "%08X", Word(bytes, 8));
        checksum = text;
        body = 12;
    }
    if (version >= 114 && bytes.size() > 12) {
        flag = std::to_string(bytes[12]);
        body = 13;
    }
    CMemoryStream payload;
    std::string error;
    const bool reads = ReadPayload(bytes, payload, error);
    std::printf("%-20s  type %u (%s)  version %d  checksum %s  compressed %s  body %zu  payload %s  %s\n",
                name.c_str(), type, TypeName(type), version, checksum.c_str(), flag.c_str(),
                bytes.size() > body ? bytes.size() - body : 0,
                reads ? std::to_string(payload.GetSize()).c_str() : "-",
                reads ? "reads" : ("damaged: " + error).c_str());
    return reads ? 0 : 1;
}

int Dump(const std::string& path, long offset, long count)
{
    std::vector<uint8_t> bytes;
    if (!Load(path, bytes))
        return 1;
    CMemoryStream payload;
    std::string error;
    if (!ReadPayload(bytes, payload, error)) {
        std::fprintf(stderr, "%s: damaged: %s\n", path.c_str(), error.c_str());
        return 1;
    }
    const long size = payload.GetSize();
    // The offset is clamped to the payload and a negative count means up to its end. With 100
    // bytes, offset 90 and count 32, start is 90 and end is min(100, 122) = 100. An offset past
    // the end prints nothing and still counts as success.
    const long start = std::min(std::max(offset, 0L), size);
    const long end = count < 0 ? size : std::min(size, start + count);
    const uint8_t* data = payload.GetBuffer();
    // Rows begin at the requested offset, not at a multiple of 16, and each label is the position
    // in the payload. A short last row is padded with blanks to keep the text column aligned.
    for (long line = start; line < end; line += 16) {
        std::printf("%08lX ", static_cast<unsigned long>(line));
        for (long i = line; i < line + 16; ++i) {
            if (i < end)
                std::printf(" %02X", data[i]);
            else
                std::printf("   ");
        }
        std::printf("  ");
        for (long i = line; i < line + 16 && i < end; ++i)
            std::printf("%c", data[i] >= 32 && data[i] < 127 ? static_cast<char>(data[i]) : '.');
        std::printf("\n");
    }
    return 0;
}

void Usage(FILE* out)
{
    std::fprintf(out, "usage: saveinspect <save folder or file>...\n"
                      "       saveinspect dump <file> [offset [count]]\n"
                      "Lists a save game's blocks (type, version, checksum, compressed flag, sizes, whether\n"
                      "each reads); \"dump\" prints a block's payload in hex from the offset.\n");
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        Usage(stdout);
        return 0;
    }
    if (argc < 2) {
        Usage(stderr);
        return 2;
    }
    // The word "dump" as first argument is always the command, so a folder of that name has to be
    // given as "./dump".
    if (std::strcmp(argv[1], "dump") == 0) {
        if (argc < 3 || argc > 5) {
            Usage(stderr);
            return 2;
        }
        // Base 0 lets the numbers be written in hex or octal too: 0x40 is 64 and 010 is 8.
        const long offset = argc > 3 ? std::strtol(argv[3], nullptr, 0) : 0;
        const long count = argc > 4 ? std::strtol(argv[4], nullptr, 0) : -1;
        return Dump(argv[2], offset, count);
    }
    int result = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string path = argv[i];
        std::error_code error;
        // A path that does not exist is not a directory either, so it goes to List, which reports
        // it as unreadable.
        if (std::filesystem::is_directory(path, error)) {
            std::vector<std::string> files;
            for (const auto& entry : std::filesystem::directory_iterator(path, error))
                if (entry.is_regular_file() && entry.path().extension() == ".sav")
                    files.push_back(entry.path().string());
            // Directory iteration has no specified order; sorting keeps the listing the same from
            // run to run.
            std::sort(files.begin(), files.end());
            for (const std::string& file : files)
                result |= List(file);
        } else {
            result |= List(path);
        }
    }
    return result;
}

// MP3 decoding for streamed music (libmpg123): the caller owns the file and hands its bytes over
// through a read callback, so that a track can come from a loose file or an archive entry alike.
// The decoder asks for bytes from a given offset (seeks) or from where it stopped (offset -1).
//
//   auto decoder = platform::CMp3StreamDecoder::Open(user, ReadTrackData, fileSize, error);
//   int got = decoder->Process(buffer, 4096);   // bytes of 16-bit PCM; fewer at the track's end
//   decoder->Seek(0);                          // back to the first frame
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

struct mpg123_handle_struct;

namespace platform {

class CMp3StreamDecoder {
public:
    // Bytes copied into the buffer (0 at the end or on a read error). An offset of 0 or more reads
    // from that offset of the file, -1 from the current read position.
    using ReadCallback = int32_t (*)(void* user, void* buffer, int32_t bytes, int32_t offset);

    ~CMp3StreamDecoder();
    // Null with the reason when the bytes hold no decodable MP3 audio.
    static std::unique_ptr<CMp3StreamDecoder> Open(void* user, ReadCallback read, uint32_t fileSize, std::string& error);

    // Decodes up to `bytes` bytes of interleaved 16-bit PCM; fewer (0 too) when the data ends or
    // turns undecodable. Bytes are whole frames.
    int32_t Process(uint8_t* out, int32_t bytes);
    // 0: back to the first frame. -1: forget buffered input (the decoder stays where it was).
    void Seek(int32_t frame);

    uint32_t GetRate() const { return m_rate; }
    uint32_t GetChannels() const { return m_channels; }
    uint32_t GetBits() const { return 16; }

    // The decoder's input, for libmpg123's reader hooks.
    static long ReadBytes(void* handle, void* buffer, size_t bytes);
    static long SeekBytes(void* handle, long offset, int whence);

private:
    CMp3StreamDecoder() = default;

    ::mpg123_handle_struct* m_handle = nullptr;
    void* m_user = nullptr;
    ReadCallback m_read = nullptr;
    uint32_t m_fileSize = 0;
    uint32_t m_position = 0; // the decoder's idea of where its input stands
    uint32_t m_rate = 0;
    uint32_t m_channels = 0;
    bool m_ended = false;
};

} // namespace platform

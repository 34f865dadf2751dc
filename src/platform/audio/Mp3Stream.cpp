#include "platform/audio/Mp3Stream.h"

#include <sys/types.h>

#include <algorithm>
#include <cstdio>
#include <mutex>

#include <mpg123.h>

namespace platform {

namespace {

ssize_t ReadHook(void* handle, void* buffer, size_t bytes);
off_t SeekHook(void* handle, off_t offset, int whence);

} // namespace

CMp3StreamDecoder::~CMp3StreamDecoder()
{
    if (m_handle != nullptr) {
        mpg123_close(m_handle);
        mpg123_delete(m_handle);
    }
}

std::unique_ptr<CMp3StreamDecoder> CMp3StreamDecoder::Open(void* user, ReadCallback read, uint32_t fileSize,
                                                           std::string& error)
{
    static std::once_flag initialised;
    std::call_once(initialised, [] { mpg123_init(); });
    std::unique_ptr<CMp3StreamDecoder> decoder(new CMp3StreamDecoder());
    decoder->m_user = user;
    decoder->m_read = read;
    decoder->m_fileSize = fileSize;
    int result = MPG123_OK;
    decoder->m_handle = mpg123_new(nullptr, &result);
    if (decoder->m_handle == nullptr) {
        error = mpg123_plain_strerror(result);
        return nullptr;
    }
    mpg123_handle* handle = decoder->m_handle;
    // Gapless decoding (on by default) drops the encoder's delay and padding: frame 0 is the first
    // frame that was encoded, which the tracks' markers count from.
    mpg123_param(handle, MPG123_ADD_FLAGS, MPG123_QUIET | MPG123_GAPLESS, 0);
    // The output keeps each track's own rate and channels; samples are always 16-bit.
    mpg123_format_none(handle);
    const long* rates = nullptr;
    size_t rateCount = 0;
    mpg123_rates(&rates, &rateCount);
    for (size_t i = 0; i < rateCount; ++i)
        mpg123_format(handle, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_SIGNED_16);
    if (mpg123_replace_reader_handle(handle, ReadHook, SeekHook, nullptr) != MPG123_OK ||
        mpg123_open_handle(handle, decoder.get()) != MPG123_OK) {
        error = mpg123_strerror(handle);
        return nullptr;
    }
    long rate = 0;
    int channels = 0, encoding = 0;
    if (mpg123_getformat(handle, &rate, &channels, &encoding) != MPG123_OK || rate <= 0 || channels < 1 ||
        channels > 2) {
        error = "no MPEG audio frame found";
        return nullptr;
    }
    decoder->m_rate = static_cast<uint32_t>(rate);
    decoder->m_channels = static_cast<uint32_t>(channels);
    return decoder;
}

int32_t CMp3StreamDecoder::Process(uint8_t* out, int32_t bytes)
{
    const int32_t frameBytes = static_cast<int32_t>(m_channels * 2);
    bytes -= bytes % frameBytes;
    int32_t total = 0;
    // Calls that give nothing in a row: damaged data must not keep the feeder here.
    int idle = 0;
    while (!m_ended && total < bytes) {
        size_t done = 0;
        const int result = mpg123_read(m_handle, out + total, static_cast<size_t>(bytes - total), &done);
        total += static_cast<int32_t>(done);
        idle = done == 0 ? idle + 1 : 0;
        if (idle > 64) {
            m_ended = true;
            break;
        }
        if (result == MPG123_NEW_FORMAT) {
            long rate = 0;
            int channels = 0, encoding = 0;
            mpg123_getformat(m_handle, &rate, &channels, &encoding);
            // A track that changes its format midway is cut there: the output was set up for the first.
            if (static_cast<uint32_t>(rate) != m_rate || static_cast<uint32_t>(channels) != m_channels)
                m_ended = true;
            continue;
        }
        if (result == MPG123_OK)
            continue;
        if (result != MPG123_NEED_MORE || done == 0)
            m_ended = true; // the end, or data that does not decode any further
    }
    return total - total % frameBytes;
}

void CMp3StreamDecoder::Seek(int32_t frame)
{
    if (frame < 0)
        return;
    m_ended = mpg123_seek(m_handle, frame, SEEK_SET) < 0;
}

long CMp3StreamDecoder::ReadBytes(void* handle, void* buffer, size_t bytes)
{
    auto* decoder = static_cast<CMp3StreamDecoder*>(handle);
    const int32_t want = static_cast<int32_t>(std::min<size_t>(bytes, 0x10000000));
    const int32_t got = decoder->m_read(decoder->m_user, buffer, want, -1);
    if (got < 0)
        return -1;
    decoder->m_position += static_cast<uint32_t>(got);
    return got;
}

long CMp3StreamDecoder::SeekBytes(void* handle, long offset, int whence)
{
    auto* decoder = static_cast<CMp3StreamDecoder*>(handle);
    long target = offset;
    if (whence == SEEK_CUR)
        target = static_cast<long>(decoder->m_position) + offset;
    else if (whence == SEEK_END)
        target = static_cast<long>(decoder->m_fileSize) + offset;
    if (target < 0 || target > static_cast<long>(decoder->m_fileSize))
        return -1;
    // A read of nothing at an offset moves the caller's read position there.
    decoder->m_read(decoder->m_user, nullptr, 0, static_cast<int32_t>(target));
    decoder->m_position = static_cast<uint32_t>(target);
    return target;
}

namespace {

ssize_t ReadHook(void* handle, void* buffer, size_t bytes) { return CMp3StreamDecoder::ReadBytes(handle, buffer, bytes); }
off_t SeekHook(void* handle, off_t offset, int whence) { return CMp3StreamDecoder::SeekBytes(handle, offset, whence); }

} // namespace

} // namespace platform

/*
 * Moves the client's known servers and identifier between memory and a tagged archive, and that
 * archive between memory and disk. Saving lets the client serialize itself into a memory stream,
 * then hands the bytes to an atomic file write; loading runs the same path backwards. Both
 * directions share SerializeKnownServers, so the chunk 1 opened around it here must match on each
 * side.
 */
#include "net/link/AddressBook.h"

#include "core/streams/MemoryStream.h"
#include "core/streams/TagArchive.h"
#include "net/link/NetClientLink.h"
#include "platform/FileSystem.h"

namespace {

const char* const kAddressBookFile = "config\\addrbook.ini";

} // namespace

std::vector<uint8_t> WriteAddressBook(CNetClientLink& client)
{
    CMemoryStream stream;
    CTagArchive archive;
    archive.Open(stream, false);
    archive.BeginChunk(1);
    client.SerializeKnownServers(archive);
    archive.EndChunk();
    archive.Close(stream);
    const int size = stream.GetSize();
    std::vector<uint8_t> bytes(static_cast<size_t>(size > 0 ? size : 0));
    // Writing left the position at the end, so it goes back to the start before the bytes are
    // copied out.
    stream.Seek(0);
    if (!bytes.empty())
        stream.Read(bytes.data(), size);
    return bytes;
}

bool ReadAddressBook(const std::vector<uint8_t>& bytes, CNetClientLink& client)
{
    // The cap also keeps the size within the int that the stream takes below.
    if (bytes.empty() || bytes.size() > kMaxAddressBookBytes)
        return false;
    CMemoryStream stream;
    stream.Write(bytes.data(), static_cast<int>(bytes.size()));
    stream.Seek(0);
    CTagArchive archive;
    if (!archive.Open(stream, true))
        return false;
    // An archive without the book's chunk is someone else's file: nothing of the client changes.
    if (archive.CountChunks(1) == 0) {
        archive.Close(stream);
        return false;
    }
    archive.BeginChunk(1);
    client.SerializeKnownServers(archive);
    archive.EndChunk();
    archive.Close(stream);
    return true;
}

bool LoadAddressBookFile(const std::string& folder, CNetClientLink& client)
{
    std::vector<uint8_t> bytes;
    if (!platform::ReadWholeFile(folder + kAddressBookFile, bytes, kMaxAddressBookBytes))
        return false;
    return ReadAddressBook(bytes, client);
}

bool SaveAddressBookFile(const std::string& folder, CNetClientLink& client)
{
    const std::vector<uint8_t> bytes = WriteAddressBook(client);
    // The write needs the folder to exist, as on a first save.
    platform::CreateDirectory(folder + "config");
    return platform::WriteFileAtomic(folder + kAddressBookFile, bytes.data(), bytes.size());
}

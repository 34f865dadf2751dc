// The multiplayer address book, "config\addrbook.ini" under the work folder: the servers the player
// keeps, each with the last info record it sent, and the installation's 32-bit identifier, as one
// tagged archive (chunk 1 holding the entries' chunk 1 and field 2, the identifier).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

class CNetClientLink;

// A larger file is no address book of ours: it is not read.
constexpr uint64_t kMaxAddressBookBytes = 1 << 20;

// The file's bytes for the client's known servers and identifier.
std::vector<uint8_t> WriteAddressBook(CNetClientLink& client);
// Replaces the client's known servers and identifier by the book's; false (the client unchanged)
// when the bytes hold no archive.
bool ReadAddressBook(const std::vector<uint8_t>& bytes, CNetClientLink& client);

// The file under a folder (ending with a separator). Loading a missing or unreadable file leaves
// the client unchanged and answers false; saving replaces the file only once it is written whole.
bool LoadAddressBookFile(const std::string& folder, CNetClientLink& client);
bool SaveAddressBookFile(const std::string& folder, CNetClientLink& client);

// Streams one entry at a time, preferring a loose file on disk of the same name to an entry of its
// archive (the music streams read their tracks through it).
//
//   CMmioResource tracks;
//   uint32_t size = 0;
//   if (tracks.OpenEntry("music\\battle.mp3", &size)) {
//       tracks.Seek(0, 0);
//       int got = tracks.Read(buffer, sizeof buffer);   // -1 when nothing is open
//   }
//
// Reads and seeks inside an archive entry stay within that entry.
#pragma once
#include <cstdint>
#include <cstdio>

#include "core/resources/ResourceDirectory.h"

class CMmioResource : public CResourceDirectory {
public:
    ~CMmioResource() override;

    // Takes the archive whose entries OpenEntry falls back to: 1, or 0 (nothing reported; the
    // reason is in GetLoadError) when it cannot be read or is not an intact archive.
    int OpenArchive(const char* path);
    // Closes what was open, then opens the loose file of that name, else the archive's entry: 1 with
    // the size, or 0.
    int OpenEntry(const char* name, uint32_t* size);
    // Bytes read (0 at the end), or -1 when nothing is open.
    int Read(void* buffer, int count);
    // Origin 0 from the start, 1 from the current position, 2 from the end: the new position, or -1
    // when nothing is open or the position would lie outside the entry.
    int Seek(int offset, int origin);
    // Closes the open file, the archive and forgets the directory.
    void Close();

private:
    enum class EOpen { None, Loose, Entry };

    void CloseEntry();

    FILE* m_Archive = nullptr;
    FILE* m_Loose = nullptr;
    EOpen m_Open = EOpen::None;
    uint32_t m_Start = 0;
    uint32_t m_Size = 0;
    uint32_t m_Position = 0;
};

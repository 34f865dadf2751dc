// One fuzz target per reader of untrusted bytes. A target is one file in fuzz/targets/, named after
// it, that feeds the bytes it is given to its reader and writes the seeds of its corpus with the
// project's own writers:
//
//   namespace {
//   void Run(const uint8_t* data, size_t size) { ...read the bytes as the game would... }
//   void Seeds(CFuzzSeeds& seeds) { seeds.Add("empty", {}); ... }
//   const CFuzzTarget target("Dib", Run, Seeds);     // the file's name: fuzz/targets/Dib.cpp
//   }
//
// The same file is built three ways: into a libFuzzer binary of its own (fuzz_Dib, with clang under
// BRANTOVELLE_FUZZ), into fuzz_replay, which the tests run over every file of fuzz/corpus/Dib/, and
// into fuzz_seeds, which writes the seeds there (a target without a corpus fails the tests). An
// input that made a target fail is kept in its corpus folder with the fix. A fatal report (the
// game's own error for broken installation data) ends one input quietly; anything else that goes
// wrong is a finding.
#pragma once
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "core/base/ReportError.h"
#include "core/streams/MemoryStream.h"

using FuzzBytes = std::vector<uint8_t>;

// The stream's whole content.
FuzzBytes FuzzStreamBytes(CMemoryStream& stream);
// Fills the stream with the bytes and rewinds it.
void FuzzFillStream(CMemoryStream& stream, const uint8_t* data, size_t size);

// Hands the bytes to the reader once per format version, each time in a fresh stream of that
// version, as a save of each version would reach it: read(CDataStream&).
template <class Read>
void FuzzReadVersions(const uint8_t* data, size_t size, std::initializer_list<int32_t> versions, Read read)
{
    for (int32_t version : versions) {
        CMemoryStream stream;
        FuzzFillStream(stream, data, size);
        stream.SetVersion(version);
        read(stream);
    }
}

// Where a target's seeds go, and the sample installation they may start from.
class CFuzzSeeds {
public:
    explicit CFuzzSeeds(std::string gameFolder) : m_gameFolder(std::move(gameFolder)) {}

    // A seed named "seed-<name>" in the target's corpus.
    void Add(const std::string& name, FuzzBytes bytes) { m_seeds.push_back({name, std::move(bytes)}); }
    void Add(const std::string& name, const std::string& text) { Add(name, FuzzBytes(text.begin(), text.end())); }

    // A file's bytes; empty when missing.
    static FuzzBytes ReadFile(const std::string& path);
    // A file of the sample installation (path relative to its folder, with '/'); empty when missing.
    FuzzBytes GameFile(const std::string& path) const;
    // An entry of an archive of the sample installation; empty when missing.
    FuzzBytes GameArchiveEntry(const std::string& archive, const std::string& entry) const;

    // The seeds of a reader of one of the sample installation's databases: the database itself,
    // nothing, the database cut inside a record, and each other database (the same archive layout
    // with tables the reader does not expect).
    void AddDatabase(const std::string& entry);

    struct SSeed {
        std::string name;
        FuzzBytes bytes;
    };
    const std::vector<SSeed>& GetSeeds() const { return m_seeds; }

private:
    std::string m_gameFolder;
    std::vector<SSeed> m_seeds;
};

class CFuzzTarget {
public:
    using RunFunction = void (*)(const uint8_t* data, size_t size);
    using SeedsFunction = void (*)(CFuzzSeeds& seeds);

    // Registers the target; every target object lives for the whole process.
    CFuzzTarget(const char* name, RunFunction run, SeedsFunction seeds);

    const char* GetName() const { return m_name; }
    void WriteSeeds(CFuzzSeeds& seeds) const { m_seeds(seeds); }
    // Runs one input; a fatal report ends it quietly.
    void Run(const uint8_t* data, size_t size) const;

    static const std::vector<const CFuzzTarget*>& All();
    static const CFuzzTarget* Find(const std::string& name);
    // Fatal reports throw and message boxes answer at once, so that no input ends the process or
    // waits for a person. Called once before the first input.
    static void PrepareProcess();

private:
    const char* m_name;
    RunFunction m_run;
    SeedsFunction m_seeds;
};

// The path of a file that belongs to this process, for readers that take a path: the bytes of an
// input are written there before each run.
std::string FuzzScratchFile(const std::string& name);
void WriteFuzzScratchFile(const std::string& path, const uint8_t* data, size_t size);

// Runs one step of a target that the game may refuse with a fatal report, so that the steps after
// it still run.
template <class Step>
void FuzzStep(Step step)
{
    try {
        step();
    } catch (const CFatalReport&) {
    }
}

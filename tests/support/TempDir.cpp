/*
 * Makes a uniquely named folder and deletes it on destruction; the configuration guard holds one
 * and puts the environment variable back before that member deletes its folder.
 */
#include "support/TempDir.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

TempDir::TempDir()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "brantovelle-test-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("cannot make a temporary folder");
    m_path = pattern;
}

TempDir::~TempDir()
{
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
}

std::string TempDir::Write(const std::string& name, const std::string& contents) const
{
    std::filesystem::path path = std::filesystem::path(m_path) / name;
    std::filesystem::create_directories(path.parent_path());
    // The unnamed stream closes when this statement ends, before the path is returned.
    std::ofstream(path, std::ios::binary) << contents;
    return path.string();
}

ScopedConfigHome::ScopedConfigHome()
{
    if (const char* previous = std::getenv("XDG_CONFIG_HOME")) {
        // Copied, because the later setenv may invalidate getenv's pointer; the flag tells an
        // empty value from an unset one.
        m_previous = previous;
        m_hadPrevious = true;
    }
    setenv("XDG_CONFIG_HOME", m_dir.Path().c_str(), 1);
}

ScopedConfigHome::~ScopedConfigHome()
{
    if (m_hadPrevious)
        setenv("XDG_CONFIG_HOME", m_previous.c_str(), 1);
    else
        unsetenv("XDG_CONFIG_HOME");
}

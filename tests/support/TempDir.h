// A temporary folder for one test, removed with everything in it when the test ends.
#pragma once
#include <string>

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& Path() const { return m_path; }
    // Path of a file inside the folder.
    std::string File(const std::string& name) const { return m_path + "/" + name; }
    // Writes a file (creating its folders) and returns its path.
    std::string Write(const std::string& name, const std::string& contents) const;

private:
    std::string m_path;
};

// Points XDG_CONFIG_HOME at a temporary folder while it lives.
class ScopedConfigHome {
public:
    ScopedConfigHome();
    ~ScopedConfigHome();
    const TempDir& Dir() const { return m_dir; }

private:
    TempDir m_dir;
    std::string m_previous;
    bool m_hadPrevious = false;
};

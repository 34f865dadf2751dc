// The readable text form of a zone's objects file (".mob"), described in data/README.md: the
// source format of the data folder, one section per record. ParseMobText turns the text into a
// file's records; PrintMobText gives the text of a file, which parses back to the same file.
#pragma once
#include <string>

#include "world/objects/records/MobFile.h"

// False with "<sourceName>:<line>: <what is wrong>" in error.
bool ParseMobText(const std::string& text, const std::string& sourceName, CMobFile& out, std::string& error);
// The same from a source already read (a builder may have added sections of its own).
struct CRegDocument;
bool ParseMobDocument(const CRegDocument& document, const std::string& sourceName, CMobFile& out, std::string& error);
std::string PrintMobText(CMobFile& file);

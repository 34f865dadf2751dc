// The text sources of one data folder, for builders that take every source of a folder.
#pragma once
#include <filesystem>
#include <functional>
#include <string>

#include "writers/RegCompiler.h"

// Each ".txt" file of the folder, in name order, read and parsed, handed to `each`; false with the
// first error (a listing, reading or parsing error here, or the one `each` reports).
bool ForEachRegSource(const std::string& folder,
                      const std::function<bool(const std::filesystem::path&, const CRegDocument&)>& each,
                      std::string& error);

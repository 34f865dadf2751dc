// The text sources of one data folder, for builders that take every source of a folder.
#pragma once
#include <filesystem>
#include <functional>
#include <string>

#include "writers/FigText.h"
#include "writers/RegCompiler.h"

// Each ".txt" file of the folder, in name order, read and parsed, handed to `each`; false with the
// first error (a listing, reading or parsing error here, or the one `each` reports).
bool ForEachRegSource(const std::string& folder,
                      const std::function<bool(const std::filesystem::path&, const CRegDocument&)>& each,
                      std::string& error);

// A model of the figures folder from its parsed description: made like the model it names ("Like",
// described in the same folder, itself made like none), and the animation text it moves by: the
// anims folder's "<model>.txt" beside the figures folder, else that of the model it is made like;
// empty when neither exists. False with the first error.
bool ReadSampleFigure(const std::filesystem::path& figuresFolder, const std::string& name, const CRegDocument& document,
                      SFigModel& model, std::string& animsPath, std::string& error);

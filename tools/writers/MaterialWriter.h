// Writes the material archive ("materials.res") from its text source: one ".mat" entry per section,
// each a 16-bit length, that many bytes of note, then 17 little-endian floats (diffuse, ambient,
// specular and emissive r, g, b, a, then the power).
//
//   [wood.mat]
//   string Note = "planks"                 // optional, stored in the entry's header
//   float[] Diffuse = 0.55, 0.40, 0.24, 1.0 // r, g, b, a; a colour left out is 0 (diffuse alpha 1)
//   float Power = 4.0
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "writers/RegCompiler.h"
#include "writers/ResWriter.h"

// params: diffuse, ambient, specular, emissive (4 each), power. False when the note is too long.
bool BuildMaterialEntry(const std::string& note, const float (&params)[17], std::vector<uint8_t>& out);

// False with "<source>: [section] <what is wrong>" in error.
bool BuildMaterialArchive(const CRegDocument& document, const std::string& source, CResWriter& archive,
                          std::string& error);

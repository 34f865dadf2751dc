// Smooth letters for the drawn pictures: a line of text drawn with a font made `super` times larger
// than the picture needs, each of its pixels adding 1 / super^2 to the coverage of the picture's
// pixel it falls in.
#pragma once
#include <string>
#include <vector>

class CTextFont;

// The line starts at the pen (x, in the large font's pixels) on the base line y (also in them);
// pixels outside width x height are dropped.
void AddTextCoverage(std::vector<float>& coverage, int width, int height, const CTextFont& font,
                     const std::string& text, int pen, int base, int super);

// Value noise for the procedural pictures of the data builder: smooth noise from 0 to 1 that
// repeats every `period` lattice cells, so that the textures it paints tile without seams.
#pragma once

float TilingValueNoise(float x, float y, int period, int seed);
// The noise's value at a lattice point, 0 to 1: a repeatable random number for a cell.
float TilingLatticeValue(int x, int y, int period, int seed);
// Speckled granite with a few pale veins, about 0 to 1.25; tiles with a period of 256 texels.
float GraniteSpeckle(int x, int y, int seed);
// Value noise like TilingValueNoise whose lattice is the same after a quarter turn about the
// middle of the period: the pattern looks the same in each of a square tile's four turns, so a
// turned tile meets its neighbours without a seam.
float TurnedTilingValueNoise(float x, float y, int period, int seed);

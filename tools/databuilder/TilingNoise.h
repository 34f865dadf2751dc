// Value noise for the procedural pictures of the data builder: smooth noise from 0 to 1 that
// repeats every `period` lattice cells, so that the textures it paints tile without seams.
#pragma once

float TilingValueNoise(float x, float y, int period, int seed);
// The noise's value at a lattice point, 0 to 1: a repeatable random number for a cell.
float TilingLatticeValue(int x, int y, int period, int seed);

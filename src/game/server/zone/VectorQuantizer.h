// Median-cut quantisation of 3-float vectors: a zone's objects of one model share a few morph
// settings (the "AutomaticQuantization" setting), so that the figure cache blends one mesh for many
// of them. The vectors are first snapped to steps of 1/127 in ten bits per component, which covers
// components from about -4 to 4.
#pragma once
#include <vector>

#include "core/math/Vector.h"

// Splits the vectors by median cut into at most 2^levels groups and appends each group's weighted
// mean to the result. Levels 0 appends the plain mean of all vectors, unquantised.
void QuantizeVectors(const std::vector<CVector>& vectors, std::vector<CVector>& result, int levels);
// The representative nearest to the vector (the first of equally near ones); the vector itself
// without representatives.
CVector FindNearestVector(const std::vector<CVector>& representatives, const CVector& vector);

// Median-cut reduction of a set of 3-float vectors to a few representatives, and the snap of a
// vector to the nearest of them. The world server uses them to make the objects of one model share a
// few morph-parameter triples, so that the mesh cache blends one mesh for many objects.
//
//   std::vector<CVector> representatives;
//   QuantizeVectors(morphParameters, representatives, 2);   // at most four
//   CVector snapped = FindNearestVector(representatives, morphParameters[0]);
#pragma once
#include <vector>

#include "core/math/Vector.h"

// Appends to result one weighted mean per median-cut group of the vectors, at most 2^levels of them.
// Above level 0 the vectors are first quantised to steps of 1/127 on 10 bits a component (about -4
// to 4); level 0 appends the plain mean of all vectors. Nothing is appended for no vectors.
void QuantizeVectors(const std::vector<CVector>& vectors, std::vector<CVector>& result, int levels);

// The representative nearest to the vector (the first of equally near ones); the vector itself when
// there are none.
CVector FindNearestVector(const std::vector<CVector>& representatives, const CVector& vector);

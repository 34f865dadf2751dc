// Matrices of the renderer: 16 floats, row-major (element r, c at 4r + c), applied to column vectors,
// so the translation sits in the fourth column. A product a x b applies b first.
#pragma once
#include <cstdint>

struct CQuaternion;

using Matrix4 = float[16];

// out = a x b; out must not alias a or b.
void MultiplyMatrix4(float* out, const float* a, const float* b);
void SetIdentityMatrix4(float* out);
void TransposeMatrix4(float* out, const float* in);
// (x, y, z, 1) mapped to (x', y', z', w').
void TransformPoint4(const float* m, float x, float y, float z, float out[4]);

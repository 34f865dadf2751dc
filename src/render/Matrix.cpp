/*
 * Works on plain caller-owned float arrays, with no allocation and no state between calls.
 */
#include "render/Matrix.h"

void MultiplyMatrix4(float* out, const float* a, const float* b)
{
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            float sum = 0.0f;
            for (int k = 0; k < 4; ++k)
                sum += a[4 * r + k] * b[4 * k + c];
            out[4 * r + c] = sum;
        }
}

void SetIdentityMatrix4(float* out)
{
    // Indices 0, 5, 10 and 15, the multiples of 5, are the diagonal.
    for (int i = 0; i < 16; ++i)
        out[i] = (i % 5 == 0) ? 1.0f : 0.0f;
}

void TransposeMatrix4(float* out, const float* in)
{
    // Needs two separate arrays: in place, writing out[4] would destroy in[4] before it is read.
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            out[4 * c + r] = in[4 * r + c];
}

void TransformPoint4(const float* m, float x, float y, float z, float out[4])
{
    for (int r = 0; r < 4; ++r)
        out[r] = m[4 * r] * x + m[4 * r + 1] * y + m[4 * r + 2] * z + m[4 * r + 3];
}

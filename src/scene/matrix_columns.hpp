#pragma once

#include <glm/mat4x4.hpp>

#include <cstring>

// Four floats in one register. GCC vector arithmetic works lane by lane with
// the same IEEE operations as scalar code, so the results are those of the
// scalar formulas; on x86-64 it is plain SSE2.
using Float4 = float __attribute__((vector_size(16)));

// A 4x4 matrix as its four columns.
struct Columns {
  Float4 c[4];
};

inline Columns columns_of(const glm::mat4& m) {
  Columns out;
  std::memcpy(&out, &m[0][0], sizeof(out));
  return out;
}
inline glm::mat4 matrix_of(const Columns& m) {
  glm::mat4 out;
  std::memcpy(&out[0][0], &m, sizeof(m));
  return out;
}

// a x b with each column summed as glm sums it, a0*b.x + a1*b.y + a2*b.z +
// a3*b.w from left to right, so the bits are glm's. The one product that
// world matrices and instance transforms go through.
inline Columns multiply(const Columns& a, const Columns& b) {
  Columns out;
  for (int k = 0; k < 4; ++k) {
    const Float4 col = b.c[k];
    out.c[k] = a.c[0] * __builtin_shufflevector(col, col, 0, 0, 0, 0) +
               a.c[1] * __builtin_shufflevector(col, col, 1, 1, 1, 1) +
               a.c[2] * __builtin_shufflevector(col, col, 2, 2, 2, 2) +
               a.c[3] * __builtin_shufflevector(col, col, 3, 3, 3, 3);
  }
  return out;
}
inline glm::mat4 multiply(const glm::mat4& a, const glm::mat4& b) {
  return matrix_of(multiply(columns_of(a), columns_of(b)));
}

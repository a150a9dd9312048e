/*
 * Writes a transform as sixteen floats and reads floats back, failing the reader on any
 * out-of-range value.
 */
#include "physics/layer/byte_stream.h"

#include <cmath>

#include "physics/layer/layer_common.h"

namespace gh::phys {

void ByteWriter::Matrix(const btTransform& t) {
  float m[16];
  t.getOpenGLMatrix(m);
  for (float v : m) F32(v);
}

float ByteReader::F32() {
  float v = 0;
  Raw(&v, 4);
  // The negated test also rejects NaN, which fails every comparison.
  if (!(std::fabs(v) <= kMaxExtent)) {
    ok_ = false;
    return 0;
  }
  return v;
}

}  // namespace gh::phys

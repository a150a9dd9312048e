#pragma once
// The nodes of Bullet's quantized BVH, made in a vector register where the processor has
// one (and field by field where it has not):
// - LeafQuantizer: the leaves Bullet gives triangles, made as btOptimizedBvh's triangle
//   callback makes them (the corners' box, thickened on each axis where it is thinner
//   than Bullet's least leaf size, quantized: the minimum down to an even step, the
//   maximum up to an odd one, with the same float operations), and the Morton cell of a
//   box's centre;
// - NodeImage: a node's sixteen bytes, and the node over two others (their boxes merged).
#include <BulletCollision/BroadphaseCollision/btQuantizedBvh.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "physics/layer/morton_order.h"

namespace gh::phys {

static_assert(sizeof(btQuantizedBvhNode) == 16 && offsetof(btQuantizedBvhNode, m_quantizedAabbMax) == 6 &&
              offsetof(btQuantizedBvhNode, m_escapeIndexOrTriangleIndex) == 12);

constexpr float kLeastLeafSize = 0.002f, kLeafGrowth = 0.001f;

#if defined(__SSE2__)

class LeafQuantizer {
public:
  // bvhMin and quantization: the tree's quantization; lo and toCell: the corner of the
  // Morton cells and cells per unit of length.
  LeafQuantizer(const btVector3& bvhMin, const btVector3& quantization, const btVector3& lo, float toCell)
      : bvhMin_(Set(bvhMin)), quantization_(Set(quantization)), lo_(Set(lo)), toCell_(_mm_set1_ps(toCell)) {}

  struct Bounds {
    __m128 min, max;  // x, y, z, 0
    void Merge(const Bounds& b) {
      min = _mm_min_ps(min, b.min);
      max = _mm_max_ps(max, b.max);
    }
  };

  // The thickened box of the triangle whose corners are vertices `corners`.
  template <class Index>
  static Bounds Of(const float* vertices, const Index* corners) {
    const __m128 a = Load(vertices + size_t(corners[0]) * 3), b = Load(vertices + size_t(corners[1]) * 3),
                 c = Load(vertices + size_t(corners[2]) * 3);
    Bounds box{_mm_min_ps(_mm_min_ps(a, b), c), _mm_max_ps(_mm_max_ps(a, b), c)};
    const __m128 thin = _mm_cmplt_ps(_mm_sub_ps(box.max, box.min), _mm_set1_ps(kLeastLeafSize));
    const __m128 grow = _mm_and_ps(thin, _mm_set1_ps(kLeafGrowth));
    box.max = _mm_add_ps(box.max, grow);
    box.min = _mm_sub_ps(box.min, grow);
    return box;
  }

  // The leaf of triangle number `triangle` with box b.
  void Leaf(const Bounds& b, int triangle, btQuantizedBvhNode& leaf) const {
    const __m128i low = _mm_cvttps_epi32(_mm_mul_ps(_mm_sub_ps(b.min, bvhMin_), quantization_));
    const __m128i high = _mm_cvttps_epi32(_mm_add_ps(_mm_mul_ps(_mm_sub_ps(b.max, bvhMin_), quantization_),
                                                     _mm_set1_ps(1.0f)));
    const __m128i min = _mm_and_si128(low, _mm_set1_epi32(0xfffe)), max = _mm_or_si128(high, _mm_set1_epi32(1));
    // Sixteen-bit lanes min x, y, z, -, max x, y, z, -: packed with signed saturation
    // after a shift by half their range, shifted back.
    const __m128i half = _mm_set1_epi32(0x8000);
    const __m128i packed = _mm_xor_si128(_mm_packs_epi32(_mm_sub_epi32(min, half), _mm_sub_epi32(max, half)),
                                         _mm_set1_epi16(int16_t(0x8000)));
    // The node: min x, y, z, max x, y, z, the triangle's number.
    const __m128i node = _mm_or_si128(_mm_or_si128(_mm_and_si128(packed, _mm_set_epi32(0, 0, 0x0000ffff, -1)),
                                                   _mm_and_si128(_mm_srli_si128(packed, 2),
                                                                 _mm_set_epi32(0, -1, int(0xffff0000), 0))),
                                      _mm_slli_si128(_mm_cvtsi32_si128(triangle), 12));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(&leaf), node);
  }

  // The Morton code of the cell of b's centre.
  uint32_t Code(const Bounds& b) const {
    const __m128 centre = _mm_mul_ps(_mm_add_ps(b.min, b.max), _mm_set1_ps(0.5f));
    const __m128 at = _mm_max_ps(_mm_mul_ps(_mm_sub_ps(centre, lo_), toCell_), _mm_setzero_ps());
    alignas(16) int32_t cell[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(cell), _mm_cvttps_epi32(at));
    const uint32_t last = kMortonCells - 1;
    return MortonCode(std::min(uint32_t(cell[0]), last), std::min(uint32_t(cell[1]), last),
                      std::min(uint32_t(cell[2]), last));
  }

private:
  static __m128 Set(const btVector3& v) { return _mm_setr_ps(v.x(), v.y(), v.z(), 0.0f); }
  // x, y, z of a vertex, without reading past it.
  static __m128 Load(const float* p) {
    // (Through memcpy: a vertex is aligned to 4 bytes only, and _mm_load_sd reads a double.)
    double xyBits;
    std::memcpy(&xyBits, p, sizeof xyBits);
    return _mm_movelh_ps(_mm_castpd_ps(_mm_set_sd(xyBits)), _mm_load_ss(p + 2));
  }

  __m128 bvhMin_, quantization_, lo_, toCell_;
};

class NodeImage {
public:
  static NodeImage Of(const btQuantizedBvhNode& node) {
    return NodeImage(_mm_loadu_si128(reinterpret_cast<const __m128i*>(&node)));
  }
  // Into the tree's array, past the cache: the build never reads it back.
  void Store(btQuantizedBvhNode& node) const { _mm_stream_si128(reinterpret_cast<__m128i*>(&node), v_); }
  void Copy(btQuantizedBvhNode& node) const { _mm_storeu_si128(reinterpret_cast<__m128i*>(&node), v_); }
  // The internal node over a and b whose subtree has `size` nodes.
  static NodeImage Join(const NodeImage& a, const NodeImage& b, int size) {
    // Unsigned minima and maxima as signed ones, by a shift of half the range.
    const __m128i half = _mm_set1_epi16(int16_t(0x8000));
    const __m128i x = _mm_xor_si128(a.v_, half), y = _mm_xor_si128(b.v_, half);
    const __m128i min = _mm_xor_si128(_mm_min_epi16(x, y), half), max = _mm_xor_si128(_mm_max_epi16(x, y), half);
    const __m128i box = _mm_or_si128(_mm_and_si128(min, _mm_set_epi32(0, 0, 0x0000ffff, -1)),
                                     _mm_and_si128(max, _mm_set_epi32(0, -1, int(0xffff0000), 0)));
    return NodeImage(_mm_or_si128(box, _mm_slli_si128(_mm_cvtsi32_si128(-size), 12)));
  }

private:
  explicit NodeImage(__m128i v) : v_(v) {}
  __m128i v_;
};

#else

class LeafQuantizer {
public:
  LeafQuantizer(const btVector3& bvhMin, const btVector3& quantization, const btVector3& lo, float toCell)
      : bvhMin_(bvhMin), quantization_(quantization), lo_(lo), toCell_(toCell) {}

  struct Bounds {
    btVector3 min, max;
    void Merge(const Bounds& b) {
      min.setMin(b.min);
      max.setMax(b.max);
    }
  };

  template <class Index>
  static Bounds Of(const float* vertices, const Index* corners) {
    const float *a = vertices + size_t(corners[0]) * 3, *b = vertices + size_t(corners[1]) * 3,
                *c = vertices + size_t(corners[2]) * 3;
    Bounds box{btVector3(0, 0, 0), btVector3(0, 0, 0)};
    for (int k = 0; k < 3; ++k) {
      float lo = std::min({a[k], b[k], c[k]}), hi = std::max({a[k], b[k], c[k]});
      if (hi - lo < kLeastLeafSize) {
        hi = hi + kLeafGrowth;
        lo = lo - kLeafGrowth;
      }
      box.min[k] = lo;
      box.max[k] = hi;
    }
    return box;
  }

  void Leaf(const Bounds& b, int triangle, btQuantizedBvhNode& leaf) const {
    const btVector3 low = (b.min - bvhMin_) * quantization_, high = (b.max - bvhMin_) * quantization_;
    for (int k = 0; k < 3; ++k) {
      leaf.m_quantizedAabbMin[k] = (unsigned short)(((unsigned short)(low[k])) & 0xfffe);
      leaf.m_quantizedAabbMax[k] = (unsigned short)(((unsigned short)(high[k] + 1.0f)) | 1);
    }
    leaf.m_escapeIndexOrTriangleIndex = triangle;
  }

  uint32_t Code(const Bounds& b) const {
    uint32_t cell[3];
    for (int k = 0; k < 3; ++k) {
      const float at = (0.5f * (b.min[k] + b.max[k]) - lo_[k]) * toCell_;
      cell[k] = std::min(uint32_t(std::max(at, 0.0f)), kMortonCells - 1);
    }
    return MortonCode(cell[0], cell[1], cell[2]);
  }

private:
  btVector3 bvhMin_, quantization_, lo_;
  float toCell_;
};

class NodeImage {
public:
  static NodeImage Of(const btQuantizedBvhNode& node) { return NodeImage(node); }
  void Store(btQuantizedBvhNode& node) const { node = node_; }
  void Copy(btQuantizedBvhNode& node) const { node = node_; }
  static NodeImage Join(const NodeImage& a, const NodeImage& b, int size) {
    btQuantizedBvhNode node;
    for (int k = 0; k < 3; ++k) {
      node.m_quantizedAabbMin[k] = std::min(a.node_.m_quantizedAabbMin[k], b.node_.m_quantizedAabbMin[k]);
      node.m_quantizedAabbMax[k] = std::max(a.node_.m_quantizedAabbMax[k], b.node_.m_quantizedAabbMax[k]);
    }
    node.m_escapeIndexOrTriangleIndex = -size;
    return NodeImage(node);
  }

private:
  explicit NodeImage(const btQuantizedBvhNode& node) : node_(node) {}
  btQuantizedBvhNode node_;
};

#endif

}  // namespace gh::phys

// Vertex and element arrays and batches without GL: counts by index type, filling,
// widening, and the batch's instance bookkeeping.
#include "assets/vertex_array.h"

#include <gtest/gtest.h>

#include "assets/batch.h"
#include "math/tvec.h"

namespace gh {
namespace {

// Count divides the bank's bytes by the index width, so 6 bytes hold 6 bytes, 3 shorts or 1 int; a
// float or zero type counts 0.
TEST(VertexArray, IndexCountsFollowTheIndexType) {
  const std::pair<int, int> cases[] = {
      {kGLUnsignedByte, 6}, {kGLUnsignedShort, 3}, {kGLUnsignedInt, 1}, {kGLFloat, 0}, {0, 0}};
  for (auto [type, count] : cases) {
    Ref<TElementArray> e = CreateElementArray(kGLTriangles, type);
    e->data->Resize(6);
    EXPECT_EQ(e->Count(), count) << type;
  }
}

TEST(VertexArray, NewArraysAndTheirBanks) {
  Ref<TVertexArray> a = New<TVertexArray>();
  EXPECT_EQ(a->target, 0);
  EXPECT_EQ(a->type_, kGLFloat);
  EXPECT_EQ(a->coordinates, 3);
  EXPECT_EQ(a->stride, 0);
  EXPECT_EQ(a->data->Size(), 0);
  Ref<TVertexArray> colours = CreateVertexArray(kGLColorArray, kGLUnsignedByte, 4, 0, 0);
  colours->data->Resize(8);
  // Fill sets every byte to 0xFF, so any four bytes read back as the int -1.
  colours->Fill();
  EXPECT_EQ(colours->data->PeekInt(4), -1);  // opaque white
  // Empty zeroes the bytes but keeps the size at 8.
  colours->Empty();
  EXPECT_EQ(colours->data->PeekInt(0), 0);
  // Without a buffer, unlocking changes nothing.
  colours->Unlock();
  EXPECT_EQ(colours->buffer, 0);
  EXPECT_EQ(colours->data->Size(), 8);
  Ref<TElementArray> e = New<TElementArray>();
  EXPECT_EQ(e->mode, kGLTriangles);
  EXPECT_EQ(e->type_, kGLUnsignedShort);
  e->Unlock();
  EXPECT_EQ(e->buffer, 0);
}

TEST(VertexArray, AppendingWidensOnlyWhenAValueNeedsIt) {
  Ref<TElementArray> e = CreateElementArray(kGLTriangles, kGLUnsignedByte);
  e->Append(255);
  EXPECT_EQ(e->type_, kGLUnsignedByte);
  // 255 fits a byte, but 70000 is above 65535, so the type goes straight past short to int, and
  // the earlier 255 is kept.
  e->Append(70000);  // straight to 32 bits
  EXPECT_EQ(e->type_, kGLUnsignedInt);
  EXPECT_EQ(e->Count(), 2);
  EXPECT_EQ(e->Get(0), 255u);
  EXPECT_EQ(e->Get(1), 70000u);
  EXPECT_EQ(e->Largest(), 70000);
}

TEST(Batch, InstancesDoubleTheCapacityAndCarryTheirColour) {
  Ref<TBatch> b = New<TBatch>();
  EXPECT_EQ(b->maxinstances, 1);
  float m[16];
  // The capacity starts at 1 and doubles as it fills: 1, 2, 4, 8 over five instances.
  for (int k = 0; k < 5; ++k) {
    for (int i = 0; i < 16; ++i) m[i] = float(k * 100 + i);
    b->AddInstance(m, nullptr, k == 4 ? New<TVec4>(Vec4f{0.1f, 0.2f, 0.3f, 0.4f}).get() : nullptr);
  }
  EXPECT_EQ(b->instance_count, 5);
  EXPECT_EQ(b->maxinstances, 8);
  EXPECT_EQ(b->instanceMatrix.size(), 8u * 16);
  // Entry 12 of instance 3 was written as 3 times 100 plus 12, which is 312.
  EXPECT_EQ(b->instanceMatrix[16 * 3 + 12], 312);  // the fourth instance kept
  // The colour overwrites matrix entries: index 3 gets 1 for a null colour, and index 7 of
  // instance 4 gets its second component, 0.2.
  EXPECT_EQ(b->instanceMatrix[16 * 3 + 3], 1);     // Null colour: opaque white
  EXPECT_EQ(b->instanceMatrix[16 * 4 + 7], 0.2f);
  EXPECT_TRUE(b->instanceAnimMatrixArray.empty());
  const float bones[32] = {};
  b->AddInstance(m, bones, nullptr);
  // The bone pointer array is sized to the capacity (8) only once an instance brings bones; slot 5
  // keeps the pointer itself.
  ASSERT_EQ(b->instanceAnimMatrixArray.size(), 8u);
  EXPECT_EQ(b->instanceAnimMatrixArray[5], bones);
  b->Clear();
  // Clear resets the count but keeps the capacity and its storage.
  EXPECT_EQ(b->instance_count, 0);
  EXPECT_EQ(b->maxinstances, 8);
  // Whole blocks of matrices, taken as they are; no bones for them.
  const float block[3 * 16] = {};
  b->AddInstances(block, 3);
  EXPECT_EQ(b->instance_count, 3);
  // The block's zeros stay as they are, with no colour written over index 3, and every bone slot
  // is null.
  EXPECT_EQ(b->instanceMatrix[16 * 1 + 3], 0);
  EXPECT_EQ(b->instanceAnimMatrixArray[0], nullptr);
}

}  // namespace
}  // namespace gh

#pragma once
// One vertex attribute (TVertexArray) or the triangle indices (TElementArray) of a
// surface: the elements packed in a memory bank that the engine edits directly, mirrored
// on demand (Lock) into a GL buffer object for drawing. The bank is the master copy:
// writers Unlock first (or Lock again afterwards) so that drawing never uses stale data.
//
// Drawing uses the fixed-function client arrays of GL 2 (vertex, normal, colour and
// texture-coordinate pointers); bone indices go to a generic attribute of the bound
// shader program (CurrentBoneIndexAttribute). Every operation returns 0 and never
// queries GL errors; all of them run on the GL context's thread.
#include <cstdint>
#include <cstring>

#include "platform/bank.h"
#include "platform/object.h"

namespace gh {

// GL values the arrays are made with (the GL headers' names, for code without them).
inline constexpr int kGLVertexArray = 0x8074;
inline constexpr int kGLNormalArray = 0x8075;
inline constexpr int kGLColorArray = 0x8076;
inline constexpr int kGLTextureCoordArray = 0x8078;
inline constexpr int kBoneIndexTarget = -1;  // the bound program's bone-index attribute
inline constexpr int kGLUnsignedByte = 0x1401;
inline constexpr int kGLUnsignedShort = 0x1403;
inline constexpr int kGLUnsignedInt = 0x1405;
inline constexpr int kGLFloat = 0x1406;
inline constexpr int kGLTriangles = 4;

class TVertexArray : public Object {
  GH_OBJECT(TVertexArray, Object)

public:
  TVertexArray();
  ~TVertexArray() override;

  int target = 0;        // the GL client array, or kBoneIndexTarget
  Ref<TBank> data;       // the elements, packed, little-endian
  int buffer = 0;        // the GL buffer object mirroring data; 0 when none
  int type_ = kGLFloat;  // component type
  int stride = 0;        // byte stride given to GL (packed)
  int coordinates = 3;   // components per element
  int textureunit = 0;   // the texture unit of a texture-coordinate set
  int dynamic = 0;       // 0 static buffer, else dynamic
  int buffersize = 0;    // bytes in buffer

  // Uploads the bank into a new buffer object (replacing one that exists).
  virtual int Lock();
  // Deletes the buffer object, if any.
  virtual int Unlock();
  // Every byte of the bank 0 (Empty) or 255 (Fill).
  virtual int Empty();
  virtual int Fill();
  virtual int Enable();
  virtual int Disable();

  // Bytes per element for the component type and count.
  int ElementSize() const {
    const int component = (type_ == kGLUnsignedByte || type_ == 0x1400)    ? 1  // GL_BYTE
                          : (type_ == kGLUnsignedShort || type_ == 0x1402) ? 2  // GL_SHORT
                          : (type_ == 0x140A)                              ? 8  // GL_DOUBLE
                                                                           : 4;
    return component * coordinates;
  }
  // Whole elements in the bank.
  int64_t Count() const;
};

class TElementArray : public Object {
  GH_OBJECT(TElementArray, Object)

public:
  TElementArray();
  ~TElementArray() override;

  int buffer = 0;
  Ref<TBank> data;
  int mode = kGLTriangles;       // the GL primitive
  int type_ = kGLUnsignedShort;  // GL_UNSIGNED_BYTE, _SHORT or _INT
  int buffersize = 0;

  virtual int Lock();
  virtual int Unlock();
  // Binds (unbinds) the buffer object on the element-array target when there is one.
  virtual int Enable();
  virtual int Disable();
  // Number of indices by the index type; 0 for a type that is no index type.
  virtual int Count();
  // glDrawElements of every index; the caller has called Enable.
  virtual int Draw();

  // Bytes per index of the type, 0 for a type that is no index type.
  int IndexSize() const;
  // Index entry i (0 <= i < Count()), unsigned, read at the array's own width.
  uint32_t Get(int64_t i) const {
    const unsigned char* b = data->Buf();
    if (type_ == kGLUnsignedShort) {
      uint16_t v;
      std::memcpy(&v, b + 2 * i, 2);
      return v;
    }
    if (type_ == kGLUnsignedInt) {
      uint32_t v;
      std::memcpy(&v, b + 4 * i, 4);
      return v;
    }
    return type_ == kGLUnsignedByte ? b[i] : 0;
  }
  // Overwrites entry i at the array's width (the value must fit).
  void Put(int64_t i, uint32_t value);
  // Appends indices; the array widens (8 to 16 to 32 bits) when a value needs it.
  void Append(uint32_t value) { Append(&value, 1); }
  void Append(const uint32_t* values, int count);
  // Converts every entry to the given index type (which must hold them all).
  void Widen(int newType);
  // The largest entry, or -1 for none.
  int64_t Largest() const;
};

Ref<TVertexArray> CreateVertexArray(int target, int type, int coordinates, int textureunit, int dynamic);
Ref<TElementArray> CreateElementArray(int mode, int type);

}  // namespace gh

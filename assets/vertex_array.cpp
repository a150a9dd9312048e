/*
 * Holds vertex and index data in banks and hands it to GL. Lock copies a bank into a new buffer
 * object and Unlock deletes that buffer, so Enable and Draw pass either offset 0 into the buffer
 * or the bank's own pointer. Enable sets up a fixed-function array, or the bone-index attribute,
 * for the next draw, and Disable turns it off. Both leave the array buffer unbound and client unit
 * 0 active. Index arrays widen their element type as larger indices are appended, rewriting the
 * stored values. Changes to a bank after Lock reach GL only at the next Lock.
 */
#include "assets/vertex_array.h"

#include <GL/glew.h>

#include <cstring>
#include <vector>

#include "assets/shader.h"

namespace gh {

namespace {

// The client texture unit selected for a texture-coordinate array on a unit above 0;
// false when nothing was changed.
bool SelectClientUnit(int target, int unit) {
  // Only texture-coordinate arrays on a unit above 0 switch units; when this returns true, callers
  // return to unit 0 afterwards.
  if (target != GL_TEXTURE_COORD_ARRAY || unit <= 0) return false;
  glClientActiveTexture(GLenum(GL_TEXTURE0) + GLenum(unit));
  return true;
}

// Deletes a buffer object name; a no-op once GL is gone (objects freed at exit).
void DeleteBuffer(int& buffer) {
  if (buffer != 0 && glDeleteBuffers) {
    GLuint name = static_cast<GLuint>(buffer);
    glDeleteBuffers(1, &name);
  }
  buffer = 0;
}

int UploadBank(GLenum target, const TBank& bank, GLenum usage) {
  // Without GL entry points (no window yet) the array draws from its bank.
  if (!glGenBuffers) return 0;
  GLuint name = 0;
  glGenBuffers(1, &name);
  glBindBuffer(target, name);
  // An empty bank still gets a buffer of size 0, with nullptr as its data.
  glBufferData(target, static_cast<GLsizeiptr>(bank.Size()), bank.Size() ? bank.Buf() : nullptr, usage);
  glBindBuffer(target, 0);
  return static_cast<int>(name);
}

}  // namespace

// ---- TVertexArray ------------------------------------------------------------------

TVertexArray::TVertexArray() : data(TBank::Create()) {}

TVertexArray::~TVertexArray() { TVertexArray::Unlock(); }

int64_t TVertexArray::Count() const {
  int size = ElementSize();
  // Example: 96 bytes with an ElementSize of 12 count 8; an element size of 0 or less counts 0.
  return size > 0 ? data->Size() / size : 0;
}

int TVertexArray::Lock() {
  // The previous buffer is deleted first, so after Lock one buffer holds the bank as it is now.
  Unlock();
  buffer = UploadBank(GL_ARRAY_BUFFER, *data, dynamic != 0 ? GL_DYNAMIC_DRAW : GL_STATIC_DRAW);
  // buffersize stays 0 when no buffer was made because GL entry points are not loaded.
  buffersize = buffer != 0 ? static_cast<int>(data->Size()) : 0;
  return 0;
}

int TVertexArray::Unlock() {
  if (buffer != 0) {
    DeleteBuffer(buffer);
    buffersize = 0;
  }
  return 0;
}

int TVertexArray::Empty() {
  if (data->Size()) std::memset(data->Buf(), 0, size_t(data->Size()));
  return 0;
}

int TVertexArray::Fill() {
  // Every byte becomes 0xFF; for unsigned-byte colours that is 255 per channel.
  if (data->Size()) std::memset(data->Buf(), 255, size_t(data->Size()));
  return 0;
}

int TVertexArray::Enable() {
  int attribute = -1;
  // Bone indices go to the current shader's attribute; without one the array is not enabled.
  if (target == kBoneIndexTarget) {
    attribute = CurrentBoneIndexAttribute();
    if (attribute < 0) return 0;
  }
  const void* p = data->Buf();
  if (buffer != 0) {
    glBindBuffer(GL_ARRAY_BUFFER, static_cast<GLuint>(buffer));
    // With a buffer bound, the pointer argument is an offset into that buffer, here 0.
    p = nullptr;
  }
  bool unitChanged = SelectClientUnit(target, textureunit);
  if (target == kBoneIndexTarget) {
    glEnableVertexAttribArray(static_cast<GLuint>(attribute));
  } else {
    glEnableClientState(static_cast<GLenum>(target));
  }
  switch (target) {
    case GL_VERTEX_ARRAY: glVertexPointer(coordinates, type_, stride, p); break;
    case GL_NORMAL_ARRAY: glNormalPointer(type_, stride, p); break;
    case GL_COLOR_ARRAY: glColorPointer(coordinates, type_, stride, p); break;
    case GL_TEXTURE_COORD_ARRAY: glTexCoordPointer(coordinates, type_, stride, p); break;
    case kBoneIndexTarget:
      // Always four bytes that reach the shader as their integer values.
      glVertexAttribPointer(static_cast<GLuint>(attribute), 4, GL_UNSIGNED_BYTE, GL_FALSE, 0, p);
      break;
    default: break;
  }
  if (buffer != 0) glBindBuffer(GL_ARRAY_BUFFER, 0);
  if (unitChanged) glClientActiveTexture(GL_TEXTURE0);
  return 0;
}

int TVertexArray::Disable() {
  if (target == kBoneIndexTarget) {
    int attribute = CurrentBoneIndexAttribute();
    if (attribute >= 0) glDisableVertexAttribArray(static_cast<GLuint>(attribute));
    return 0;
  }
  bool unitChanged = SelectClientUnit(target, textureunit);
  glDisableClientState(static_cast<GLenum>(target));
  if (unitChanged) glClientActiveTexture(GL_TEXTURE0);
  return 0;
}

// ---- TElementArray -----------------------------------------------------------------

TElementArray::TElementArray() : data(TBank::Create()) {}

TElementArray::~TElementArray() { TElementArray::Unlock(); }

// Any type other than the three unsigned ones gives 0: Count then answers 0, Largest answers -1
// and Append widens to shorts.
int TElementArray::IndexSize() const {
  switch (type_) {
    case GL_UNSIGNED_BYTE: return 1;
    case GL_UNSIGNED_SHORT: return 2;
    case GL_UNSIGNED_INT: return 4;
    default: return 0;
  }
}

int TElementArray::Lock() {
  Unlock();
  buffer = UploadBank(GL_ELEMENT_ARRAY_BUFFER, *data, GL_STATIC_DRAW);
  buffersize = buffer != 0 ? static_cast<int>(data->Size()) : 0;
  return 0;
}

int TElementArray::Unlock() {
  if (buffer != 0) {
    DeleteBuffer(buffer);
    buffersize = 0;
  }
  buffer = 0;
  return 0;
}

int TElementArray::Enable() {
  if (buffer != 0) glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLuint>(buffer));
  return 0;
}

int TElementArray::Disable() {
  if (buffer != 0) glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
  return 0;
}

int TElementArray::Count() {
  int size = IndexSize();
  return size > 0 ? static_cast<int>(data->Size() / size) : 0;
}

int TElementArray::Draw() {
  // With a buffer, the indices are read from the bound element buffer, which Enable binds.
  const void* p = buffer != 0 ? nullptr : data->Buf();
  glDrawElements(static_cast<GLenum>(mode), Count(), static_cast<GLenum>(type_), p);
  return 0;
}

// i is an index, not a byte offset, and the bank must already hold that index; values are written
// in the host's byte order.
void TElementArray::Put(int64_t i, uint32_t value) {
  unsigned char* b = data->Buf();
  switch (type_) {
    case GL_UNSIGNED_BYTE: b[i] = static_cast<unsigned char>(value); break;
    case GL_UNSIGNED_SHORT: {
      uint16_t v = static_cast<uint16_t>(value);
      std::memcpy(b + 2 * i, &v, 2);
      break;
    }
    case GL_UNSIGNED_INT: std::memcpy(b + 4 * i, &value, 4); break;
    default: break;
  }
}

void TElementArray::Widen(int newType) {
  const int oldSize = IndexSize();
  // For the same type, or when there is no current type, only the type changes and the bytes stay
  // as they are.
  if (newType == type_ || oldSize == 0) {
    type_ = newType;
    return;
  }
  Unlock();  // a buffer of the old width no longer matches the type
  // Example: three byte indices 5, 200 and 7 are read out first and then rewritten as 6 bytes of
  // shorts with the same values.
  const int64_t n = data->Size() / oldSize;
  std::vector<uint32_t> values(static_cast<size_t>(n));
  for (int64_t i = 0; i < n; ++i) values[size_t(i)] = Get(i);
  type_ = newType;
  data->Resize(n * IndexSize());
  for (int64_t i = 0; i < n; ++i) Put(i, values[size_t(i)]);
}

void TElementArray::Append(const uint32_t* values, int count) {
  if (IndexSize() == 0) Widen(GL_UNSIGNED_SHORT);  // no index type yet: take the engine's
  uint32_t largest = 0;
  for (int k = 0; k < count; ++k) largest = values[k] > largest ? values[k] : largest;
  // Example: appending 300 to a byte array widens it to shorts, and appending 70000 widens it
  // straight to ints.
  if (type_ == GL_UNSIGNED_BYTE && largest > 0xFF)
    Widen(largest > 0xFFFF ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT);
  else if (type_ == GL_UNSIGNED_SHORT && largest > 0xFFFF)
    Widen(GL_UNSIGNED_INT);
  const int size = IndexSize();
  // NOLINTNEXTLINE(clang-analyzer-core.DivideZero): Widen leaves a byte, short or int type, never size 0
  const int64_t n = data->Size() / size;
  // The bank grows by count elements at the current width, and the new values go after the
  // existing ones.
  data->Resize((n + count) * size);
  for (int k = 0; k < count; ++k) Put(n + k, values[k]);
}

int64_t TElementArray::Largest() const {
  int size = IndexSize();
  // -1 for no type; an empty array also keeps -1.
  if (size == 0) return -1;
  const int64_t n = data->Size() / size;
  int64_t largest = -1;
  for (int64_t i = 0; i < n; ++i) {
    int64_t v = Get(i);
    if (v > largest) largest = v;
  }
  return largest;
}

// ---- Module functions --------------------------------------------------------------

Ref<TVertexArray> CreateVertexArray(int target, int type, int coordinates, int textureunit, int dynamic) {
  Ref<TVertexArray> a = New<TVertexArray>();
  a->target = target;
  a->type_ = type;
  a->coordinates = coordinates;
  a->textureunit = textureunit;
  a->dynamic = dynamic;
  return a;
}

Ref<TElementArray> CreateElementArray(int mode, int type) {
  Ref<TElementArray> a = New<TElementArray>();
  a->mode = mode;
  a->type_ = type;
  return a;
}

}  // namespace gh

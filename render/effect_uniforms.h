#pragma once
// Setting the uniforms of the framework's effect shaders by name, without allocating:
// a UniformWriter binds a shader's program as SetShader does (compiling it on first
// use), looks each name up with one GL call, and when it goes binds the handle that
// was bound before it again. A shader that is Null or failed to compile takes no
// values.
#include "platform/object.h"

namespace gh {

class TShader;

class UniformWriter {
public:
  explicit UniformWriter(TShader* shader);
  ~UniformWriter();
  UniformWriter(const UniformWriter&) = delete;
  UniformWriter& operator=(const UniformWriter&) = delete;

  void Float(const char* name, float value);
  void Vec2(const char* name, float x, float y);
  void Vec3(const char* name, float x, float y, float z);
  void Vec4(const char* name, float x, float y, float z, float w);
  void Vec4Array(const char* name, const float* values, int count);

private:
  int Location(const char* name) const;

  Ref<TShader> previous_;
  bool rebind_ = false;
  unsigned program_ = 0;
};

}  // namespace gh

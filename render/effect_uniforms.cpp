/*
 * The constructor switches the current shader only when another one is bound, and records that it
 * did so the destructor can restore the earlier one. Each setter looks its name up in the recorded
 * program and skips any name that GL reports as absent (location -1).
 */
#include "render/effect_uniforms.h"

#include <GL/glew.h>

#include "assets/shader.h"
#include "assets/shader_commands.h"
#include "foundation/engine_globals.h"

namespace gh {

UniformWriter::UniformWriter(TShader* shader) {
  if (!shader || !shader->reference) return;
  if (currentshader.get() != shader) {
    previous_ = currentshader;
    rebind_ = true;
    SetShader(shader);
  }
  // Checked again after SetShader: if the shader did not become current, program_ stays 0,
  // Location returns -1 and every setter does nothing.
  if (currentshader.get() == shader) program_ = unsigned(shader->reference->program);
}

UniformWriter::~UniformWriter() {
  if (rebind_) SetShader(previous_.get());
}

int UniformWriter::Location(const char* name) const { return program_ ? glGetUniformLocation(program_, name) : -1; }

void UniformWriter::Float(const char* name, float value) {
  if (const int at = Location(name); at >= 0) glUniform1f(at, value);
}

void UniformWriter::Vec2(const char* name, float x, float y) {
  if (const int at = Location(name); at >= 0) glUniform2f(at, x, y);
}

void UniformWriter::Vec3(const char* name, float x, float y, float z) {
  if (const int at = Location(name); at >= 0) glUniform3f(at, x, y, z);
}

void UniformWriter::Vec4(const char* name, float x, float y, float z, float w) {
  if (const int at = Location(name); at >= 0) glUniform4f(at, x, y, z, w);
}

void UniformWriter::Vec4Array(const char* name, const float* values, int count) {
  if (const int at = Location(name); at >= 0) glUniform4fv(at, count, values);
}

}  // namespace gh

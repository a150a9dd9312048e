// Vertex and element arrays on a real GL context: buffers mirror the banks, the client
// texture unit is put back, and bone indices reach the bound program's attribute only.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <vector>

#include "assets/shader.h"
#include "assets/vertex_array.h"
#include "foundation/engine_globals.h"
#include "platform/window.h"

namespace gh {
namespace {

// The suite shares one 32 by 32 GL context, made once in SetUpTestSuite; a Graphics result other
// than 1 fails the setup.
class VertexArrayGL : public ::testing::Test {
protected:
  static void SetUpTestSuite() { ASSERT_EQ(Graphics(32, 32), 1); }
  // A shader handle or program bound by one test would otherwise still be current when the next
  // test calls Enable, and change which bone-index path runs.
  void TearDown() override {
    currentshader = nullptr;
    glUseProgram(0);
  }
  // A bound shader handle as SetShader leaves it, whose program declares the bone-index
  // attribute at `location` (-1: declares none). The GL program stays the test's.
  static void BindShaderHandle(int location) {
    // Only the reference and its bone-index attribute are filled in, so the handle creates and
    // deletes no GL program of its own.
    Ref<TShader> s = New<TShader>();
    s->reference = New<TShaderReference>();
    s->reference->refcount = 1;
    if (location >= 0) {
      s->reference->attribute_boneindices = New<TAttribute>();
      s->reference->attribute_boneindices->index = location;
    }
    currentshader = s;
  }

  // The 0xCD fill differs from every byte the tests write (0 to 161 and 1), so a read that copies
  // nothing cannot pass; both helpers bind 0 afterwards so the binding checks that follow see only
  // what the array code left.
  static std::vector<unsigned char> BufferBytes(GLenum target, int buffer, int size) {
    std::vector<unsigned char> out(size_t(size), 0xCD);
    glBindBuffer(target, GLuint(buffer));
    glGetBufferSubData(target, 0, size, out.data());
    glBindBuffer(target, 0);
    return out;
  }
  static GLint BufferParameter(GLenum target, int buffer, GLenum what) {
    GLint v = 0;
    glBindBuffer(target, GLuint(buffer));
    glGetBufferParameteriv(target, what, &v);
    glBindBuffer(target, 0);
    return v;
  }
};

TEST_F(VertexArrayGL, LockMirrorsTheBankAndUnlockDeletesTheBuffer) {
  Ref<TVertexArray> a = CreateVertexArray(kGLVertexArray, kGLFloat, 3, 0, 0);
  a->data->Resize(24);
  // Each byte is i times 7, giving 0, 7, ..., 161, so a shifted or partial copy into the buffer
  // would not match.
  for (int i = 0; i < 24; ++i) a->data->PokeByte(i, i * 7);
  a->Lock();
  ASSERT_NE(a->buffer, 0);
  EXPECT_EQ(a->buffersize, 24);
  EXPECT_TRUE(glIsBuffer(GLuint(a->buffer)));
  EXPECT_EQ(BufferBytes(GL_ARRAY_BUFFER, a->buffer, 24),
            std::vector<unsigned char>(a->data->Buf(), a->data->Buf() + 24));
  // An array created with a last argument of 0 gets GL_STATIC_DRAW, and one created with 1 gets
  // GL_DYNAMIC_DRAW, as checked below.
  EXPECT_EQ(BufferParameter(GL_ARRAY_BUFFER, a->buffer, GL_BUFFER_USAGE), GL_STATIC_DRAW);
  GLint bound = -1;
  // Lock must leave GL_ARRAY_BUFFER unbound once the upload is done.
  glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &bound);
  EXPECT_EQ(bound, 0);
  a->Lock();  // the old buffer goes, a new one mirrors the bank
  const int second = a->buffer;
  EXPECT_TRUE(glIsBuffer(GLuint(second)));
  a->Unlock();
  EXPECT_EQ(a->buffer, 0);
  EXPECT_EQ(a->buffersize, 0);
  // Unlock deletes the second name as well as zeroing the fields, so no buffer outlives the
  // array's lock.
  EXPECT_FALSE(glIsBuffer(GLuint(second)));

  Ref<TVertexArray> d = CreateVertexArray(kGLColorArray, kGLUnsignedByte, 4, 0, 1);
  d->data->Resize(8);
  d->Lock();
  EXPECT_EQ(BufferParameter(GL_ARRAY_BUFFER, d->buffer, GL_BUFFER_USAGE), GL_DYNAMIC_DRAW);

  Ref<TElementArray> e = CreateElementArray(kGLTriangles, kGLUnsignedShort);
  e->data->Resize(6);
  // 513 is 0x0201, so on a little-endian host the byte at offset 2 is 1, which the buffer must
  // hold.
  e->data->PokeShort(2, 513);
  e->Lock();
  EXPECT_EQ(BufferBytes(GL_ELEMENT_ARRAY_BUFFER, e->buffer, 6)[2], 1);
  EXPECT_EQ(BufferParameter(GL_ELEMENT_ARRAY_BUFFER, e->buffer, GL_BUFFER_USAGE), GL_STATIC_DRAW);
  // Enable binds the element buffer, and Disable must bind 0 again.
  e->Enable();
  glGetIntegerv(GL_ELEMENT_ARRAY_BUFFER_BINDING, &bound);
  EXPECT_EQ(bound, e->buffer);
  e->Disable();
  glGetIntegerv(GL_ELEMENT_ARRAY_BUFFER_BINDING, &bound);
  EXPECT_EQ(bound, 0);
  const int name = e->buffer;
  e->Unlock();
  EXPECT_FALSE(glIsBuffer(GLuint(name)));
}

TEST_F(VertexArrayGL, TextureSetsOnHigherUnitsLeaveTheClientUnitAtZero) {
  // The array feeds texture unit 2, so Enable must switch the client unit to 2 and then switch
  // back to unit 0.
  Ref<TVertexArray> a = CreateVertexArray(kGLTextureCoordArray, kGLFloat, 3, 2, 0);
  a->data->Resize(36);
  // The check switches back to unit 0 itself, so it leaves the state it measures unchanged.
  auto enabledOnUnit2 = [] {
    glClientActiveTexture(GL_TEXTURE2);
    const GLboolean on = glIsEnabled(GL_TEXTURE_COORD_ARRAY);
    glClientActiveTexture(GL_TEXTURE0);
    return on == GL_TRUE;
  };
  GLint unit = 0;
  a->Enable();
  glGetIntegerv(GL_CLIENT_ACTIVE_TEXTURE, &unit);
  EXPECT_EQ(unit, GL_TEXTURE0);
  EXPECT_TRUE(enabledOnUnit2());
  EXPECT_FALSE(glIsEnabled(GL_TEXTURE_COORD_ARRAY)) << "unit 0 untouched";
  a->Disable();
  glGetIntegerv(GL_CLIENT_ACTIVE_TEXTURE, &unit);
  EXPECT_EQ(unit, GL_TEXTURE0);
  EXPECT_FALSE(enabledOnUnit2());
}

// GLEW exposes glBindBuffer as a function pointer, so it can be swapped for a counting wrapper and
// later restored.
PFNGLBINDBUFFERPROC realBindBuffer = nullptr;
int bindCalls = 0;
// The call is forwarded after it is counted, so GL state ends up as it would without the hook.
void GLAPIENTRY CountingBindBuffer(GLenum target, GLuint buffer) {
  ++bindCalls;
  realBindBuffer(target, buffer);
}

TEST_F(VertexArrayGL, BoneIndicesGoOnlyToTheBoundProgramsAttribute) {
  Ref<TVertexArray> bones = CreateVertexArray(kBoneIndexTarget, kGLUnsignedByte, 4, 0, 0);
  bones->data->Resize(12);
  bones->Lock();
  // No program, or a program without the attribute: not a single GL call.
  realBindBuffer = glBindBuffer;
  // Only glBindBuffer is counted; any bone-array path that binds its buffer with no attribute to
  // feed would raise bindCalls above 0.
  glBindBuffer = CountingBindBuffer;
  bones->Enable();
  bones->Disable();
  BindShaderHandle(-1);
  bones->Enable();
  bones->Disable();
  // The real pointer goes back before the assertion, so later GL code never runs through the
  // wrapper.
  glBindBuffer = realBindBuffer;
  EXPECT_EQ(bindCalls, 0);

  // boneindices is used in gl_Position so the linker keeps it active, and glGetAttribLocation then
  // gives a location of 0 or more.
  const char* source =
      "#version 120\nattribute vec4 boneindices;\nvoid main() { gl_Position = ftransform() + boneindices; }\n";
  GLuint shader = glCreateShader(GL_VERTEX_SHADER);
  glShaderSource(shader, 1, &source, nullptr);
  glCompileShader(shader);
  GLuint program = glCreateProgram();
  glAttachShader(program, shader);
  glLinkProgram(program);
  GLint linked = 0;
  glGetProgramiv(program, GL_LINK_STATUS, &linked);
  ASSERT_EQ(linked, GL_TRUE);
  glUseProgram(program);
  const GLint location = glGetAttribLocation(program, "boneindices");
  ASSERT_GE(location, 0);
  BindShaderHandle(location);

  bones->coordinates = 2;  // whatever the array says: four unsigned bytes, as integers
  bones->type_ = kGLFloat;
  bones->Enable();
  GLint enabled = 0, size = 0, type = 0, normalized = -1, buffer = 0;
  glGetVertexAttribiv(GLuint(location), GL_VERTEX_ATTRIB_ARRAY_ENABLED, &enabled);
  glGetVertexAttribiv(GLuint(location), GL_VERTEX_ATTRIB_ARRAY_SIZE, &size);
  glGetVertexAttribiv(GLuint(location), GL_VERTEX_ATTRIB_ARRAY_TYPE, &type);
  glGetVertexAttribiv(GLuint(location), GL_VERTEX_ATTRIB_ARRAY_NORMALIZED, &normalized);
  glGetVertexAttribiv(GLuint(location), GL_VERTEX_ATTRIB_ARRAY_BUFFER_BINDING, &buffer);
  // Size 4, GL_UNSIGNED_BYTE and not normalized show that Enable ignores the array's own
  // coordinates and type, and the source buffer is the one Lock made.
  EXPECT_EQ(enabled, 1);
  EXPECT_EQ(size, 4);
  EXPECT_EQ(type, GL_UNSIGNED_BYTE);
  EXPECT_EQ(normalized, 0);
  EXPECT_EQ(buffer, bones->buffer);
  bones->Disable();
  glGetVertexAttribiv(GLuint(location), GL_VERTEX_ATTRIB_ARRAY_ENABLED, &enabled);
  // Disable turns the attribute array off again on the same location.
  EXPECT_EQ(enabled, 0);
  // The test owns the program and shader and deletes them here; TearDown clears the handle that
  // points at them.
  glUseProgram(0);
  glDeleteProgram(program);
  glDeleteShader(shader);
}

}  // namespace
}  // namespace gh

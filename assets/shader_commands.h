#pragma once
// Binding programs and setting their uniforms by name: what drawing code and scripts
// call (LoadShader is in assets/shader.h). A Null shader argument does nothing.
#include <string>

namespace gh {

class TMat3;
class TMat4;
class TShader;
class TVec2;
class TVec3;
class TVec4;

// The bound handle (currentshader), or Null.
TShader* GetShader();
// Binds a handle's program: Null unbinds (no GL call when nothing is bound); a handle
// on the program already bound only becomes current and refreshes the engine
// uniforms; otherwise the program is enabled (compiled on first use), and when it
// failed to compile nothing is left bound.
int SetShader(TShader* shader);

int SetShaderInt(TShader* shader, const std::string& name, int value);
int SetShaderFloat(TShader* shader, const std::string& name, float value);
int SetShaderIntArray(TShader* shader, const std::string& name, const int* values, int count);
int SetShaderFloatArray(TShader* shader, const std::string& name, const float* values, int count);
int SetShaderVec2(TShader* shader, const std::string& name, const float* values, int count);
int SetShaderVec3(TShader* shader, const std::string& name, const float* values, int count);
int SetShaderVec4(TShader* shader, const std::string& name, const float* values, int count);
int SetShaderMat3(TShader* shader, const std::string& name, const float* values, int count);
int SetShaderMat4(TShader* shader, const std::string& name, const float* values, int count);

// The script forms: one vector or matrix object (nil does nothing).
int ScriptSetShaderVec2(TShader* shader, const std::string& name, TVec2* v);
int ScriptSetShaderVec3(TShader* shader, const std::string& name, TVec3* v);
int ScriptSetShaderVec4(TShader* shader, const std::string& name, TVec4* v);
int ScriptSetShaderMat3(TShader* shader, const std::string& name, TMat3* m);
int ScriptSetShaderMat4(TShader* shader, const std::string& name, TMat4* m);

}  // namespace gh

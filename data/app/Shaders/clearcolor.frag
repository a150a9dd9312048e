// Fills the G-buffer's background with the drawing colour: colour 0 takes it, the
// normal faces the camera, no specular and no glow.
void main() {
  gl_FragData[0] = gl_Color;
  gl_FragData[1] = vec4(0.5, 0.5, 0.0, 1.0);
  gl_FragData[2] = vec4(0.0);
  gl_FragData[3] = vec4(0.0);
}

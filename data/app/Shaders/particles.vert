// Particles: every vertex is one corner of its particle's square. The vertex's w is the
// corner code the emitter writes: -1 hides it (the square is moved out of view), else
// the code modulo 4 picks the corner and the code divided by 4 is the particle's number
// (all particles of a one-shot emitter are number 0). The square faces the camera, grows
// from radius1 to radius2 over the particle's life and turns with rotationspeed.
uniform float particlecount;
uniform float particlecycle;   // the first particle's age as a fraction of the lifetime
uniform vec2 particleradius;
uniform vec2 particleoffset[4];
uniform float rotationspeed;
uniform float rotationoffset;  // degrees, one per emitter

varying vec4 colour;
varying vec2 corner;

void main() {
  float code = gl_Vertex.w;
  if (code < -0.5) {
    gl_Position = vec4(0.0, 0.0, 2.0, 1.0);  // beyond the far plane: clipped away
    gl_ClipVertex = gl_Position;
    colour = vec4(0.0);
    corner = vec2(0.0);
    return;
  }
  float number = floor(code * 0.25 + 0.01);
  int k = int(code - number * 4.0 + 0.5);
  // Births are spread evenly over the lifetime, so particle i is i / count of a life
  // older than particle 0.
  float life = fract(particlecycle + number / max(particlecount, 1.0));
  float radius = mix(particleradius.x, particleradius.y, life);
  float turn = radians(rotationoffset + number * 47.0 + rotationspeed * life * 360.0);
  float c = cos(turn), s = sin(turn);
  vec2 offset = particleoffset[k];
  vec4 eye = gl_ModelViewMatrix * vec4(gl_Vertex.xyz, 1.0);
  eye.xy += vec2(c * offset.x - s * offset.y, s * offset.x + c * offset.y) * radius;
  gl_Position = gl_ProjectionMatrix * eye;
  gl_ClipVertex = eye;
  colour = gl_Color;
  corner = offset;
}

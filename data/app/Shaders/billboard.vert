// Vegetation billboards: one quad per instance, all four corners at the instance's
// centre (gl_Vertex, world space). The instance's axes arrive as the normal (x axis),
// texture unit 2 (y axis) and unit 3 (z axis), scale included; texture set 0 holds the
// corner's place in an atlas cell and set 1 its offset from the centre (+-r, model
// units). The quad shows the atlas view nearest to the camera's direction in the
// instance's axes: the four side views stand upright and turn to the camera, the views
// from above and below lie as they were rendered. Instances nearer than
// billboardviewrange.x (drawn as meshes) or farther than billboardviewrange.y are
// hidden.
//
// The atlases (1024 x 512, cells of 256): views 1 to 4 look along the instance's +z,
// -x, -z and +x from (0, 0), (256, 0), (512, 0), (768, 0); view 5 looks down from
// (0, 256), view 6 up from (256, 256). A cell's row 0 holds the model's top.

uniform vec2 billboardviewrange;
uniform vec3 cameraposition;

varying vec3 normal;
varying vec3 tangent;
varying vec3 binormal;
varying vec4 colour;
varying vec2 texcoord0;

const vec2 cellSize = vec2(256.0 / 1024.0, 256.0 / 512.0);

void main() {
  vec3 centre = gl_Vertex.xyz;
  vec3 ax = gl_Normal;
  vec3 ay = gl_MultiTexCoord2.xyz;
  vec3 az = gl_MultiTexCoord3.xyz;
  vec3 toCentre = centre - cameraposition;
  float d = length(toCentre);
  colour = gl_Color;
  if (d <= billboardviewrange.x || d > billboardviewrange.y) {
    // Outside the clip volume: the whole quad is dropped.
    gl_Position = vec4(2.0, 2.0, 2.0, 1.0);
    gl_ClipVertex = vec4(0.0);
    normal = vec3(0.0, 0.0, 1.0);
    tangent = vec3(1.0, 0.0, 0.0);
    binormal = vec3(0.0, -1.0, 0.0);
    texcoord0 = vec2(0.0);
    return;
  }
  vec3 f = toCentre / max(d, 1e-6);
  vec3 local = vec3(dot(f, normalize(ax)), dot(f, normalize(ay)), dot(f, normalize(az)));

  // The view whose direction is nearest to the camera's, its cell, and the world axes
  // that were right and up in its picture.
  vec2 cell;
  vec3 right;
  vec3 up;
  vec3 a = abs(local);
  if (a.y >= a.x && a.y >= a.z) {
    if (local.y < 0.0) {
      cell = vec2(0.0, 1.0);
      up = az;
    } else {
      cell = vec2(1.0, 1.0);
      up = -az;
    }
    right = ax;
  } else {
    if (a.z >= a.x) {
      cell = local.z > 0.0 ? vec2(0.0, 0.0) : vec2(2.0, 0.0);
      right = local.z > 0.0 ? ax : -ax;
    } else {
      cell = local.x < 0.0 ? vec2(1.0, 0.0) : vec2(3.0, 0.0);
      right = local.x < 0.0 ? az : -az;
    }
    up = ay;
    // Upright, turned to the camera about the instance's y axis.
    vec3 side = cross(normalize(ay), f);
    if (dot(side, side) > 1e-8) right = normalize(side) * length(right);
  }
  vec3 position = centre + right * gl_MultiTexCoord1.x + up * gl_MultiTexCoord1.y;
  gl_Position = gl_ModelViewProjectionMatrix * vec4(position, 1.0);
  gl_ClipVertex = gl_ModelViewMatrix * vec4(position, 1.0);

  // The normal atlas holds the normals of each view's picture: x right, y down the
  // picture, z toward its viewer.
  tangent = gl_NormalMatrix * normalize(right);
  binormal = gl_NormalMatrix * -normalize(up);
  normal = gl_NormalMatrix * -f;
  vec2 inset = clamp(gl_MultiTexCoord0.xy, vec2(0.5 / 256.0), vec2(1.0 - 0.5 / 256.0));
  texcoord0 = (cell + inset) * cellSize;
}

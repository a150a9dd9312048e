// Textured meshes: placed as by the default mesh shader.
include "mesh.vert"

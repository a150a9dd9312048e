// The light volumes of point and spot lights: the pyramid or cone surface, placed by
// the model-view the light pass loads for it.
void main() {
  gl_Position = ftransform();
}

// Guides: the vertex colour as it is.
void main() {
  gl_FragColor = gl_Color;
}

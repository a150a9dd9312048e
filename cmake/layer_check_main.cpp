// The entry point of the layer checks (cmake/Engine.cmake): each check links every
// object of one layer with only the layers below it, so the link itself is the check.
// The program is never run.
int main() { return 0; }

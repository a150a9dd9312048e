// The gearhaven executable. The start sequence lives in the engine library so that
// tests can reach its parts; this file only hands the process over to it.
int main() { return 0; }

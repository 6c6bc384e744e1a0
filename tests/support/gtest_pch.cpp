// The program that carries the precompiled GoogleTest and GoogleMock headers
// every test program reuses (cmake/NorvaneHelpers.cmake); never run.
int main() { return 0; }

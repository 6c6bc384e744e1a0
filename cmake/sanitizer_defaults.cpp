// Built into every program of the sanitizer build, so that a program or a
// test run by hand runs with what the suite sets for it (see
// NORVANE_TEST_ENV in NorvaneHelpers.cmake for why the interception of
// __tls_get_addr is off). ASAN_OPTIONS given at run time still win.
extern "C" const char* __asan_default_options() { return "intercept_tls_get_addr=0"; }

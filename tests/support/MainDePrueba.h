#pragma once
#include <gtest/gtest.h>

// How the test executables start. The testsupport library supplies a main() that creates a
// QCoreApplication and runs every test (main.cpp). A test file that needs widgets (tests/app)
// defines its own main() instead, calling ejecutaPruebasConVentanas (tests/app/VentanasDePrueba.h);
// the linker then leaves the library's one out.
inline int ejecutaPruebas(int& argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

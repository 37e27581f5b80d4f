// Fixtures shared by the collision editor's tests: small ZORO files whose values make mistakes
// visible. Folders and files: testing/test_support.h.
#pragma once

#include "testing/test_support.h"
#include "zoro/zoro_file.h"

namespace ambrel_test {

// One triangle (0,0,0) (1,0,0) (0,1,0) with its three edges; every physical value differs.
zoro::ZoroFile SingleTriangle();

// Two spheres, five vertices, a quadrilateral and a triangle, six edges: every section used.
zoro::ZoroFile EverySection();

}  // namespace ambrel_test

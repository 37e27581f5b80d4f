/*
 * Builds the two ZoroFile fixtures in memory; tests encode them with zoro::WriteZoro and cut or
 * alter them as needed.
 */
#include "test_support.h"

namespace ambrel_test {

zoro::ZoroFile SingleTriangle() {
    zoro::ZoroFile file;
    // Order is mass, inertial length X Y Z, restitution, center of mass X Y Z, the order --info
    // prints them in.
    file.physical = {100.0f, {1.0f, 2.0f, 0.5f}, 0.25f, {0.5f, -1.0f, 2.0f}};
    file.box = {{0.5f, 0.5f, 0.0f}, {0.5f, 0.5f, 0.0f}};
    file.vertices = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    file.polygons = {{{0, 0, 1}, {0, 1, 2}}};
    file.edges = {{0, 1, {0, 0, 1}}, {1, 2, {0, 0, 1}}, {2, 0, {0, 0, 1}}};
    return file;
}

zoro::ZoroFile EverySection() {
    zoro::ZoroFile file;
    file.physical = {12.5f, {3.0f, 1.5f, 0.75f}, 0.8f, {-0.25f, 0.125f, 4.0f}};
    file.box = {{1.5f, -2.0f, 0.25f}, {1.5f, 2.0f, 0.75f}};
    for (std::uint8_t k = 0; k < 2; ++k) {
        zoro::SphereRecord sphere;
        // Byte b of sphere k is k*16 + b + 1, so the two records already differ at their first
        // byte.
        for (std::size_t b = 0; b < sphere.size(); ++b) sphere[b] = std::uint8_t(k * 16 + b + 1);
        file.spheres.push_back(sphere);
    }
    file.vertices = {{0, -4, -0.5f}, {3, -4, -0.5f}, {3, 0, -0.5f}, {0, 0, -0.5f}, {1.5f, -2, 1}};
    file.polygons = {{{0, 0, -1}, {0, 3, 2, 1}}, {{0.6f, 0, 0.8f}, {1, 2, 4}}};
    file.edges = {{0, 3, {0, 0, -1}}, {3, 2, {0, 0, -1}}, {2, 1, {0.6f, 0, -0.2f}},
                  {1, 0, {0, 0, -1}}, {2, 4, {0.6f, 0, 0.8f}}, {4, 1, {0.6f, 0, 0.8f}}};
    return file;
}

}  // namespace ambrel_test

/*
 * Implements the point arithmetic and the row-vector affine matrix operations declared in the
 * header. Multiplication composes two transforms, and Inverse inverts the 3 x 3 part through its
 * adjugate and then carries the translation back.
 */
#include "host/sdk/geometry.h"

#include <cmath>

namespace host {

Point3 operator+(const Point3& a, const Point3& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Point3 operator-(const Point3& a, const Point3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Point3 operator*(const Point3& a, float s) { return {a.x * s, a.y * s, a.z * s}; }

Point3 CrossProduct(const Point3& a, const Point3& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

float DotProduct(const Point3& a, const Point3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

float Length(const Point3& a) { return std::sqrt(DotProduct(a, a)); }

// Axis rows of the identity and a zero translation.
Matrix3::Matrix3() : rows_{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 0}} {}

Matrix3::Matrix3(const Point3& row0, const Point3& row1, const Point3& row2, const Point3& row3)
    : rows_{row0, row1, row2, row3} {}

// The coordinates weight the axis rows, and the translation row is added once, as if p were (x, y,
// z, 1).
Point3 operator*(const Point3& p, const Matrix3& m) {
    return m.rows_[0] * p.x + m.rows_[1] * p.y + m.rows_[2] * p.z + m.rows_[3];
}

Matrix3 operator*(const Matrix3& a, const Matrix3& b) {
    Matrix3 product;
    // The axis rows of a are directions, so only b's linear part carries them; adding b's
    // translation here would shift directions.
    for (int i = 0; i < 3; ++i) product.rows_[i] = b.rows_[0] * a.rows_[i].x + b.rows_[1] * a.rows_[i].y + b.rows_[2] * a.rows_[i].z;
    // a's translation is a point, so all of b carries it, translation included.
    product.rows_[3] = a.rows_[3] * b;
    return product;
}

Matrix3 Inverse(const Matrix3& m) {
    // Computed in double, so that products of many near-orthonormal transforms stay exact to
    // float precision.
    double a[3][3];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) a[i][j] = m.Row(i)[j];
    double c[3][3];  // cofactors, transposed
    c[0][0] = a[1][1] * a[2][2] - a[1][2] * a[2][1];
    c[0][1] = a[0][2] * a[2][1] - a[0][1] * a[2][2];
    c[0][2] = a[0][1] * a[1][2] - a[0][2] * a[1][1];
    c[1][0] = a[1][2] * a[2][0] - a[1][0] * a[2][2];
    c[1][1] = a[0][0] * a[2][2] - a[0][2] * a[2][0];
    c[1][2] = a[0][2] * a[1][0] - a[0][0] * a[1][2];
    c[2][0] = a[1][0] * a[2][1] - a[1][1] * a[2][0];
    c[2][1] = a[0][1] * a[2][0] - a[0][0] * a[2][1];
    c[2][2] = a[0][0] * a[1][1] - a[0][1] * a[1][0];
    // Expansion along row 0 with the cofactors. c is the adjugate, so c divided by the determinant
    // is the inverse 3 x 3.
    const double determinant = a[0][0] * c[0][0] + a[0][1] * c[1][0] + a[0][2] * c[2][0];
    if (determinant == 0.0 || !std::isfinite(determinant)) return Matrix3();

    Point3 rows[4];
    for (int i = 0; i < 3; ++i)
        rows[i] = Point3(float(c[i][0] / determinant), float(c[i][1] / determinant),
                         float(c[i][2] / determinant));
    const Point3& t = m.Translation();
    double inverse_t[3];
    for (int j = 0; j < 3; ++j)
        inverse_t[j] = -(t.x * c[0][j] + t.y * c[1][j] + t.z * c[2][j]) / determinant;
    rows[3] = Point3(float(inverse_t[0]), float(inverse_t[1]), float(inverse_t[2]));
    return Matrix3(rows[0], rows[1], rows[2], rows[3]);
}

}  // namespace host

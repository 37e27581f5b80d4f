// The host's geometry types: points and affine transforms.
//
// A Matrix3 is an affine transform of four rows of three numbers: rows 0 to 2 are the images
// of the x, y and z axes, row 3 the translation. Points are row vectors, so a point p goes to
// p * M, and a node's world transform is its local transform times its parent's world
// transform (local * parent = world).
#pragma once

namespace host {

struct Point3 {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;

    constexpr Point3() = default;
    constexpr Point3(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}

    constexpr float operator[](int i) const { return i == 0 ? x : (i == 1 ? y : z); }
    friend constexpr bool operator==(const Point3&, const Point3&) = default;
};

Point3 operator+(const Point3& a, const Point3& b);
Point3 operator-(const Point3& a, const Point3& b);
Point3 operator*(const Point3& a, float s);
// The cross product a x b.
Point3 CrossProduct(const Point3& a, const Point3& b);
float DotProduct(const Point3& a, const Point3& b);
float Length(const Point3& a);

class Matrix3 {
public:
    // The identity.
    Matrix3();
    Matrix3(const Point3& row0, const Point3& row1, const Point3& row2, const Point3& row3);

    const Point3& Row(int i) const { return rows_[i]; }  // i in 0..3
    void SetRow(int i, const Point3& row) { rows_[i] = row; }
    const Point3& Translation() const { return rows_[3]; }

    // The first transform, then the second: (a * b) maps p to (p * a) * b.
    friend Matrix3 operator*(const Matrix3& a, const Matrix3& b);
    // The point p carried by m.
    friend Point3 operator*(const Point3& p, const Matrix3& m);
    friend bool operator==(const Matrix3&, const Matrix3&) = default;

private:
    Point3 rows_[4];
};

// The inverse transform. A matrix whose 3 x 3 part is singular (determinant 0) has no inverse:
// the result is then the identity, so a degenerate parent never fills a node's transform with
// infinities.
Matrix3 Inverse(const Matrix3& m);

}  // namespace host

// Vectors, quaternions, matrices, colours and scalar helpers in the engine's conventions:
// y up, z forward, x right, left-handed; Euler angles in degrees applied z, then x, then y;
// positive pitch (Euler x) looks down; Euler angles read back lie in [0, 360).
#pragma once

#include <cmath>
#include <cstdint>

namespace skymap {

// Scalar helpers. The trigonometric wrappers work in radians while the angle and rotation methods
// work in degrees, so callers convert with Deg2Rad or Rad2Deg: 90 * Deg2Rad is about 1.5708.
struct Mathf {
    static constexpr float PI = 3.14159265358979323846f;
    static constexpr float Deg2Rad = PI / 180.f;
    static constexpr float Rad2Deg = 180.f / PI;
    static constexpr float Epsilon = 1.401298464e-45f;  // smallest positive (denormal) float
    static constexpr float Infinity = INFINITY;

    // The low bound is tested first, so lo wins if the bounds are swapped and v lies below it. A
    // NaN fails both comparisons and comes back unchanged.
    static float Clamp(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }
    static int Clamp(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }
    static float Clamp01(float v) { return Clamp(v, 0.f, 1.f); }
    // t is clamped, so the result stays between the endpoints: Lerp(10, 20, 1.5) gives 20, whereas
    // LerpUnclamped gives 25.
    static float Lerp(float a, float b, float t) { return a + (b - a) * Clamp01(t); }
    static float LerpUnclamped(float a, float b, float t) { return a + (b - a) * t; }
    // Equal endpoints return 0 instead of dividing by zero. A descending range works too, because
    // both differences change sign: InverseLerp(10, 0, 7.5) is -2.5 / -10 = 0.25.
    static float InverseLerp(float a, float b, float v) { return a != b ? Clamp01((v - a) / (b - a)) : 0.f; }
    // floor rather than truncation carries negative input into range: Repeat(-30, 360) takes
    // floor(-0.083) = -1 and returns -30 + 360 = 330. The clamp absorbs rounding error, so a tiny
    // negative t can return length itself. length must not be zero.
    static float Repeat(float t, float length) { return Clamp(t - std::floor(t / length) * length, 0.f, length); }
    // Shortest signed difference from `current` to `target`, in (-180, 180].
    static float DeltaAngle(float current, float target);
    static float LerpAngle(float a, float b, float t);
    static float SmoothStep(float from, float to, float t);
    static float MoveTowards(float current, float target, float maxDelta);
    static float MoveTowardsAngle(float current, float target, float maxDelta);
    // |a − b| < max(1e-6 × max(|a|, |b|), 8 × Epsilon).
    static bool Approximately(float a, float b);
    // Nearest integer, halves to the even neighbour (2.5 → 2, 3.5 → 4).
    static float Round(float v);
    // The cast truncates toward zero, so these three conversions differ only in the step before
    // it: -1.5 floors to -2 and ceils to -1. The value must fit in an int, since converting one
    // outside that range is undefined behaviour.
    static int RoundToInt(float v) { return static_cast<int>(Round(v)); }
    static int FloorToInt(float v) { return static_cast<int>(std::floor(v)); }
    static int CeilToInt(float v) { return static_cast<int>(std::ceil(v)); }
    // Zero counts as positive, so the result is 1 or -1 and can be used as a factor without wiping
    // out the other operand. NaN gives -1.
    static float Sign(float v) { return v >= 0.f ? 1.f : -1.f; }
    static float Abs(float v) { return std::fabs(v); }
    static float Min(float a, float b) { return a < b ? a : b; }
    static float Max(float a, float b) { return a > b ? a : b; }
    static float Sqrt(float v) { return std::sqrt(v); }
    static float Sin(float r) { return std::sin(r); }
    static float Cos(float r) { return std::cos(r); }
    static float Tan(float r) { return std::tan(r); }
    static float Asin(float v) { return std::asin(v); }
    static float Acos(float v) { return std::acos(v); }
    static float Atan(float v) { return std::atan(v); }
    static float Atan2(float y, float x) { return std::atan2(y, x); }
    static float Pow(float b, float e) { return std::pow(b, e); }
};

struct Vector2 {
    float x = 0, y = 0;
    constexpr Vector2() = default;
    constexpr Vector2(float x_, float y_) : x(x_), y(y_) {}

    float magnitude() const { return std::sqrt(x * x + y * y); }
    // Skips the square root, which is enough for comparing lengths: test it against the squared
    // limit, so a radius of 5 becomes 25.
    constexpr float sqrMagnitude() const { return x * x + y * y; }
    Vector2 normalized() const;
    void Normalize() { *this = normalized(); }
    float& operator[](int i) { return i == 0 ? x : y; }
    float operator[](int i) const { return i == 0 ? x : y; }

    static constexpr float Dot(Vector2 a, Vector2 b) { return a.x * b.x + a.y * b.y; }
    static float Distance(Vector2 a, Vector2 b) { return Vector2(a.x - b.x, a.y - b.y).magnitude(); }
    static float Angle(Vector2 from, Vector2 to);  // unsigned, degrees
    static Vector2 Lerp(Vector2 a, Vector2 b, float t) { return LerpUnclamped(a, b, Mathf::Clamp01(t)); }
    static constexpr Vector2 LerpUnclamped(Vector2 a, Vector2 b, float t) {
        return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t};
    }
    static Vector2 MoveTowards(Vector2 current, Vector2 target, float maxDelta);
    static constexpr Vector2 Scale(Vector2 a, Vector2 b) { return {a.x * b.x, a.y * b.y}; }

    // These have to be defined outside the struct, as the type is still incomplete at this point
    // and cannot have constexpr members of itself.
    static const Vector2 zero, one, up, down, right, left;
};

constexpr Vector2 operator+(Vector2 a, Vector2 b) { return {a.x + b.x, a.y + b.y}; }
constexpr Vector2 operator-(Vector2 a, Vector2 b) { return {a.x - b.x, a.y - b.y}; }
constexpr Vector2 operator-(Vector2 a) { return {-a.x, -a.y}; }
constexpr Vector2 operator*(Vector2 a, float s) { return {a.x * s, a.y * s}; }
constexpr Vector2 operator*(float s, Vector2 a) { return {a.x * s, a.y * s}; }
constexpr Vector2 operator/(Vector2 a, float s) { return {a.x / s, a.y / s}; }
inline Vector2& operator+=(Vector2& a, Vector2 b) { return a = a + b; }
inline Vector2& operator-=(Vector2& a, Vector2 b) { return a = a - b; }
inline Vector2& operator*=(Vector2& a, float s) { return a = a * s; }
// Equality as the engine defines it: squared distance below 1e-10.
bool operator==(Vector2 a, Vector2 b);

struct Vector3 {
    float x = 0, y = 0, z = 0;
    constexpr Vector3() = default;
    constexpr Vector3(float x_, float y_, float z_ = 0.f) : x(x_), y(y_), z(z_) {}
    // A Vector2 converts silently with z = 0, so it can be passed where a Vector3 is expected. The
    // way back is explicit, since it throws z away.
    constexpr Vector3(Vector2 v) : x(v.x), y(v.y), z(0.f) {}
    constexpr explicit operator Vector2() const { return {x, y}; }

    float magnitude() const { return std::sqrt(x * x + y * y + z * z); }
    constexpr float sqrMagnitude() const { return x * x + y * y + z * z; }
    Vector3 normalized() const;
    void Normalize() { *this = normalized(); }
    float& operator[](int i) { return i == 0 ? x : (i == 1 ? y : z); }
    float operator[](int i) const { return i == 0 ? x : (i == 1 ? y : z); }

    static constexpr float Dot(Vector3 a, Vector3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
    // Operand order matters: swapping a and b negates the result. With x right, y up and z
    // forward, (1, 0, 0) crossed with (0, 1, 0) keeps only z = 1 * 1 - 0 * 0, giving forward (0,
    // 0, 1).
    static constexpr Vector3 Cross(Vector3 a, Vector3 b) {
        return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
    }
    static float Distance(Vector3 a, Vector3 b);
    static float Angle(Vector3 from, Vector3 to);  // unsigned, degrees
    static float SignedAngle(Vector3 from, Vector3 to, Vector3 axis);
    static Vector3 Lerp(Vector3 a, Vector3 b, float t) { return LerpUnclamped(a, b, Mathf::Clamp01(t)); }
    static constexpr Vector3 LerpUnclamped(Vector3 a, Vector3 b, float t) {
        return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t};
    }
    static Vector3 Slerp(Vector3 a, Vector3 b, float t);
    static Vector3 MoveTowards(Vector3 current, Vector3 target, float maxDelta);
    static Vector3 Project(Vector3 v, Vector3 onNormal);
    static Vector3 ProjectOnPlane(Vector3 v, Vector3 planeNormal);
    static constexpr Vector3 Scale(Vector3 a, Vector3 b) { return {a.x * b.x, a.y * b.y, a.z * b.z}; }

    static const Vector3 zero, one, up, down, forward, back, right, left;
};

constexpr Vector3 operator+(Vector3 a, Vector3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
constexpr Vector3 operator-(Vector3 a, Vector3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
constexpr Vector3 operator-(Vector3 a) { return {-a.x, -a.y, -a.z}; }
constexpr Vector3 operator*(Vector3 a, float s) { return {a.x * s, a.y * s, a.z * s}; }
constexpr Vector3 operator*(float s, Vector3 a) { return {a.x * s, a.y * s, a.z * s}; }
constexpr Vector3 operator/(Vector3 a, float s) { return {a.x / s, a.y / s, a.z / s}; }
inline Vector3& operator+=(Vector3& a, Vector3 b) { return a = a + b; }
inline Vector3& operator-=(Vector3& a, Vector3 b) { return a = a - b; }
inline Vector3& operator*=(Vector3& a, float s) { return a = a * s; }
inline Vector3& operator/=(Vector3& a, float s) { return a = a / s; }
// Equality as the engine defines it: squared distance below 1e-10.
bool operator==(Vector3 a, Vector3 b);

struct Vector4 {
    float x = 0, y = 0, z = 0, w = 0;
    constexpr Vector4() = default;
    constexpr Vector4(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}
    // w stays 0 unless given, which makes the vector a direction: a matrix multiplying it adds no
    // translation. Pass 1 for a point.
    constexpr Vector4(Vector3 v, float w_ = 0.f) : x(v.x), y(v.y), z(v.z), w(w_) {}
    // Drops w without dividing by it, so a projected point has to be divided by w first.
    constexpr explicit operator Vector3() const { return {x, y, z}; }
    float magnitude() const { return std::sqrt(x * x + y * y + z * z + w * w); }
    constexpr float sqrMagnitude() const { return x * x + y * y + z * z + w * w; }
    Vector4 normalized() const;
    float& operator[](int i) { return i == 0 ? x : (i == 1 ? y : (i == 2 ? z : w)); }
    float operator[](int i) const { return i == 0 ? x : (i == 1 ? y : (i == 2 ? z : w)); }
    static constexpr float Dot(Vector4 a, Vector4 b) { return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w; }
    static float Distance(Vector4 a, Vector4 b);
    static constexpr Vector4 LerpUnclamped(Vector4 a, Vector4 b, float t) {
        return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t, a.w + (b.w - a.w) * t};
    }
    static Vector4 Lerp(Vector4 a, Vector4 b, float t) { return LerpUnclamped(a, b, Mathf::Clamp01(t)); }
    static const Vector4 zero, one;
};

constexpr Vector4 operator+(Vector4 a, Vector4 b) { return {a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w}; }
constexpr Vector4 operator-(Vector4 a, Vector4 b) { return {a.x - b.x, a.y - b.y, a.z - b.z, a.w - b.w}; }
constexpr Vector4 operator-(Vector4 a) { return {-a.x, -a.y, -a.z, -a.w}; }
constexpr Vector4 operator*(Vector4 a, float s) { return {a.x * s, a.y * s, a.z * s, a.w * s}; }
constexpr Vector4 operator*(float s, Vector4 a) { return a * s; }
constexpr Vector4 operator/(Vector4 a, float s) { return {a.x / s, a.y / s, a.z / s, a.w / s}; }
bool operator==(Vector4 a, Vector4 b);

// A rotation held as a unit quaternion. The default is the identity (w = 1), not all zeros as with
// the vectors. q and -q stand for the same rotation, which is why the equality test looks at the
// size of the dot product and not its sign.
struct Quaternion {
    float x = 0, y = 0, z = 0, w = 1;
    constexpr Quaternion() = default;
    constexpr Quaternion(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}

    // Degrees, applied z, then x, then y (rotation = Ry * Rx * Rz).
    static Quaternion Euler(float x, float y, float z);
    static Quaternion Euler(Vector3 e) { return Euler(e.x, e.y, e.z); }
    // The Euler angles (degrees) that Euler() maps back to this rotation, each in [0, 360).
    Vector3 eulerAngles() const;
    static Quaternion AngleAxis(float degrees, Vector3 axis);
    void ToAngleAxis(float& degrees, Vector3& axis) const;
    // Rotation whose z axis looks along `forward` and whose y axis is as close to `up` as possible.
    static Quaternion LookRotation(Vector3 forward, Vector3 up = Vector3(0, 1, 0));
    static Quaternion FromToRotation(Vector3 from, Vector3 to);
    // Negating x, y and z gives the true inverse only at unit length. A quaternion of length 2
    // times this result has w = 4 instead of 1, so normalise first if products may have drifted.
    static Quaternion Inverse(Quaternion q) { return {-q.x, -q.y, -q.z, q.w}; }
    static constexpr float Dot(Quaternion a, Quaternion b) { return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w; }
    // Angle in degrees between two rotations (0 when they are the same rotation).
    static float Angle(Quaternion a, Quaternion b);
    static Quaternion Slerp(Quaternion a, Quaternion b, float t);
    static Quaternion SlerpUnclamped(Quaternion a, Quaternion b, float t);
    static Quaternion Lerp(Quaternion a, Quaternion b, float t);  // normalised, shortest way
    static Quaternion LerpUnclamped(Quaternion a, Quaternion b, float t);
    static Quaternion RotateTowards(Quaternion from, Quaternion to, float maxDegreesDelta);
    static Quaternion Normalize(Quaternion q) { return q.normalized(); }
    Quaternion normalized() const;

    static const Quaternion identity;
};

// Not commutative: the right-hand rotation acts first, as in Euler's Ry * Rx * Rz, where z is
// applied before x and y. A child's world rotation is therefore parent * local.
Quaternion operator*(Quaternion a, Quaternion b);
Vector3 operator*(Quaternion q, Vector3 v);
// Same rotation (|dot| close to 1), as the engine compares quaternions.
bool operator==(Quaternion a, Quaternion b);

// 4x4 matrix, column-major: m[col * 4 + row]. Multiplies column vectors (M * v).
struct Matrix4x4 {
    // A default-constructed matrix is all zeros, not the identity, so multiplying by it wipes out
    // the other operand. Start from identity when accumulating.
    float m[16] = {0};

    // Arguments are row then column although storage runs down the columns: (1, 3), the y
    // translation, is m[3 * 4 + 1] = m[13]. Neither index is checked.
    float& operator()(int row, int col) { return m[col * 4 + row]; }
    float operator()(int row, int col) const { return m[col * 4 + row]; }
    Vector4 GetColumn(int c) const { return {m[c * 4], m[c * 4 + 1], m[c * 4 + 2], m[c * 4 + 3]}; }
    void SetColumn(int c, Vector4 v) { m[c * 4] = v.x; m[c * 4 + 1] = v.y; m[c * 4 + 2] = v.z; m[c * 4 + 3] = v.w; }
    // A row is spread through the array in steps of four: row 1 reads m[1], m[5], m[9] and m[13].
    Vector4 GetRow(int r) const { return {m[r], m[4 + r], m[8 + r], m[12 + r]}; }

    // Worked out anew on each call, so keep the result when transforming many points. A matrix
    // with a zero scale is singular and hits the zero-matrix case.
    Matrix4x4 inverse() const { return Inverse(*this); }
    Matrix4x4 transpose() const;
    Vector3 MultiplyPoint(Vector3 p) const;      // with the projective divide
    Vector3 MultiplyPoint3x4(Vector3 p) const;   // affine only
    Vector3 MultiplyVector(Vector3 v) const;     // rotation/scale only

    static Matrix4x4 Inverse(const Matrix4x4& a);  // zero matrix when singular
    static Matrix4x4 TRS(Vector3 t, Quaternion r, Vector3 s);
    static Matrix4x4 Translate(Vector3 t);
    static Matrix4x4 Rotate(Quaternion r);
    static Matrix4x4 Scale(Vector3 s);
    // GL clip conventions: a right-handed view space looking down −z, depth mapped to [−1, 1].
    // A camera's view matrix flips z so its left-handed +z forward becomes −z here.
    static Matrix4x4 Perspective(float fovYDegrees, float aspect, float zNear, float zFar);
    static Matrix4x4 Ortho(float left, float right, float bottom, float top, float zNear, float zFar);
    static Matrix4x4 LookAt(Vector3 from, Vector3 to, Vector3 up);

    static const Matrix4x4 identity, zero;
};

Matrix4x4 operator*(const Matrix4x4& a, const Matrix4x4& b);
Vector4 operator*(const Matrix4x4& a, Vector4 v);

struct Color {
    // Alpha starts at 1, so a default colour is opaque black and not transparent.
    float r = 0, g = 0, b = 0, a = 1;
    constexpr Color() = default;
    constexpr Color(float r_, float g_, float b_, float a_ = 1.f) : r(r_), g(g_), b(b_), a(a_) {}
    static Color Lerp(Color x, Color y, float t);
    static constexpr Color LerpUnclamped(Color x, Color y, float t) {
        return {x.r + (y.r - x.r) * t, x.g + (y.g - x.g) * t, x.b + (y.b - x.b) * t, x.a + (y.a - x.a) * t};
    }
    static const Color white, black, red, green, blue, yellow, cyan, magenta, gray, grey, clear;
};
// Alpha is scaled as well: opaque white times 0.5 becomes (0.5, 0.5, 0.5, 0.5). Nothing is
// clamped, so sums and products can leave [0, 1] until Color32::FromColor clamps them.
constexpr Color operator*(Color c, float s) { return {c.r * s, c.g * s, c.b * s, c.a * s}; }
constexpr Color operator*(Color x, Color y) { return {x.r * y.r, x.g * y.g, x.b * y.b, x.a * y.a}; }
constexpr Color operator+(Color x, Color y) { return {x.r + y.r, x.g + y.g, x.b + y.b, x.a + y.a}; }
constexpr Color operator-(Color x, Color y) { return {x.r - y.r, x.g - y.g, x.b - y.b, x.a - y.a}; }
bool operator==(Color x, Color y);

struct Color32 {
    std::uint8_t r = 0, g = 0, b = 0, a = 255;
    constexpr Color32() = default;
    constexpr Color32(std::uint8_t r_, std::uint8_t g_, std::uint8_t b_, std::uint8_t a_ = 255)
        : r(r_), g(g_), b(b_), a(a_) {}
    // Each channel clamped to [0, 1], scaled by 255 and rounded.
    static Color32 FromColor(Color c);
    // Dividing by 255 and not 256 makes 255 map to exactly 1, and 51 becomes 0.2. The float
    // literal also prevents integer division, which would give 0 for every value below 255.
    Color ToColor() const { return {r / 255.f, g / 255.f, b / 255.f, a / 255.f}; }
    bool operator==(const Color32&) const = default;
};

// An axis-aligned rectangle: x, y is the minimum corner.
struct Rect {
    // Only the corner and the size are stored. xMax and yMax are derived, so changing x moves the
    // rectangle instead of resizing it. Sizes are not checked, and a negative width puts xMax
    // below xMin.
    float x = 0, y = 0, width = 0, height = 0;
    constexpr Rect() = default;
    constexpr Rect(float x_, float y_, float w_, float h_) : x(x_), y(y_), width(w_), height(h_) {}
    constexpr float xMin() const { return x; }
    constexpr float yMin() const { return y; }
    constexpr float xMax() const { return x + width; }
    constexpr float yMax() const { return y + height; }
    constexpr Vector2 min() const { return {x, y}; }
    constexpr Vector2 max() const { return {x + width, y + height}; }
    constexpr Vector2 size() const { return {width, height}; }
    constexpr Vector2 center() const { return {x + width * 0.5f, y + height * 0.5f}; }
    // Half-open on both axes: the minimum edges belong to the rectangle and the maximum edges
    // don't, so neighbours never both claim a shared edge. Rect(0, 0, 10, 10) contains (0, 0) but
    // not (10, 5), and a zero or negative width contains nothing.
    constexpr bool Contains(Vector2 p) const { return p.x >= x && p.x < x + width && p.y >= y && p.y < y + height; }
    // Compares the four floats exactly, without the tolerance the vector operators have, so
    // rectangles computed by different routes may come out unequal.
    bool operator==(const Rect&) const = default;
};

}  // namespace skymap

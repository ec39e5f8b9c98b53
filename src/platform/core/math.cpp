/*
 * Implements the scalar, vector, quaternion, matrix and colour maths. A Matrix4x4 is a flat array
 * in column-major order, so an element sits at column * 4 + row and the translation at 12 to 14.
 * Euler extraction, LookRotation and TRS go through a small 3x3 matrix of doubles that is shared
 * by the quaternion and matrix code. Several functions answer degenerate input, such as a zero
 * vector, with a fixed fallback instead of dividing by zero, and their callers here build on that.
 * Equality of vectors, quaternions and colours is approximate.
 */
#include "platform/core/math.h"

#include <algorithm>

namespace skymap {

// ---- Mathf ----

float Mathf::DeltaAngle(float current, float target) {
    // The wrapped difference lies in 0 to 360, and anything above 180 is shorter the other way:
    // 350 to 10 gives 20, while 10 to 350 gives 340 and then -20.
    float delta = Repeat(target - current, 360.f);
    if (delta > 180.f) delta -= 360.f;
    return delta;
}

// The result is not wrapped: halfway from 350 to 10 is 360, not 0.
float Mathf::LerpAngle(float a, float b, float t) { return a + DeltaAngle(a, b) * Clamp01(t); }

float Mathf::SmoothStep(float from, float to, float t) {
    t = Clamp01(t);
    // The cubic 3t² - 2t³ has zero slope at both ends, so motion starts and stops gently; t = 0.25
    // becomes 0.15625.
    t = -2.f * t * t * t + 3.f * t * t;
    return to * t + from * (1.f - t);
}

float Mathf::MoveTowards(float current, float target, float maxDelta) {
    // Landing on the target when it is within reach prevents overshoot. A negative maxDelta moves
    // away from the target.
    if (std::fabs(target - current) <= maxDelta) return target;
    return current + Sign(target - current) * maxDelta;
}

float Mathf::MoveTowardsAngle(float current, float target, float maxDelta) {
    float delta = DeltaAngle(current, target);
    // Within reach the target comes back exactly as passed, so 359 moving to 10 by 20 returns 10,
    // whereas 350 moving to 10 by 5 returns 355.
    if (-maxDelta < delta && delta < maxDelta) return target;
    return MoveTowards(current, current + delta, maxDelta);
}

bool Mathf::Approximately(float a, float b) {
    // The tolerance grows with the larger operand, about 0.001 at 1000. The Epsilon term is a
    // floor near zero; without it the strict comparison would call 0 and 0 different.
    return std::fabs(b - a) < std::max(1e-6f * std::max(std::fabs(a), std::fabs(b)), Epsilon * 8.f);
}

float Mathf::Round(float v) {
    // Infinity minus its own floor is NaN, which would fail both comparisons below, so non-finite
    // values leave early.
    if (!std::isfinite(v)) return v;
    float lower = std::floor(v);
    float diff = v - lower;
    if (diff > 0.5f) return lower + 1.f;
    if (diff < 0.5f) return lower;
    // 2.5 gives 2 and 3.5 gives 4. For -2.5 the floor is -3, which is odd, so the result is -2.
    return std::fmod(lower, 2.f) == 0.f ? lower : lower + 1.f;  // a half: the even neighbour
}

// ---- vectors ----

const Vector2 Vector2::zero{0, 0}, Vector2::one{1, 1}, Vector2::up{0, 1}, Vector2::down{0, -1},
    Vector2::right{1, 0}, Vector2::left{-1, 0};
const Vector3 Vector3::zero{0, 0, 0}, Vector3::one{1, 1, 1}, Vector3::up{0, 1, 0}, Vector3::down{0, -1, 0},
    Vector3::forward{0, 0, 1}, Vector3::back{0, 0, -1}, Vector3::right{1, 0, 0}, Vector3::left{-1, 0, 0};
const Vector4 Vector4::zero{0, 0, 0, 0}, Vector4::one{1, 1, 1, 1};

Vector2 Vector2::normalized() const {
    float m = magnitude();
    return m > 1e-5f ? *this / m : Vector2();
}

float Vector2::Angle(Vector2 from, Vector2 to) {
    float denom = std::sqrt(from.sqrMagnitude() * to.sqrMagnitude());
    if (denom < 1e-15f) return 0.f;
    // Rounding can push the cosine slightly past 1, where acos would return NaN; the clamp
    // prevents that.
    return std::acos(Mathf::Clamp(Dot(from, to) / denom, -1.f, 1.f)) * Mathf::Rad2Deg;
}

Vector2 Vector2::MoveTowards(Vector2 current, Vector2 target, float maxDelta) {
    Vector2 d = target - current;
    float dist = d.magnitude();
    // The zero test matters when maxDelta is negative, since the first test then fails and the
    // division below would be by zero.
    if (dist <= maxDelta || dist == 0.f) return target;
    return current + d / dist * maxDelta;
}

// The limit is on the squared length, so points less than 1e-5 apart count as equal.
bool operator==(Vector2 a, Vector2 b) { return (a - b).sqrMagnitude() < 1e-10f; }

Vector3 Vector3::normalized() const {
    float m = magnitude();
    // A vector too short to have a reliable direction becomes exactly zero. AngleAxis,
    // LookRotation and FromToRotation test for that zero to detect unusable input.
    return m > 1e-5f ? *this / m : Vector3();
}

float Vector3::Distance(Vector3 a, Vector3 b) { return (a - b).magnitude(); }

float Vector3::Angle(Vector3 from, Vector3 to) {
    float denom = std::sqrt(from.sqrMagnitude() * to.sqrMagnitude());
    if (denom < 1e-15f) return 0.f;
    return std::acos(Mathf::Clamp(Dot(from, to) / denom, -1.f, 1.f)) * Mathf::Rad2Deg;
}

float Vector3::SignedAngle(Vector3 from, Vector3 to, Vector3 axis) {
    float angle = Angle(from, to);
    // The axis decides the sign: from x to y about +z is +90, about -z it is -90. When the cross
    // product has no component along the axis, the angle stays positive.
    return Dot(axis, Cross(from, to)) < 0.f ? -angle : angle;
}

Vector3 Vector3::Slerp(Vector3 a, Vector3 b, float t) {
    t = Mathf::Clamp01(t);
    float ma = a.magnitude(), mb = b.magnitude();
    // A vector of almost no length has no direction to rotate, so the blend is a straight line.
    if (ma < 1e-6f || mb < 1e-6f) return LerpUnclamped(a, b, t);
    Vector3 na = a / ma, nb = b / mb;
    float angle = Angle(na, nb);
    Vector3 axis = Cross(na, nb);
    // A vanishing cross product means the directions are parallel or opposite. Parallel ones need
    // no rotation; opposite ones leave the axis open, so one perpendicular to na is chosen,
    // crossing with y when na is nearly along x.
    if (axis.sqrMagnitude() < 1e-12f) {
        if (Dot(na, nb) > 0.f) return LerpUnclamped(a, b, t);
        axis = std::fabs(na.x) < 0.9f ? Cross(na, Vector3(1, 0, 0)) : Cross(na, Vector3(0, 1, 0));
    }
    Vector3 dir = Quaternion::AngleAxis(angle * t, axis) * na;
    // Direction and length are blended separately: between lengths 1 and 3, the halfway result has
    // length 2.
    return dir * (ma + (mb - ma) * t);
}

Vector3 Vector3::MoveTowards(Vector3 current, Vector3 target, float maxDelta) {
    Vector3 d = target - current;
    float dist = d.magnitude();
    if (dist <= maxDelta || dist == 0.f) return target;
    return current + d / dist * maxDelta;
}

Vector3 Vector3::Project(Vector3 v, Vector3 n) {
    float sq = n.sqrMagnitude();
    // n need not be a unit vector because of the division by its squared length. A near-zero n
    // projects to zero, so ProjectOnPlane then returns v unchanged.
    if (sq < Mathf::Epsilon) return Vector3();
    return n * (Dot(v, n) / sq);
}

Vector3 Vector3::ProjectOnPlane(Vector3 v, Vector3 n) { return v - Project(v, n); }

bool operator==(Vector3 a, Vector3 b) { return (a - b).sqrMagnitude() < 1e-10f; }

Vector4 Vector4::normalized() const {
    float m = magnitude();
    return m > 1e-5f ? *this / m : Vector4();
}

float Vector4::Distance(Vector4 a, Vector4 b) { return (a - b).magnitude(); }

bool operator==(Vector4 a, Vector4 b) { return (a - b).sqrMagnitude() < 1e-10f; }

// ---- quaternions ----

const Quaternion Quaternion::identity{0, 0, 0, 1};

namespace {

// Indexed [row][column], unlike the flat column-major Matrix4x4. Doubles keep rounding small in
// the conversions.
struct Mat3 {
    double m[3][3];
};

// Expects a unit quaternion, as the formula leaves out the division by the squared length.
// eulerAngles normalizes first; TRS passes its argument straight through.
Mat3 ToMatrix(Quaternion q) {
    double x = q.x, y = q.y, z = q.z, w = q.w;
    Mat3 r;
    r.m[0][0] = 1 - 2 * (y * y + z * z);
    r.m[0][1] = 2 * (x * y - w * z);
    r.m[0][2] = 2 * (x * z + w * y);
    r.m[1][0] = 2 * (x * y + w * z);
    r.m[1][1] = 1 - 2 * (x * x + z * z);
    r.m[1][2] = 2 * (y * z - w * x);
    r.m[2][0] = 2 * (x * z - w * y);
    r.m[2][1] = 2 * (y * z + w * x);
    r.m[2][2] = 1 - 2 * (x * x + y * y);
    return r;
}

// Columns are the rotated x, y, z axes (orthonormal).
Quaternion FromMatrix(const Mat3& r) {
    // Each branch solves first for a component that is well away from zero, with s four times that
    // component, and divides by s to get the others. A half turn about x has trace -1 and w = 0,
    // so it takes the second branch, where s = 4 and x = 1.
    double tr = r.m[0][0] + r.m[1][1] + r.m[2][2];
    double x, y, z, w;
    if (tr > 0) {
        double s = std::sqrt(tr + 1.0) * 2;
        w = 0.25 * s;
        x = (r.m[2][1] - r.m[1][2]) / s;
        y = (r.m[0][2] - r.m[2][0]) / s;
        z = (r.m[1][0] - r.m[0][1]) / s;
    } else if (r.m[0][0] > r.m[1][1] && r.m[0][0] > r.m[2][2]) {
        double s = std::sqrt(1.0 + r.m[0][0] - r.m[1][1] - r.m[2][2]) * 2;
        w = (r.m[2][1] - r.m[1][2]) / s;
        x = 0.25 * s;
        y = (r.m[0][1] + r.m[1][0]) / s;
        z = (r.m[0][2] + r.m[2][0]) / s;
    } else if (r.m[1][1] > r.m[2][2]) {
        double s = std::sqrt(1.0 + r.m[1][1] - r.m[0][0] - r.m[2][2]) * 2;
        w = (r.m[0][2] - r.m[2][0]) / s;
        x = (r.m[0][1] + r.m[1][0]) / s;
        y = 0.25 * s;
        z = (r.m[1][2] + r.m[2][1]) / s;
    } else {
        double s = std::sqrt(1.0 + r.m[2][2] - r.m[0][0] - r.m[1][1]) * 2;
        w = (r.m[1][0] - r.m[0][1]) / s;
        x = (r.m[0][2] + r.m[2][0]) / s;
        y = (r.m[1][2] + r.m[2][1]) / s;
        z = 0.25 * s;
    }
    // Renormalizing absorbs small errors in axes that are not quite orthonormal.
    double n = std::sqrt(x * x + y * y + z * z + w * w);
    return {float(x / n), float(y / n), float(z / n), float(w / n)};
}

float Wrap360(double deg) {
    double r = std::fmod(deg, 360.0);
    if (r < 0) r += 360.0;
    float f = static_cast<float>(r);
    // A tiny negative angle such as -1e-9 becomes 359.999999999, which rounds to 360 as a float;
    // returning 0 keeps the result below 360.
    return f >= 360.f ? 0.f : f;
}

}  // namespace

Quaternion Quaternion::Euler(float ex, float ey, float ez) {
    // The factor π/360 converts to radians and halves in one step, as quaternions hold half
    // angles. The product below turns about z first, then x, then y, and eulerAngles() relies on
    // the same order.
    double hx = ex * (M_PI / 360.0), hy = ey * (M_PI / 360.0), hz = ez * (M_PI / 360.0);
    double sx = std::sin(hx), cx = std::cos(hx);
    double sy = std::sin(hy), cy = std::cos(hy);
    double sz = std::sin(hz), cz = std::cos(hz);
    // qy * qx * qz
    double w = cy * cx * cz + sy * sx * sz;
    double x = cy * sx * cz + sy * cx * sz;
    double y = sy * cx * cz - cy * sx * sz;
    double z = cy * cx * sz - sy * sx * cz;
    return {float(x), float(y), float(z), float(w)};
}

Vector3 Quaternion::eulerAngles() const {
    // R = Ry(y) Rx(x) Rz(z): R12 = -sin x, R10 = cos x sin z, R11 = cos x cos z,
    // R02 = sin y cos x, R22 = cos y cos x.
    Mat3 r = ToMatrix(normalized());
    // Rounding may carry the sine just outside -1 to 1, where asin gives NaN.
    double sx = std::clamp(-r.m[1][2], -1.0, 1.0);
    double x = std::asin(sx), y, z;
    // Near ±90 degrees of pitch cos x vanishes, and with it both arguments of each atan2 below, so
    // yaw and roll can no longer be told apart.
    if (std::fabs(sx) < 0.9999999) {
        y = std::atan2(r.m[0][2], r.m[2][2]);
        z = std::atan2(r.m[1][0], r.m[1][1]);
    } else {  // looking straight up or down: fold the roll into the yaw
        y = std::atan2(-r.m[2][0], r.m[0][0]);
        z = 0;
    }
    const double k = 180.0 / M_PI;
    // Angles come back in 0 to 360, so a pitch of -10 reads as 350.
    return {Wrap360(x * k), Wrap360(y * k), Wrap360(z * k)};
}

Quaternion Quaternion::AngleAxis(float degrees, Vector3 axis) {
    Vector3 n = axis.normalized();
    // Without a usable axis the vector part would be zero and the result no longer a unit
    // quaternion.
    if (n.sqrMagnitude() == 0.f) return identity;
    double h = degrees * (M_PI / 360.0);
    float s = static_cast<float>(std::sin(h));
    return {n.x * s, n.y * s, n.z * s, static_cast<float>(std::cos(h))};
}

void Quaternion::ToAngleAxis(float& degrees, Vector3& axis) const {
    Quaternion q = normalized();
    double w = std::clamp<double>(q.w, -1.0, 1.0);
    // The angle runs from 0 to 360: a negative w gives more than 180 degrees about the stored
    // axis.
    degrees = static_cast<float>(2.0 * std::acos(w) * 180.0 / M_PI);
    double s = std::sqrt(1.0 - w * w);
    // With w near 1 or -1 the rotation is close to none or a full turn, and the axis cannot be
    // recovered; x stands in and the division is avoided.
    if (s < 1e-6) {
        axis = Vector3(1, 0, 0);
    } else {
        axis = Vector3(float(q.x / s), float(q.y / s), float(q.z / s));
    }
}

Quaternion Quaternion::LookRotation(Vector3 forward, Vector3 up) {
    Vector3 f = forward.normalized();
    if (f.sqrMagnitude() == 0.f) return identity;
    // The operand order makes r the right axis: up y crossed with forward z gives x.
    Vector3 r = Vector3::Cross(up, f);
    if (r.sqrMagnitude() < 1e-12f) {
        // up parallel to forward: any right axis perpendicular to forward will do
        return FromToRotation(Vector3(0, 0, 1), f);
    }
    r = r.normalized();
    // Up is rebuilt from the other two axes, so a tilted `up` argument still yields three
    // perpendicular columns.
    Vector3 u = Vector3::Cross(f, r);
    Mat3 m;
    m.m[0][0] = r.x, m.m[1][0] = r.y, m.m[2][0] = r.z;
    m.m[0][1] = u.x, m.m[1][1] = u.y, m.m[2][1] = u.z;
    m.m[0][2] = f.x, m.m[1][2] = f.y, m.m[2][2] = f.z;
    return FromMatrix(m);
}

Quaternion Quaternion::FromToRotation(Vector3 from, Vector3 to) {
    Vector3 a = from.normalized(), b = to.normalized();
    if (a.sqrMagnitude() == 0.f || b.sqrMagnitude() == 0.f) return identity;
    float d = Vector3::Dot(a, b);
    // Here both the cross product and 1 + d approach zero, so the formula at the end would have
    // nothing left to normalize.
    if (d < -0.999999f) {  // opposite: half a turn about any perpendicular axis
        Vector3 axis = Vector3::Cross(Vector3(1, 0, 0), a);
        if (axis.sqrMagnitude() < 1e-6f) axis = Vector3::Cross(Vector3(0, 1, 0), a);
        return AngleAxis(180.f, axis);
    }
    Vector3 c = Vector3::Cross(a, b);
    // The parts sin θ and 1 + cos θ stand in the ratio of the half-angle sine and cosine, so
    // normalizing is enough. At 90 degrees both are 1 and become 0.7071.
    return Quaternion(c.x, c.y, c.z, 1.f + d).normalized();
}

float Quaternion::Angle(Quaternion a, Quaternion b) {
    // A quaternion and its negation describe the same rotation, hence the absolute value.
    float dot = std::min(std::fabs(Dot(a, b)), 1.f);
    // Differences below roughly 0.16 degrees count as zero, which makes RotateTowards snap to its
    // target.
    return dot > 1.f - 1e-6f ? 0.f : std::acos(dot) * 2.f * Mathf::Rad2Deg;
}

Quaternion Quaternion::Slerp(Quaternion a, Quaternion b, float t) { return SlerpUnclamped(a, b, Mathf::Clamp01(t)); }

Quaternion Quaternion::SlerpUnclamped(Quaternion a, Quaternion b, float t) {
    double dot = Dot(a, b);
    double bx = b.x, by = b.y, bz = b.z, bw = b.w;
    if (dot < 0) {  // the shorter way round
        dot = -dot;
        bx = -bx, by = -by, bz = -bz, bw = -bw;
    }
    double wa, wb;
    // At a small angle sin(theta) is close to zero and the division loses accuracy, so plain
    // linear weights take over; the final normalization restores unit length.
    if (dot > 0.9995) {
        wa = 1 - t;
        wb = t;
    } else {
        double theta = std::acos(std::min(dot, 1.0));
        double s = std::sin(theta);
        // For rotations 90 degrees apart theta is 45 degrees, and at t = 0.5 both weights are
        // about 0.541.
        wa = std::sin((1 - t) * theta) / s;
        wb = std::sin(t * theta) / s;
    }
    Quaternion q(float(wa * a.x + wb * bx), float(wa * a.y + wb * by), float(wa * a.z + wb * bz),
                 float(wa * a.w + wb * bw));
    return q.normalized();
}

Quaternion Quaternion::Lerp(Quaternion a, Quaternion b, float t) { return LerpUnclamped(a, b, Mathf::Clamp01(t)); }

Quaternion Quaternion::LerpUnclamped(Quaternion a, Quaternion b, float t) {
    // Flipping b's sign picks the shorter way. The blend follows a straight chord, so the turning
    // speed varies with t, unlike in Slerp.
    float s = Dot(a, b) < 0.f ? -1.f : 1.f;
    Quaternion q(a.x + (s * b.x - a.x) * t, a.y + (s * b.y - a.y) * t, a.z + (s * b.z - a.z) * t,
                 a.w + (s * b.w - a.w) * t);
    return q.normalized();
}

Quaternion Quaternion::RotateTowards(Quaternion from, Quaternion to, float maxDegreesDelta) {
    float angle = Angle(from, to);
    // Returning here also prevents a division by zero in the next step.
    if (angle == 0.f) return to;
    // Capping at 1 stops at the target. A negative step gives a negative t, which turns away from
    // it.
    return SlerpUnclamped(from, to, std::min(1.f, maxDegreesDelta / angle));
}

Quaternion Quaternion::normalized() const {
    float n = std::sqrt(x * x + y * y + z * z + w * w);
    if (n < Mathf::Epsilon * 8.f) return identity;
    return {x / n, y / n, z / n, w / n};
}

// The product applies b first and then a, so (a * b) * v matches a * (b * v) for unit quaternions.
Quaternion operator*(Quaternion a, Quaternion b) {
    return {a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, a.w * b.y + a.y * b.w + a.z * b.x - a.x * b.z,
            a.w * b.z + a.z * b.w + a.x * b.y - a.y * b.x, a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
}

Vector3 operator*(Quaternion q, Vector3 v) {
    // v + 2 w (q × v) + 2 q × (q × v)
    Vector3 u(q.x, q.y, q.z);
    // Keeping the doubled cross product lets both later terms share it. The shortcut holds only
    // for a unit q.
    Vector3 t = Vector3::Cross(u, v) * 2.f;
    return v + t * q.w + Vector3::Cross(u, t);
}

// The dot product keeps its sign, so q and -q compare as different although they rotate alike;
// Angle() reports 0 for them.
bool operator==(Quaternion a, Quaternion b) { return Quaternion::Dot(a, b) > 1.f - 1e-6f; }

// ---- matrices ----

namespace {
Matrix4x4 Identity() {
    Matrix4x4 r;
    // Only the diagonal is written; the other entries count on a default Matrix4x4 being zero.
    r.m[0] = r.m[5] = r.m[10] = r.m[15] = 1.f;
    return r;
}
}  // namespace

const Matrix4x4 Matrix4x4::identity = Identity();
const Matrix4x4 Matrix4x4::zero{};

Matrix4x4 operator*(const Matrix4x4& a, const Matrix4x4& b) {
    Matrix4x4 r;
    for (int c = 0; c < 4; ++c)
        for (int row = 0; row < 4; ++row) {
            float s = 0;
            // Row of a times column of b. Applied to a column vector, the product performs b first
            // and then a.
            for (int k = 0; k < 4; ++k) s += a.m[k * 4 + row] * b.m[c * 4 + k];
            r.m[c * 4 + row] = s;
        }
    return r;
}

Vector4 operator*(const Matrix4x4& a, Vector4 v) {
    const float* m = a.m;
    return {m[0] * v.x + m[4] * v.y + m[8] * v.z + m[12] * v.w, m[1] * v.x + m[5] * v.y + m[9] * v.z + m[13] * v.w,
            m[2] * v.x + m[6] * v.y + m[10] * v.z + m[14] * v.w, m[3] * v.x + m[7] * v.y + m[11] * v.z + m[15] * v.w};
}

Matrix4x4 Matrix4x4::transpose() const {
    Matrix4x4 r;
    for (int c = 0; c < 4; ++c)
        for (int row = 0; row < 4; ++row) r.m[row * 4 + c] = m[c * 4 + row];
    return r;
}

Vector3 Matrix4x4::MultiplyPoint(Vector3 p) const {
    Vector4 v = *this * Vector4(p, 1.f);
    // Divides by w for projection matrices. A point with w = 0 comes back as the zero vector
    // rather than as infinities.
    float w = v.w != 0.f ? 1.f / v.w : 0.f;
    return {v.x * w, v.y * w, v.z * w};
}

// Skips the bottom row and the division, so it matches MultiplyPoint only when that row is 0, 0,
// 0, 1, as TRS produces.
Vector3 Matrix4x4::MultiplyPoint3x4(Vector3 p) const {
    return {m[0] * p.x + m[4] * p.y + m[8] * p.z + m[12], m[1] * p.x + m[5] * p.y + m[9] * p.z + m[13],
            m[2] * p.x + m[6] * p.y + m[10] * p.z + m[14]};
}

// Leaves out the translation, which suits directions: moving the origin does not change them.
Vector3 Matrix4x4::MultiplyVector(Vector3 v) const {
    return {m[0] * v.x + m[4] * v.y + m[8] * v.z, m[1] * v.x + m[5] * v.y + m[9] * v.z,
            m[2] * v.x + m[6] * v.y + m[10] * v.z};
}

Matrix4x4 Matrix4x4::Inverse(const Matrix4x4& a) {
    const float* m = a.m;
    // Holds the adjugate, the transposed cofactors. Double precision matters because the products
    // largely cancel when the matrix is nearly singular.
    double inv[16];
    inv[0] = double(m[5]) * m[10] * m[15] - double(m[5]) * m[11] * m[14] - double(m[9]) * m[6] * m[15] +
             double(m[9]) * m[7] * m[14] + double(m[13]) * m[6] * m[11] - double(m[13]) * m[7] * m[10];
    inv[4] = -double(m[4]) * m[10] * m[15] + double(m[4]) * m[11] * m[14] + double(m[8]) * m[6] * m[15] -
             double(m[8]) * m[7] * m[14] - double(m[12]) * m[6] * m[11] + double(m[12]) * m[7] * m[10];
    inv[8] = double(m[4]) * m[9] * m[15] - double(m[4]) * m[11] * m[13] - double(m[8]) * m[5] * m[15] +
             double(m[8]) * m[7] * m[13] + double(m[12]) * m[5] * m[11] - double(m[12]) * m[7] * m[9];
    inv[12] = -double(m[4]) * m[9] * m[14] + double(m[4]) * m[10] * m[13] + double(m[8]) * m[5] * m[14] -
              double(m[8]) * m[6] * m[13] - double(m[12]) * m[5] * m[10] + double(m[12]) * m[6] * m[9];
    inv[1] = -double(m[1]) * m[10] * m[15] + double(m[1]) * m[11] * m[14] + double(m[9]) * m[2] * m[15] -
             double(m[9]) * m[3] * m[14] - double(m[13]) * m[2] * m[11] + double(m[13]) * m[3] * m[10];
    inv[5] = double(m[0]) * m[10] * m[15] - double(m[0]) * m[11] * m[14] - double(m[8]) * m[2] * m[15] +
             double(m[8]) * m[3] * m[14] + double(m[12]) * m[2] * m[11] - double(m[12]) * m[3] * m[10];
    inv[9] = -double(m[0]) * m[9] * m[15] + double(m[0]) * m[11] * m[13] + double(m[8]) * m[1] * m[15] -
             double(m[8]) * m[3] * m[13] - double(m[12]) * m[1] * m[11] + double(m[12]) * m[3] * m[9];
    inv[13] = double(m[0]) * m[9] * m[14] - double(m[0]) * m[10] * m[13] - double(m[8]) * m[1] * m[14] +
              double(m[8]) * m[2] * m[13] + double(m[12]) * m[1] * m[10] - double(m[12]) * m[2] * m[9];
    inv[2] = double(m[1]) * m[6] * m[15] - double(m[1]) * m[7] * m[14] - double(m[5]) * m[2] * m[15] +
             double(m[5]) * m[3] * m[14] + double(m[13]) * m[2] * m[7] - double(m[13]) * m[3] * m[6];
    inv[6] = -double(m[0]) * m[6] * m[15] + double(m[0]) * m[7] * m[14] + double(m[4]) * m[2] * m[15] -
             double(m[4]) * m[3] * m[14] - double(m[12]) * m[2] * m[7] + double(m[12]) * m[3] * m[6];
    inv[10] = double(m[0]) * m[5] * m[15] - double(m[0]) * m[7] * m[13] - double(m[4]) * m[1] * m[15] +
              double(m[4]) * m[3] * m[13] + double(m[12]) * m[1] * m[7] - double(m[12]) * m[3] * m[5];
    inv[14] = -double(m[0]) * m[5] * m[14] + double(m[0]) * m[6] * m[13] + double(m[4]) * m[1] * m[14] -
              double(m[4]) * m[2] * m[13] - double(m[12]) * m[1] * m[6] + double(m[12]) * m[2] * m[5];
    inv[3] = -double(m[1]) * m[6] * m[11] + double(m[1]) * m[7] * m[10] + double(m[5]) * m[2] * m[11] -
             double(m[5]) * m[3] * m[10] - double(m[9]) * m[2] * m[7] + double(m[9]) * m[3] * m[6];
    inv[7] = double(m[0]) * m[6] * m[11] - double(m[0]) * m[7] * m[10] - double(m[4]) * m[2] * m[11] +
             double(m[4]) * m[3] * m[10] + double(m[8]) * m[2] * m[7] - double(m[8]) * m[3] * m[6];
    inv[11] = -double(m[0]) * m[5] * m[11] + double(m[0]) * m[7] * m[9] + double(m[4]) * m[1] * m[11] -
              double(m[4]) * m[3] * m[9] - double(m[8]) * m[1] * m[7] + double(m[8]) * m[3] * m[5];
    inv[15] = double(m[0]) * m[5] * m[10] - double(m[0]) * m[6] * m[9] - double(m[4]) * m[1] * m[10] +
              double(m[4]) * m[2] * m[9] + double(m[8]) * m[1] * m[6] - double(m[8]) * m[2] * m[5];
    // The first column of a times the first row of the adjugate gives the determinant without
    // computing further cofactors.
    double det = m[0] * inv[0] + m[1] * inv[4] + m[2] * inv[8] + m[3] * inv[12];
    Matrix4x4 r;
    // A singular matrix has no inverse, so the default matrix is returned and callers get no
    // separate failure signal. Only an exact zero is caught.
    if (det == 0.0) return r;
    double k = 1.0 / det;
    for (int i = 0; i < 16; ++i) r.m[i] = static_cast<float>(inv[i] * k);
    return r;
}

Matrix4x4 Matrix4x4::Translate(Vector3 t) {
    Matrix4x4 r = identity;
    r.m[12] = t.x, r.m[13] = t.y, r.m[14] = t.z;
    return r;
}

Matrix4x4 Matrix4x4::Rotate(Quaternion q) { return TRS(Vector3(), q, Vector3(1, 1, 1)); }

Matrix4x4 Matrix4x4::Scale(Vector3 s) {
    Matrix4x4 r = identity;
    r.m[0] = s.x, r.m[5] = s.y, r.m[10] = s.z;
    return r;
}

// Equals translate * rotate * scale, so scale acts first. With t = (5, 0, 0), a 90 degree turn
// about z and scale 2, the point (1, 0, 0) goes to (2, 0, 0), (0, 2, 0) and finally (5, 2, 0).
Matrix4x4 Matrix4x4::TRS(Vector3 t, Quaternion q, Vector3 s) {
    Mat3 rot = ToMatrix(q);
    Matrix4x4 r;
    const float sc[3] = {s.x, s.y, s.z};
    for (int c = 0; c < 3; ++c)
        for (int row = 0; row < 3; ++row) r.m[c * 4 + row] = static_cast<float>(rot.m[row][c]) * sc[c];
    r.m[12] = t.x, r.m[13] = t.y, r.m[14] = t.z, r.m[15] = 1.f;
    return r;
}

Matrix4x4 Matrix4x4::Perspective(float fovYDegrees, float aspect, float zNear, float zFar) {
    // The factor π/360 yields half the field of view in radians; 90 degrees gives f = 1.
    double f = 1.0 / std::tan(fovYDegrees * M_PI / 360.0);
    Matrix4x4 r;
    r.m[0] = static_cast<float>(f / aspect);
    r.m[5] = static_cast<float>(f);
    r.m[10] = (zFar + zNear) / (zNear - zFar);
    // Copies -z into w, so the view looks down -z and the later division shrinks distant points.
    // Depth -zNear ends at -1 and -zFar at 1.
    r.m[11] = -1.f;
    r.m[14] = 2.f * zFar * zNear / (zNear - zFar);
    return r;
}

Matrix4x4 Matrix4x4::Ortho(float l, float r_, float b, float t, float n, float f) {
    Matrix4x4 r = identity;
    // Each axis is scaled to a width of 2 and then shifted to be centred: for 0 to 200 the scale
    // is 0.01 and the offset -1, so 200 lands on 1. Opposite bounds must differ, or the division
    // is by zero.
    r.m[0] = 2.f / (r_ - l);
    r.m[5] = 2.f / (t - b);
    r.m[10] = -2.f / (f - n);
    r.m[12] = -(r_ + l) / (r_ - l);
    r.m[13] = -(t + b) / (t - b);
    r.m[14] = -(f + n) / (f - n);
    return r;
}

Matrix4x4 Matrix4x4::LookAt(Vector3 from, Vector3 to, Vector3 up) {
    // This places an object at `from` with its +z axis towards `to`; it maps local to world space,
    // so a world-to-view matrix would be its inverse. When both points coincide the rotation is
    // the identity.
    return TRS(from, Quaternion::LookRotation(to - from, up), Vector3(1, 1, 1));
}

// ---- colours ----

const Color Color::white{1, 1, 1, 1}, Color::black{0, 0, 0, 1}, Color::red{1, 0, 0, 1}, Color::green{0, 1, 0, 1},
    Color::blue{0, 0, 1, 1}, Color::yellow{1, 0.92156863f, 0.015686275f, 1}, Color::cyan{0, 1, 1, 1},
    Color::magenta{1, 0, 1, 1}, Color::gray{0.5f, 0.5f, 0.5f, 1}, Color::grey{0.5f, 0.5f, 0.5f, 1},
    Color::clear{0, 0, 0, 0};

Color Color::Lerp(Color x, Color y, float t) { return LerpUnclamped(x, y, Mathf::Clamp01(t)); }

bool operator==(Color x, Color y) {
    // Borrows the Vector4 tolerance, which is far finer than one 8-bit colour step.
    return Vector4(x.r, x.g, x.b, x.a) == Vector4(y.r, y.g, y.b, y.a);
}

Color32 Color32::FromColor(Color c) {
    // Clamping comes first because converting an out-of-range float to an 8-bit integer is
    // undefined. Halves go to the even neighbour, so 0.5 becomes 127.5 and then 128.
    auto ch = [](float v) { return static_cast<std::uint8_t>(Mathf::Round(Mathf::Clamp01(v) * 255.f)); };
    return {ch(c.r), ch(c.g), ch(c.b), ch(c.a)};
}

}  // namespace skymap

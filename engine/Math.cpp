/*
 * Implements quaternion products, vector rotation and conversion to and from Euler degrees.
 */
#include "engine/Math.hpp"

namespace engine {

namespace {
constexpr float kDegToRad = 3.14159265358979f / 180.0f;
constexpr float kRadToDeg = 180.0f / 3.14159265358979f;

Quat axis_angle(Vec3 axis, float degrees) {
    // A unit quaternion holds half the turn: 90 degrees gives w = cos 45, about 0.707.
    float h = degrees * kDegToRad * 0.5f;
    float s = std::sin(h);
    return {std::cos(h), axis.x * s, axis.y * s, axis.z * s};
}
}  // namespace

Quat Quat::from_euler(Vec3 d) {
    return axis_angle({0, 1, 0}, d.y) * axis_angle({1, 0, 0}, d.x) * axis_angle({0, 0, 1}, d.z);
}

Quat Quat::operator*(Quat o) const {
    return {w * o.w - x * o.x - y * o.y - z * o.z, w * o.x + x * o.w + y * o.z - z * o.y,
            w * o.y - x * o.z + y * o.w + z * o.x, w * o.z + x * o.y - y * o.x + z * o.w};
}

Vec3 Quat::rotate(Vec3 v) const {
    Quat p{0, v.x, v.y, v.z};
    // inverse() only negates x, y and z, so this needs a unit quaternion; any other length would
    // also scale the vector.
    Quat r = *this * p * inverse();
    return {r.x, r.y, r.z};
}

Vec3 Quat::euler() const {
    // Inverse of from_euler (yaw * pitch * roll).
    float sinp = 2 * (w * x - y * z);
    // Rounding can push sinp just past 1, where asin gives NaN, so pitch is pinned to 90 degrees
    // with its sign.
    float pitch = std::fabs(sinp) >= 1 ? std::copysign(90.0f, sinp) : std::asin(sinp) * kRadToDeg;
    float yaw = std::atan2(2 * (w * y + x * z), 1 - 2 * (x * x + y * y)) * kRadToDeg;
    float roll = std::atan2(2 * (w * z + x * y), 1 - 2 * (x * x + z * z)) * kRadToDeg;
    // Angles arrive within -180 to 180, so one added turn is enough: -90 becomes 270.
    auto wrap = [](float a) { return a < 0 ? a + 360.0f : a; };
    return {wrap(pitch), wrap(yaw), wrap(roll)};
}

}  // namespace engine

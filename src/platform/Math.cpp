#include "platform/Math.h"

namespace pf {

Quat Quat::AxisAngle(Vec3 axis, float degrees) {
  Vec3 n = axis.normalized();
  float h = degrees * kDeg2Rad * 0.5f;
  float s = std::sin(h);
  return {n.x * s, n.y * s, n.z * s, std::cos(h)};
}

Quat Quat::Euler(Vec3 d) {
  // z first, then x, then y, each about the fixed frame: q = qy * qx * qz.
  return AxisAngle({0, 1, 0}, d.y) * AxisAngle({1, 0, 0}, d.x) * AxisAngle({0, 0, 1}, d.z);
}

Quat Quat::FromTo(Vec3 from, Vec3 to) {
  Vec3 a = from.normalized(), b = to.normalized();
  float d = Vec3::Dot(a, b);
  if (d < -0.999999f) {
    Vec3 axis = Vec3::Cross({1, 0, 0}, a);
    if (axis.sqrMagnitude() < 1e-6f) axis = Vec3::Cross({0, 1, 0}, a);
    return AxisAngle(axis, 180.0f);
  }
  Vec3 c = Vec3::Cross(a, b);
  Quat q{c.x, c.y, c.z, 1.0f + d};
  float m = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
  return {q.x / m, q.y / m, q.z / m, q.w / m};
}

Quat Quat::operator*(const Quat& o) const {
  return {w * o.x + x * o.w + y * o.z - z * o.y, w * o.y - x * o.z + y * o.w + z * o.x,
          w * o.z + x * o.y - y * o.x + z * o.w, w * o.w - x * o.x - y * o.y - z * o.z};
}

Vec3 Quat::operator*(Vec3 v) const {
  Vec3 u{x, y, z};
  Vec3 t = Vec3::Cross(u, v) * 2.0f;
  return v + t * w + Vec3::Cross(u, t);
}

static float Wrap360(float a) {
  a = std::fmod(a, 360.0f);
  if (a < 0) a += 360.0f;
  if (a >= 359.9999f) a = 0;
  return a;
}

Vec3 Quat::eulerAngles() const {
  // Inverse of Euler(): rotation matrix of q = qy*qx*qz, read back as (x, y, z).
  float sx = 2.0f * (w * x - y * z);
  sx = sx > 1 ? 1 : (sx < -1 ? -1 : sx);
  float ex, ey, ez;
  if (std::fabs(sx) > 0.99999f) {
    ex = std::asin(sx);
    ey = std::atan2(-2.0f * (x * z - w * y), 1.0f - 2.0f * (y * y + z * z));
    ez = 0;
  } else {
    ex = std::asin(sx);
    ey = std::atan2(2.0f * (x * z + w * y), 1.0f - 2.0f * (x * x + y * y));
    ez = std::atan2(2.0f * (x * y + w * z), 1.0f - 2.0f * (x * x + z * z));
  }
  return {Wrap360(ex * kRad2Deg), Wrap360(ey * kRad2Deg), Wrap360(ez * kRad2Deg)};
}

}  // namespace pf

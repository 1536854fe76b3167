// The transform refresh of a Spatial written as a flat loop over plain
// records: the floor of the benchmarks that refresh trees of Spatials.
#pragma once
#include <vector>

#include "scenegraph/scene/spatial.h"

namespace bench {

// The transform of one object, as the flat loop keeps it.
struct FlatTransform {
  Quaternion rotate, scale_rotation, offset_rotate, offset_scale_rotation;
  Vector3f translate, scale, offset_translate, offset_scale;
  int parent = -1;
  // Whether the offset translates or rotates: known when the record is
  // made, so an offset that moves nothing costs the loop no product.
  bool offset_moves = true;
  Matrix4f world, with_offset;
};

// A rotation with a translation written into its last column: what the
// product of the translation and the rotation gives, without the product.
inline Matrix4f MoveMatrix(const Vector3f& translate, const Quaternion& rotate) {
  Matrix4f m = Matrix4f::FromMatrix3(rotate.ToMatrix3());
  m(0, 3) = translate.x;
  m(1, 3) = translate.y;
  m(2, 3) = translate.z;
  return m;
}

// A local transform of every kind (rotation, translation, scale along
// rotated axes) and an offset, varied by i.
inline void SetTransform(Spatial& s, int i) {
  const float f = static_cast<float>(i);
  s.localRotate = Quaternion::FromAxisAngle(0.001f * f, Vector3f(0.6f, 0.8f, 0.0f));
  s.localTranslate = Vector3f(f * 0.01f, 1.0f, -2.0f);
  s.localScale = Vector3f(1.0f, 1.0f + 0.001f * f, 1.0f);
  s.localScaleRotation = Quaternion::FromAxisAngle(0.3f, Vector3f(0.0f, 0.0f, 1.0f));
  s.offsetTranslate = Vector3f(0.0f, 0.5f, 0.0f);
  s.offsetRotate = Quaternion::FromAxisAngle(0.1f, Vector3f(1.0f, 0.0f, 0.0f));
  s.offsetScale = Vector3f(2.0f, 2.0f, 2.0f);
}

inline FlatTransform FlatOf(const Spatial& s, int parent) {
  FlatTransform t;
  t.rotate = s.localRotate;
  t.translate = s.localTranslate;
  t.scale = s.localScale;
  t.scale_rotation = s.localScaleRotation;
  t.offset_rotate = s.offsetRotate;
  t.offset_translate = s.offsetTranslate;
  t.offset_scale = s.offsetScale;
  t.offset_scale_rotation = s.offsetScaleRotation;
  t.parent = parent;
  t.offset_moves = !(s.offsetTranslate == Vector3f::ZERO && s.offsetRotate.IsExactIdentityRotation());
  return t;
}

// The products of the refresh: local, parent times local, the oriented
// scale, and the offset. Parents come before their children.
inline void RefreshFlat(FlatTransform& t, const std::vector<FlatTransform>& all) {
  const Matrix4f local = MoveMatrix(t.translate, t.rotate);
  t.world = t.parent >= 0 ? all[static_cast<size_t>(t.parent)].world * local : local;
  t.world.ApplyOrientedScale(t.scale_rotation, t.scale);
  t.with_offset = t.offset_moves ? t.world * MoveMatrix(t.offset_translate, t.offset_rotate) : t.world;
  t.with_offset.ApplyOrientedScale(t.offset_scale_rotation, t.offset_scale);
}

}  // namespace bench

// The fixed stored fields of a stream class, declared once. A field list
// names members in stored order; reading, writing and the stored size all
// follow from it, so the three cannot drift apart:
//
//   constexpr auto kFogFields = StreamFields(&FogState::enabled, &FogState::start,
//       &FogState::color, StoredAs<int32_t>(&FogState::mode));
//   kFogFields.Read(stream, *this);     // in StreamIn
//   kFogFields.Write(stream, *this);    // in StreamOut
//   kFogFields.kBytes                   // in StreamBytes, a constant
//
// A list naming private members lives in the class, as a static constexpr
// function returning it. A class whose part is only its list defines its
// three stream functions with QB_STREAM_FIELDS_ONLY (at the end).
//
// Each field goes through the stream's own bounded primitive of its kind, so
// a list fails where the same reads written out would, and a read after a
// failure zeroes its member as they do. Counted arrays, links and checks
// between two reads stay written out between two lists.
#pragma once
#include <cstdint>
#include <tuple>
#include <type_traits>

#include "scenegraph/core/object_stream.h"

// How one member type is stored: its byte count and the stream's read and
// write of that kind. A member type without a kind does not compile.
template <class T>
struct StreamKind;

#define QB_STREAM_KIND(Type, Bytes, Name)                                                   \
  template <>                                                                               \
  struct StreamKind<Type> {                                                                 \
    static constexpr int32_t kBytes = Bytes;                                                \
    static bool Read(ObjectStream& stream, Type& value) { return stream.Read##Name(value); } \
    static bool Write(ObjectStream& stream, const Type& value) { return stream.Write##Name(value); } \
  };

QB_STREAM_KIND(int32_t, 4, Int32)
QB_STREAM_KIND(uint32_t, 4, UInt32)
QB_STREAM_KIND(float, 4, Float)
QB_STREAM_KIND(uint8_t, 1, Byte)
QB_STREAM_KIND(bool, 1, Bool)
QB_STREAM_KIND(int16_t, 2, Int16)
QB_STREAM_KIND(uint16_t, 2, UInt16)
QB_STREAM_KIND(Vector2f, 8, Vector2f)
QB_STREAM_KIND(Vector3f, 12, Vector3f)
QB_STREAM_KIND(Matrix3f, 36, Matrix3f)
QB_STREAM_KIND(Matrix4f, 64, Matrix4f)
QB_STREAM_KIND(Quaternion, 16, Quaternion)
QB_STREAM_KIND(ColorRGB, 12, ColorRGB)
QB_STREAM_KIND(Plane, 16, Plane)
QB_STREAM_KIND(BoundingSphere, 16, BoundingSphere)
#undef QB_STREAM_KIND

namespace stream_fields_detail {

// The stream's array read of an element kind, where it has one: it refuses
// the whole array when the bytes left cannot hold it, before any element.
template <class T>
struct ArrayCall {
  static constexpr bool kBulk = false;
};
#define QB_STREAM_ARRAY(Type, Reads, Writes)                                                             \
  template <>                                                                                           \
  struct ArrayCall<Type> {                                                                              \
    static constexpr bool kBulk = true;                                                                 \
    static bool Read(ObjectStream& stream, Type* values, int32_t count) { return stream.Reads(values, count); } \
    static bool Write(ObjectStream& stream, const Type* values, int32_t count) {                       \
      return stream.Writes(values, count);                                                              \
    }                                                                                                   \
  };
QB_STREAM_ARRAY(int32_t, ReadInt32s, WriteInt32s)
QB_STREAM_ARRAY(float, ReadFloats, WriteFloats)
QB_STREAM_ARRAY(int16_t, ReadInt16s, WriteInt16s)
QB_STREAM_ARRAY(uint16_t, ReadUInt16s, WriteUInt16s)
QB_STREAM_ARRAY(uint8_t, ReadBytes, WriteBytes)
#undef QB_STREAM_ARRAY

}  // namespace stream_fields_detail

// A fixed array member: its elements in order, through the array read where
// the kind has one, otherwise one read per element.
template <class T, int N>
struct StreamKind<T[N]> {
  static constexpr int32_t kBytes = N * StreamKind<T>::kBytes;
  static bool Read(ObjectStream& stream, T (&values)[N]) {
    using Call = stream_fields_detail::ArrayCall<T>;
    if constexpr (Call::kBulk) {
      return Call::Read(stream, values, N);
    } else {
      bool ok = true;
      for (T& value : values) ok = StreamKind<T>::Read(stream, value) && ok;
      return ok;
    }
  }
  static bool Write(ObjectStream& stream, const T (&values)[N]) {
    using Call = stream_fields_detail::ArrayCall<T>;
    if constexpr (Call::kBulk) {
      return Call::Write(stream, values, N);
    } else {
      bool ok = true;
      for (const T& value : values) ok = StreamKind<T>::Write(stream, value) && ok;
      return ok;
    }
  }
};

// A member and the type S it is stored as: its own type, or another width
// (an enumeration as int32, a bool or a small number as one byte, an int32
// as a 16-bit field), which reading converts to the member's type and
// writing converts back.
template <class C, class M, class S = M>
struct MemberField {
  using Kind = StreamKind<S>;
  static constexpr int32_t kBytes = Kind::kBytes;
  M C::*member;

  template <class Object>
  bool Read(ObjectStream& stream, Object& object) const {
    if constexpr (std::is_same_v<M, S>) {
      return Kind::Read(stream, object.*member);
    } else {
      S stored{};
      const bool ok = Kind::Read(stream, stored);
      object.*member = static_cast<M>(stored);
      return ok;
    }
  }
  template <class Object>
  bool Write(ObjectStream& stream, const Object& object) const {
    if constexpr (std::is_same_v<M, S>) {
      return Kind::Write(stream, object.*member);
    } else {
      return Kind::Write(stream, static_cast<S>(object.*member));
    }
  }
};

// StoredAs<int32_t>(&Light::kind): the member in the stored type S.
template <class S, class C, class M>
constexpr MemberField<C, M, S> StoredAs(M C::*member) {
  static_assert(!std::is_array_v<M>, "a stored width applies to one value");
  return {member};
}

namespace stream_fields_detail {

template <class F>
struct AsField {
  using Type = F;
  static constexpr Type Make(F field) { return field; }
};
template <class C, class M>
struct AsField<M C::*> {
  using Type = MemberField<C, M>;
  static constexpr Type Make(M C::*member) { return {member}; }
};

}  // namespace stream_fields_detail

// The fields in stored order. Read and Write visit every field, even after
// a failure (the stream then zeroes the rest), and return false once the
// stream has failed.
template <class... Fields>
class StreamFieldList {
 public:
  // The stored bytes of the whole list.
  static constexpr int32_t kBytes = (0 + ... + Fields::kBytes);
  static constexpr int32_t kCount = static_cast<int32_t>(sizeof...(Fields));

  constexpr explicit StreamFieldList(Fields... fields) : fields_(fields...) {}

  template <class Object>
  bool Read(ObjectStream& stream, Object& object) const {
    std::apply([&](const Fields&... field) { (field.Read(stream, object), ...); }, fields_);
    return !stream.Failed();
  }
  template <class Object>
  bool Write(ObjectStream& stream, const Object& object) const {
    bool ok = true;
    std::apply([&](const Fields&... field) { ((ok = field.Write(stream, object) && ok), ...); }, fields_);
    return ok;
  }

 private:
  std::tuple<Fields...> fields_;
};

// A list from member pointers (&Class::member) and wrapped fields (StoredAs).
template <class... Args>
constexpr auto StreamFields(Args... args) {
  return StreamFieldList<typename stream_fields_detail::AsField<Args>::Type...>(
      stream_fields_detail::AsField<Args>::Make(args)...);
}

// The stream part of a class whose record adds only its field list to the
// base's: defines StreamIn, StreamOut and StreamBytes.
#define QB_STREAM_FIELDS_ONLY(Class, Base, fields)                     \
  void Class::StreamIn(ObjectStream& stream, LinkRecord& record) {     \
    Base::StreamIn(stream, record);                                    \
    (fields).Read(stream, *this);                                      \
  }                                                                    \
  void Class::StreamOut(ObjectStream& stream) const {                  \
    Base::StreamOut(stream);                                           \
    (fields).Write(stream, *this);                                     \
  }                                                                    \
  int32_t Class::StreamBytes() const { return Base::StreamBytes() + (fields).kBytes; }

// What a stream class stores and says about its fields, declared once. A
// field list names members in stored order; reading, writing, the stored
// size, the links' queue, resolve and registration order, the dump lines and
// the published parameters all follow from it, so none can drift apart:
//
//   constexpr auto kFogFields = StreamFields(
//       Published(1374, Dumped("enabled =", &FogState::enabled)),
//       Published(1378, Dumped("color =", &FogState::color)),
//       Dumped("mode =", kModeNames, StoredAs<int32_t>(&FogState::mode)));
//   kFogFields.Read(stream, record, *this);  // in StreamIn
//   kFogFields.Write(stream, *this);         // in StreamOut
//   kFogFields.Bytes(*this)                  // in StreamBytes (kBytes, a
//                                            // constant, without counted lists)
//   kFogFields.Lines(*this)                  // the dump lines
//   kFogFields.Publish(*this)                // in the constructor
//
// Link(&Geometry::vertexShader) stores one link (4 bytes); a fixed array of
// slots stores each; a std::vector of slots stores its count and then each.
// A slot is a CountedRef (owning) or a raw pointer (plain); SoleLink makes
// the slot its target's one owner. The list queues
// the links as it reads them, and ResolveLinks, CollectLinks and Write take
// them in the same order.
//
// A list naming private members lives in the class, as a static constexpr
// function returning it (declared `static constexpr auto Fields();` in the
// header, defined in the source before its first use). A class whose part is
// only its list defines its functions with the QB_STREAM_*_ONLY macros (at
// the end); what its format places between two entries (a check, a version
// branch, a link it keeps through its own operation) stays written out
// between two lists.
//
// Each field goes through the stream's own bounded primitive of its kind, so
// a list fails where the same reads written out would, and a read after a
// failure zeroes its member as they do.
#pragma once
#include <cstdint>
#include <iterator>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "scenegraph/core/dump_tree.h"
#include "scenegraph/core/object_stream.h"
#include "scenegraph/core/parameter_map.h"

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

// --- links ---

namespace stream_fields_detail {

// One link slot: a counted reference (an owning link) or a raw pointer (a
// plain link, which the target's owner keeps alive).
template <class Slot>
struct LinkSlot;
template <class T>
struct LinkSlot<CountedRef<T>> {
  static T* Target(const CountedRef<T>& slot) { return slot.Get(); }
  static void Resolve(ObjectStream& stream, LinkRecord& record, CountedRef<T>& slot) {
    stream.ResolveLink(record, slot);
  }
};
template <class T>
struct LinkSlot<T*> {
  static T* Target(T* slot) { return slot; }
  static void Resolve(ObjectStream& stream, LinkRecord& record, T*& slot) { stream.ResolvePlainLink(record, slot); }
};

// How a link member holds its slots: one, a fixed array, or a list whose
// stored count comes before its links.
template <class M>
struct LinkShape {
  using Slot = M;
  static constexpr int32_t kFixedLinks = 1;
  static constexpr bool kCounted = false;
  template <class Visit>
  static void Each(M& member, Visit&& visit) {
    visit(member);
  }
  template <class Visit>
  static void Each(const M& member, Visit&& visit) {
    visit(member);
  }
};
template <class S, int N>
struct LinkShape<S[N]> {
  using Slot = S;
  static constexpr int32_t kFixedLinks = N;
  static constexpr bool kCounted = false;
  template <class Array, class Visit>
  static void Each(Array& member, Visit&& visit) {
    for (auto& slot : member) visit(slot);
  }
};
template <class S>
struct LinkShape<std::vector<S>> {
  using Slot = S;
  static constexpr int32_t kFixedLinks = 0;
  static constexpr bool kCounted = true;
  template <class List, class Visit>
  static void Each(List& member, Visit&& visit) {
    for (auto& slot : member) visit(slot);
  }
};

}  // namespace stream_fields_detail

// A link member in stored order: each slot is stored as its target's link
// ID (4 bytes), queued while reading, resolved in the same order, registered
// in that order by the link collection and written in it. A counted list
// stores its int32 count first; reading it checks the count against the
// bytes left before sizing the list.
template <class C, class M>
struct LinkField {
  using Shape = stream_fields_detail::LinkShape<M>;
  using Slot = typename Shape::Slot;
  using Access = stream_fields_detail::LinkSlot<Slot>;
  static constexpr int32_t kBytes = Shape::kCounted ? 4 : 4 * Shape::kFixedLinks;
  static constexpr bool kLinks = true;
  M C::*member;

  template <class Object>
  bool Read(ObjectStream& stream, LinkRecord& record, Object& object) const {
    if constexpr (Shape::kCounted) {
      int32_t count = 0;
      (object.*member).clear();
      if (!stream.ReadCount(count, 4)) return false;
      (object.*member).resize(static_cast<size_t>(count));
    }
    bool ok = true;
    Shape::Each(object.*member, [&](Slot&) { ok = stream.QueueLink(record) && ok; });
    return ok;
  }
  template <class Object>
  void Resolve(ObjectStream& stream, LinkRecord& record, Object& object) const {
    Shape::Each(object.*member, [&](Slot& slot) { Access::Resolve(stream, record, slot); });
  }
  template <class Object>
  void Collect(ObjectStream& stream, const Object& object) const {
    Shape::Each(object.*member, [&](const Slot& slot) {
      if (auto* target = Access::Target(slot)) target->CollectLinks(stream);
    });
  }
  template <class Object>
  bool Write(ObjectStream& stream, const Object& object) const {
    bool ok = true;
    if constexpr (Shape::kCounted) ok = stream.WriteInt32(static_cast<int32_t>((object.*member).size()));
    Shape::Each(object.*member, [&](const Slot& slot) { ok = stream.WriteLink(Access::Target(slot)) && ok; });
    return ok;
  }
  // The bytes beyond kBytes: the links of a counted list.
  template <class Object>
  int32_t MoreBytes(const Object& object) const {
    if constexpr (Shape::kCounted) return 4 * static_cast<int32_t>((object.*member).size());
    return 0;
  }
  // visit(target) for every slot, null ones included, in stored order.
  template <class Object, class Visit>
  void EachTarget(const Object& object, Visit&& visit) const {
    Shape::Each(object.*member, [&](const Slot& slot) { visit(static_cast<::Object*>(Access::Target(slot))); });
  }
};

// Link(&Geometry::vertexShader), Link(&Geometry::textures) (a fixed array),
// Link(&Node::children) (a counted list).
template <class C, class M>
constexpr LinkField<C, M> Link(M C::*member) {
  return {member};
}

// A counted reference that is its target's one owner (a chain's next
// link): a second sole owner of one object fails the load.
template <class C, class T>
struct SoleLinkField : LinkField<C, CountedRef<T>> {
  template <class Object>
  void Resolve(ObjectStream& stream, LinkRecord& record, Object& object) const {
    CountedRef<T>& slot = object.*(this->member);
    stream.ResolveInto<T>(
        record, LinkKind::Sole, [&slot](T* target) { slot = target; }, [&slot] { slot.Reset(); });
  }
};

// SoleLink(&EffectState::next_).
template <class C, class T>
constexpr SoleLinkField<C, T> SoleLink(CountedRef<T> C::*member) {
  return {{member}};
}

// A counted list of sole links that the class fills through its own
// operations: put(i, target) for each resolved slot, and take(i) to take it
// back when the load fails (a node's children, which learn their parent).
template <class C, class T, auto Put, auto Take>
struct KeptLinkListField : LinkField<C, std::vector<CountedRef<T>>> {
  template <class Object>
  void Resolve(ObjectStream& stream, LinkRecord& record, Object& object) const {
    const int32_t count = static_cast<int32_t>((object.*(this->member)).size());
    for (int32_t i = 0; i < count; ++i) {
      stream.ResolveInto<T>(
          record, LinkKind::Sole, [&object, i](T* target) { (object.*Put)(i, target); },
          [&object, i] { (object.*Take)(i); });
    }
  }
};

// KeptLinks<&Node::PutChild, &Node::RemoveChildAt>(&Node::children_).
template <auto Put, auto Take, class C, class T>
constexpr KeptLinkListField<C, T, Put, Take> KeptLinks(std::vector<CountedRef<T>> C::*member) {
  return {{member}};
}

// A std::vector of slots whose count the class reads and sizes itself (a
// count stored apart from its links): only the links are the entry's.
template <class C, class S>
struct SizedLinkField : LinkField<C, std::vector<S>> {
  using Base = LinkField<C, std::vector<S>>;
  static constexpr int32_t kBytes = 0;

  template <class Object>
  bool Read(ObjectStream& stream, LinkRecord& record, Object& object) const {
    bool ok = true;
    for (size_t i = 0; i < (object.*(this->member)).size(); ++i) ok = stream.QueueLink(record) && ok;
    return ok;
  }
  template <class Object>
  bool Write(ObjectStream& stream, const Object& object) const {
    bool ok = true;
    for (const S& slot : object.*(this->member)) ok = stream.WriteLink(Base::Access::Target(slot)) && ok;
    return ok;
  }
  template <class Object>
  int32_t MoreBytes(const Object& object) const {
    return 4 * static_cast<int32_t>((object.*(this->member)).size());
  }
};

// SizedLinks(&SkinController::bones_): links of a list the class has sized.
template <class C, class S>
constexpr SizedLinkField<C, S> SizedLinks(std::vector<S> C::*member) {
  return {{member}};
}

// --- what a field says besides its bytes ---

// A member that is not stored, for a dump line or a parameter of its own.
template <class C, class M>
struct UnstoredField {
  static constexpr int32_t kBytes = 0;
  M C::*member;
  template <class Object>
  bool Read(ObjectStream&, Object&) const {
    return true;
  }
  template <class Object>
  bool Write(ObjectStream&, const Object&) const {
    return true;
  }
};
template <class C, class M>
constexpr UnstoredField<C, M> Unstored(M C::*member) {
  return {member};
}

namespace stream_fields_detail {

// The dump line of a member by its type, through the formatter of its kind;
// a numbered member with names shows its name (an empty line outside them).
template <class M>
char* FormatMember(const char* label, const M& value, const char* const* names, int32_t name_count) {
  if constexpr (std::is_same_v<M, bool>) {
    return FormatBool(label, value);
  } else if constexpr (std::is_enum_v<M> || std::is_same_v<M, int32_t> || std::is_same_v<M, int16_t> ||
                       std::is_same_v<M, uint16_t>) {
    const int32_t number = static_cast<int32_t>(value);
    return names ? FormatKeyword(label, names, name_count, number) : FormatInt(label, number);
  } else if constexpr (std::is_same_v<M, uint32_t>) {
    return FormatUnsigned(label, value);
  } else if constexpr (std::is_same_v<M, uint8_t>) {
    return FormatUnsignedChar(label, value);
  } else if constexpr (std::is_same_v<M, float>) {
    return FormatFloat(label, value);
  } else if constexpr (std::is_same_v<M, Vector2f>) {
    return FormatVector2(label, value);
  } else if constexpr (std::is_same_v<M, Vector3f>) {
    return FormatVector3(label, value);
  } else if constexpr (std::is_same_v<M, Quaternion>) {
    return FormatQuaternion(label, value);
  } else if constexpr (std::is_same_v<M, ColorRGB>) {
    return FormatColorRGB(label, value);
  } else {
    static_assert(std::is_same_v<M, BoundingSphere>, "a member kind without a dump line");
    return FormatBoundingSphere(label, value);
  }
}

// The parameter kind of a member by its type.
template <class M>
constexpr ParamKind ParamKindOf() {
  if constexpr (std::is_same_v<M, bool> || std::is_same_v<M, uint8_t>)
    return ParamKind::Byte;
  else if constexpr (std::is_same_v<M, int32_t> || std::is_enum_v<M>)
    return ParamKind::Int32;
  else if constexpr (std::is_same_v<M, float>)
    return ParamKind::Float;
  else if constexpr (std::is_same_v<M, Vector2f>)
    return ParamKind::Float2;
  else if constexpr (std::is_same_v<M, Quaternion>)
    return ParamKind::Quaternion;
  else {
    static_assert(std::is_same_v<M, Vector3f> || std::is_same_v<M, ColorRGB>, "a member kind without a parameter kind");
    return ParamKind::Float3;
  }
}

// The member type of a field's member pointer.
template <class P>
struct Pointee;
template <class C, class M>
struct Pointee<M C::*> {
  using Type = M;
};
template <class F>
using MemberType = typename Pointee<decltype(std::declval<F>().member)>::Type;

}  // namespace stream_fields_detail

// A field with its dump line: the label and the member's value.
template <class F>
struct DumpedField : F {
  const char* label;
  const char* const* names;
  int32_t name_count;
  template <class Object>
  char* DumpLine(const Object& object) const {
    return stream_fields_detail::FormatMember(label, object.*(this->member), names, name_count);
  }
};

// A field published in the parameter map under its ID, with the kind of its
// member's type unless one is given; element i of a fixed array under ID + i.
template <class F>
struct PublishedField : F {
  int32_t id;
  ParamKind kind;
  template <class Object>
  void Publish(Object& object) const {
    auto& value = object.*(this->member);
    if constexpr (std::is_array_v<std::remove_reference_t<decltype(value)>>) {
      for (int32_t i = 0; i < static_cast<int32_t>(std::size(value)); ++i) object.AddParameter(id + i, &value[i], kind);
    } else {
      object.AddParameter(id, &value, kind);
    }
  }
};

// An empty dump line between two fields' lines.
struct DumpBlank {
  static constexpr int32_t kBytes = 0;
  template <class Object>
  bool Read(ObjectStream&, Object&) const {
    return true;
  }
  template <class Object>
  bool Write(ObjectStream&, const Object&) const {
    return true;
  }
  template <class Object>
  char* DumpLine(const Object&) const {
    return DuplicateText("");
  }
};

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
template <class F>
using FieldOf = typename AsField<F>::Type;

}  // namespace stream_fields_detail

// Dumped("start =", &FogState::start), Dumped("mode =", kModeNames,
// StoredAs<int32_t>(&ShadeState::mode)).
template <class F>
constexpr auto Dumped(const char* label, F field) {
  return DumpedField<stream_fields_detail::FieldOf<F>>{stream_fields_detail::AsField<F>::Make(field), label, nullptr,
                                                       0};
}
template <class F, size_t N>
constexpr auto Dumped(const char* label, const char* const (&names)[N], F field) {
  return DumpedField<stream_fields_detail::FieldOf<F>>{stream_fields_detail::AsField<F>::Make(field), label, names,
                                                       static_cast<int32_t>(N)};
}
// DumpedFlag("flip x =", &EffectSpikes::aFlipX): a number shown as a flag,
// true when not 0.
template <class F>
struct FlagDumpedField : F {
  const char* label;
  template <class Object>
  char* DumpLine(const Object& object) const {
    return FormatBool(label, object.*(this->member) != 0);
  }
};
template <class F>
constexpr auto DumpedFlag(const char* label, F field) {
  return FlagDumpedField<stream_fields_detail::FieldOf<F>>{stream_fields_detail::AsField<F>::Make(field), label};
}

// Published(1375, &FogState::start), Published(1378, Dumped("color =", &FogState::color)).
template <class F>
constexpr auto Published(int32_t id, F field) {
  using Field = stream_fields_detail::FieldOf<F>;
  return PublishedField<Field>{
      stream_fields_detail::AsField<F>::Make(field), id,
      stream_fields_detail::ParamKindOf<std::remove_extent_t<stream_fields_detail::MemberType<Field>>>()};
}
template <class F>
constexpr auto Published(int32_t id, ParamKind kind, F field) {
  return PublishedField<stream_fields_detail::FieldOf<F>>{stream_fields_detail::AsField<F>::Make(field), id, kind};
}

namespace stream_fields_detail {
// An entry that queues, resolves, registers and writes links.
template <class F>
inline constexpr bool kHasLinks = requires {
  std::remove_cvref_t<F>::kLinks;
};

template <class... Fields, size_t... I>
constexpr auto PublishedFrom(int32_t first_id, std::index_sequence<I...>, Fields... fields) {
  return std::tuple{Published(first_id + static_cast<int32_t>(I), fields)...};
}
}  // namespace stream_fields_detail

// --- the list ---

// The fields in stored order. Read and Write visit every field, even after
// a failure (the stream then zeroes the rest), and return false once the
// stream has failed. A list with links reads with the object's link record.
template <class... Fields>
class StreamFieldList {
 public:
  // The stored bytes of the list, counted lists' links aside (see Bytes).
  static constexpr int32_t kBytes = (0 + ... + Fields::kBytes);
  static constexpr int32_t kCount = static_cast<int32_t>(sizeof...(Fields));
  static constexpr bool kHasLinks = (false || ... || stream_fields_detail::kHasLinks<Fields>);

  constexpr explicit StreamFieldList(Fields... fields) : fields_(fields...) {}

  template <class Object>
  bool Read(ObjectStream& stream, Object& object) const {
    static_assert(!kHasLinks, "a list with links reads with the link record");
    std::apply([&](const Fields&... field) { (field.Read(stream, object), ...); }, fields_);
    return !stream.Failed();
  }
  template <class Object>
  bool Read(ObjectStream& stream, LinkRecord& record, Object& object) const {
    Each([&](const auto& field) {
      if constexpr (stream_fields_detail::kHasLinks<decltype(field)>) {
        field.Read(stream, record, object);
      } else {
        field.Read(stream, object);
      }
    });
    return !stream.Failed();
  }
  template <class Object>
  bool Write(ObjectStream& stream, const Object& object) const {
    bool ok = true;
    std::apply([&](const Fields&... field) { ((ok = field.Write(stream, object) && ok), ...); }, fields_);
    return ok;
  }
  // The stored bytes of the object's part.
  template <class Object>
  int32_t Bytes(const Object& object) const {
    int32_t bytes = kBytes;
    Each([&](const auto& field) {
      if constexpr (stream_fields_detail::kHasLinks<decltype(field)>) bytes += field.MoreBytes(object);
    });
    return bytes;
  }
  // Resolves the links in the order Read queued them.
  template <class Object>
  void ResolveLinks(ObjectStream& stream, LinkRecord& record, Object& object) const {
    Each([&](const auto& field) {
      if constexpr (stream_fields_detail::kHasLinks<decltype(field)>) field.Resolve(stream, record, object);
    });
  }
  // Registers the linked objects in stored order.
  template <class Object>
  void CollectLinks(ObjectStream& stream, const Object& object) const {
    Each([&](const auto& field) {
      if constexpr (stream_fields_detail::kHasLinks<decltype(field)>) field.Collect(stream, object);
    });
  }
  // visit(target) for every link slot in stored order, null ones included.
  template <class Object, class Visit>
  void EachLink(const Object& object, Visit&& visit) const {
    Each([&](const auto& field) {
      if constexpr (stream_fields_detail::kHasLinks<decltype(field)>) field.EachTarget(object, visit);
    });
  }
  // The lazy dump node of every linked object present, in stored order,
  // after the node's children.
  template <class Object>
  void PutLinkDumps(DumpTree* node, const Object& object) const {
    int32_t index = node->ChildCount();
    EachLink(object, [&](::Object* target) {
      if (target) node->PutChild(index++, target->BuildDumpTree(false));
    });
  }
  // The lines of the dumped fields, in list order.
  template <class Object>
  DumpLines Lines(const Object& object) const {
    DumpLines lines;
    lines.reserve(static_cast<size_t>(kCount));
    Each([&](const auto& field) {
      if constexpr (requires { field.DumpLine(object); }) lines.push_back(field.DumpLine(object));
    });
    return lines;
  }
  // Enters the published fields in the object's parameter map.
  template <class Object>
  void Publish(Object& object) const {
    Each([&](const auto& field) {
      if constexpr (requires { field.Publish(object); }) field.Publish(object);
    });
  }

 private:
  template <class Visit>
  void Each(Visit&& visit) const {
    std::apply([&](const Fields&... field) { (visit(field), ...); }, fields_);
  }

  std::tuple<Fields...> fields_;
};

// A list from member pointers (&Class::member) and wrapped fields (StoredAs,
// Link, Dumped, Published, Unstored, DumpBlank).
template <class... Args>
constexpr auto StreamFields(Args... args) {
  return StreamFieldList<stream_fields_detail::FieldOf<Args>...>(stream_fields_detail::AsField<Args>::Make(args)...);
}

// The fields in stored order, published under consecutive IDs from first_id.
template <class... Args>
constexpr auto PublishedFrom(int32_t first_id, Args... args) {
  return std::apply([](auto... fields) { return StreamFields(fields...); },
                    stream_fields_detail::PublishedFrom(first_id, std::index_sequence_for<Args...>{}, args...));
}

// The stream part of a class whose record adds only its field list to the
// base's: defines StreamIn, StreamOut and StreamBytes.
#define QB_STREAM_FIELDS_ONLY(Class, Base, fields)                 \
  void Class::StreamIn(ObjectStream& stream, LinkRecord& record) { \
    Base::StreamIn(stream, record);                                \
    (fields).Read(stream, record, *this);                          \
  }                                                                \
  void Class::StreamOut(ObjectStream& stream) const {              \
    Base::StreamOut(stream);                                       \
    (fields).Write(stream, *this);                                 \
  }                                                                \
  int32_t Class::StreamBytes() const { return Base::StreamBytes() + (fields).Bytes(*this); }

// The link part of a class whose links are all in its list: defines
// ResolveLinks and CollectLinks.
#define QB_STREAM_LINKS_ONLY(Class, Base, fields)                      \
  void Class::ResolveLinks(ObjectStream& stream, LinkRecord& record) { \
    Base::ResolveLinks(stream, record);                                \
    (fields).ResolveLinks(stream, record, *this);                      \
  }                                                                    \
  bool Class::CollectLinks(ObjectStream& stream) {                     \
    if (!Base::CollectLinks(stream)) return false;                     \
    (fields).CollectLinks(stream, *this);                              \
    return true;                                                       \
  }

// The dump part of a class whose lines are its list's: the lines, then the
// base part (dump_base, usually the direct base) as child 0.
#define QB_STREAM_DUMP_ONLY(Class, DumpBase, fields)                                          \
  DumpTree* Class::BuildDumpTree(bool expand) {                                               \
    return DumpPart<Class, DumpBase>(this, expand, [this] { return (fields).Lines(*this); }); \
  }
// ... and the lazy dump nodes of its linked objects after the base part.
#define QB_STREAM_DUMP_WITH_LINKS(Class, DumpBase, fields)               \
  DumpTree* Class::BuildDumpTree(bool expand) {                          \
    return DumpPart<Class, DumpBase>(                                    \
        this, expand, [this] { return (fields).Lines(*this); },          \
        [this](DumpTree* node) { (fields).PutLinkDumps(node, *this); }); \
  }

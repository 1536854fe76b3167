/*
 * Moves a triangle mesh between levels of detail by applying or undoing edge-collapse records on
 * its own index array. The constructor either takes a ready array of records or has them built
 * from the containers, and a stream supplies them on loading. Each draw first walks from the
 * current record to the target one step at a time, and the base class then draws with the
 * quantities that the walk left. The current record must describe the present contents of the
 * index array, so loading checks it against the records and the records against the resolved
 * containers.
 */
#include "scenegraph/surfaces/clod_mesh.h"

#include <algorithm>
#include <cstdint>

#include "scenegraph/core/dump_tree.h"
#include "scenegraph/core/factory_map.h"
#include "scenegraph/core/object_stream.h"
#include "scenegraph/surfaces/clod_record_builder.h"

QB_OBJECT_ENROLL(ClodMesh)

namespace {

// The fixed part of a streamed record. The position list has its own length, so it is read and
// written separately, right after these fields.
constexpr auto kRecordFields =
    StreamFields(&EdgeCollapseRecord::kept, &EdgeCollapseRecord::thrown, &EdgeCollapseRecord::vertexQuantity,
                 &EdgeCollapseRecord::triangleQuantity, &EdgeCollapseRecord::indexCount);
// A record in memory: five counts and the position list's address.
constexpr int32_t kRecordMemoryBytes = 24;

// The builder sees these containers as flat float arrays with strides of 3, 3 and 2, so padding in
// an element type would shift every vertex after the first.
static_assert(sizeof(Vector3f) == 3 * sizeof(float) && sizeof(ColorRGB) == 3 * sizeof(float) &&
              sizeof(Vector2f) == 2 * sizeof(float));

// Whole elements in a container, zero for a null one. The lower bound of 1 keeps an element size
// of zero from dividing by zero; 36 bytes of 4-byte elements give 9.
int32_t CountOf(const SmartDataContainer* container) {
  return container ? container->GetByteSize() / std::max(container->GetElementSize(), 1) : 0;
}

// The builder reads the first `needed` elements of every container it gets.
template <class Container>
float* BuilderData(Container* container, int32_t needed, bool& short_container) {
  // An empty container counts as an absent attribute, not as a short one. Positions can't be
  // absent, so the constructor tests that case itself.
  if (container == nullptr || container->GetCount() < 1) return nullptr;
  if (container->GetCount() < needed) short_container = true;
  return reinterpret_cast<float*>(container->GetArray());
}

}  // namespace

ClodMesh::ClodMesh() = default;

ClodMesh::ClodMesh(int32_t vertex_quantity, SmartVector3fDataContainer* newVertices,
                   SmartVector3fDataContainer* newNormals, SmartColorRGBDataContainer* newColors,
                   SmartVector2fDataContainer* texture0, int32_t triangle_quantity, SmartIntDataContainer* newIndices,
                   int32_t record_quantity, EdgeCollapseRecord* newRecords)
    : TriMesh(vertex_quantity, newVertices, newNormals, newColors, texture0, triangle_quantity, newIndices) {
  // Ready records are adopted as they are, and neither the vertex order nor the indices are
  // touched.
  if (record_quantity >= 1 && newRecords != nullptr) {
    record_quantity_ = record_quantity;
    records_.reset(newRecords);
  } else {
    bool short_container = false;
    float* positions = BuilderData(newVertices, vertex_quantity, short_container);
    float* normal_data = BuilderData(newNormals, vertex_quantity, short_container);
    float* color_data = BuilderData(newColors, vertex_quantity, short_container);
    float* texture_data = BuilderData(texture0, vertex_quantity, short_container);
    int32_t* index_data = newIndices && newIndices->GetCount() > 0 ? newIndices->GetArray() : nullptr;
    // Only whole triangles count: 10 indices hold 3 triangles, so a quantity of 4 is short.
    if (triangle_quantity > 0 && CountOf(newIndices) / 3 < triangle_quantity) short_container = true;
    if (vertex_quantity > 0 && positions == nullptr) short_container = true;
    EdgeCollapseRecord* built = nullptr;
    if (short_container) {
      // Containers shorter than the quantities leave the mesh at full detail.
      ClodRecordBuilder::WholeMeshOnly(vertex_quantity, triangle_quantity, record_quantity_, built);
    } else {
      ClodRecordBuilder builder(vertex_quantity, positions, normal_data, color_data, texture_data,
                                triangle_quantity, index_data, record_quantity_, built);
    }
    records_.reset(built);
  }
  UpdateModelBound();
}

ClodMesh::~ClodMesh() = default;

int32_t ClodMesh::GetTargetRecord() { return target_record_; }

void ClodMesh::SetTargetRecord(int32_t record) {
  // Without records both limits are 0, so the target becomes 0 whatever was asked for.
  target_record_ = std::clamp(record, 0, std::max(record_quantity_ - 1, 0));
}

void ClodMesh::WritePositions(const EdgeCollapseRecord& record, int32_t value) {
  // The position list belongs to the record but the index container is shared, so each entry is
  // checked against the container's present length before it is written.
  if (record.indexPositions == nullptr || record.indexCount <= 0 || indices == nullptr) return;
  int32_t* list = indices->GetArray();
  const int32_t length = indices->GetCount();
  for (int32_t i = 0; i < record.indexCount; ++i) {
    const int32_t at = record.indexPositions[i];
    if (at >= 0 && at < length) list[at] = value;
  }
}

void ClodMesh::SelectRecord() {
  if (record_quantity_ <= 0 || records_ == nullptr) return;
  // A derived target outside the records is held at their ends.
  const int32_t target = std::clamp(GetTargetRecord(), 0, record_quantity_ - 1);
  current_record_ = std::clamp(current_record_, 0, record_quantity_ - 1);
  // Entering record k applies its collapse, hence the increment before the access. Record 0 is the
  // full mesh and holds no collapse to apply.
  while (current_record_ < target) {
    const EdgeCollapseRecord& record = records_[++current_record_];
    WritePositions(record, record.kept);
    vertexQuantity = record.vertexQuantity;
    triangleQuantity = record.triangleQuantity;
  }
  // Leaving record k undoes it first and then takes the quantities of k - 1. The steps must run in
  // reverse because records can rewrite the same entry: if one turned 7 into 4 and a later one 4
  // into 2, only undoing the later one first leads back to 7.
  while (current_record_ > target) {
    WritePositions(records_[current_record_], records_[current_record_].thrown);
    const EdgeCollapseRecord& now = records_[--current_record_];
    vertexQuantity = now.vertexQuantity;
    triangleQuantity = now.triangleQuantity;
  }
}

void ClodMesh::Draw(Renderer* renderer) {
  SelectRecord();
  TriMesh::Draw(renderer);
}

void ClodMesh::ChooseVboTypes() {
  TriMesh::ChooseVboTypes();
  if (HasData(indices.Get())) indices->SetVboType(SmartDataContainer::VBO_DYNAMIC);
}

// --- stream ---

void ClodMesh::StreamIn(ObjectStream& stream, LinkRecord& record) {
  TriMesh::StreamIn(stream, record);
  Fields().Read(stream, *this);
  // Old records go before anything can fail, so a read that stops early leaves a mesh with none.
  records_.reset();
  record_quantity_ = 0;
  int32_t quantity = 0;
  if (!stream.ReadCount(quantity, kRecordFields.kBytes)) return;
  // Selection starts from the current record and walks to the target.
  const int32_t last = std::max(quantity - 1, 0);
  // With no records the only index accepted is 0, the same value that SetTargetRecord would hold.
  if (current_record_ < 0 || current_record_ > last || target_record_ < 0 || target_record_ > last) {
    stream.Fail();
    return;
  }
  if (quantity == 0) return;
  auto records = std::make_unique<EdgeCollapseRecord[]>(static_cast<size_t>(quantity));
  for (int32_t k = 0; k < quantity; ++k) {
    EdgeCollapseRecord& r = records[k];
    if (!kRecordFields.Read(stream, r)) return;
    if (r.indexCount <= 0) continue;
    // Each position takes 4 bytes, so a count beyond the bytes left can't be genuine. Testing it
    // before the allocation keeps a damaged stream from asking for a huge block.
    if (r.indexCount > stream.BytesLeft() / 4) {
      stream.Fail();
      return;
    }
    r.indexPositions = std::make_unique<int32_t[]>(static_cast<size_t>(r.indexCount));
    if (!stream.ReadInt32s(r.indexPositions.get(), r.indexCount)) return;
  }
  // The array and its quantity are set together, and only once every record has been read in full.
  records_ = std::move(records);
  record_quantity_ = quantity;
}

bool ClodMesh::RecordsFitContainers() const {
  // A container link that names no record is null: nothing is read or
  // written through it (the draw skips a mesh without positions or indices),
  // so its size bounds no record.
  const int64_t index_count = indices ? CountOf(indices.Get()) : INT64_MAX;
  const int32_t vertex_count = vertices ? CountOf(vertices.Get()) : INT32_MAX;
  for (int32_t k = 0; k < record_quantity_; ++k) {
    const EdgeCollapseRecord& r = records_[k];
    if (r.vertexQuantity < 0 || r.triangleQuantity < 0) return false;
    if (3 * int64_t{r.triangleQuantity} > index_count || r.vertexQuantity > vertex_count) return false;
    // Record 0 describes no collapse and its kept and thrown vertices may be -1, so only its
    // quantities are tested.
    if (k == 0) continue;
    if (r.kept < 0 || r.kept >= vertex_count || r.thrown < 0 || r.thrown >= vertex_count) return false;
    for (int32_t i = 0; i < r.indexCount; ++i)
      if (r.indexPositions[i] < 0 || r.indexPositions[i] >= index_count) return false;
  }
  return true;
}

void ClodMesh::ResolveLinks(ObjectStream& stream, LinkRecord& record) {
  // The base checks every index against the vertex quantity, but past record
  // 0 the entries of removed triangles still name vertices of the full mesh.
  const int32_t in_use = vertexQuantity;
  // For example, a mesh saved at 60 of 100 vertices may still hold index 90 in a removed triangle;
  // the check has to run against 100. The saved quantity is put back straight afterwards.
  if (record_quantity_ > 0) vertexQuantity = std::max(vertexQuantity, records_[0].vertexQuantity);
  TriMesh::ResolveLinks(stream, record);
  vertexQuantity = in_use;
  if (!RecordsFitContainers()) stream.Fail();
}

bool ClodMesh::CollectLinks(ObjectStream& stream) { return TriMesh::CollectLinks(stream); }

void ClodMesh::StreamOut(ObjectStream& stream) const {
  TriMesh::StreamOut(stream);
  Fields().Write(stream, *this);
  stream.WriteInt32(record_quantity_);
  for (int32_t k = 0; k < record_quantity_; ++k) {
    const EdgeCollapseRecord& r = records_[k];
    kRecordFields.Write(stream, r);
    if (r.indexCount > 0) stream.WriteInt32s(r.indexPositions.get(), r.indexCount);
  }
}

int32_t ClodMesh::StreamBytes() const {
  // Must match what StreamOut writes: the base part, the two record indices, 4 bytes for the
  // quantity, then each record with its positions.
  int32_t bytes = TriMesh::StreamBytes() + Fields().kBytes + 4;
  for (int32_t k = 0; k < record_quantity_; ++k)
    bytes += kRecordFields.kBytes + 4 * std::max(records_[k].indexCount, 0);
  return bytes;
}

int32_t ClodMesh::MemoryBytes() const {
  // The base total already includes the size of a TriMesh object, which is exchanged here for the
  // size of this class.
  int32_t bytes = TriMesh::MemoryBytes() - static_cast<int32_t>(sizeof(TriMesh)) + static_cast<int32_t>(sizeof(ClodMesh));
  for (int32_t k = 0; k < record_quantity_; ++k)
    bytes += kRecordMemoryBytes + 4 * std::max(records_[k].indexCount, 0);
  return bytes;
}

DumpTree* ClodMesh::BuildDumpTree(bool expand) { return DumpPart<ClodMesh, TriMesh>(this, expand); }

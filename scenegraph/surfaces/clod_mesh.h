// A triangle mesh whose level of detail is chosen from a precomputed
// sequence of edge collapses. Before each draw it walks from its current
// record to its target record, rewriting index entries in place, and then
// draws as a TriMesh.
#pragma once
#include <cstdint>
#include <memory>

#include "scenegraph/core/stream_fields.h"
#include "scenegraph/scene/tri_mesh.h"

// One collapse step: the thrown vertex merges into the kept one; the
// quantities are those in use once the step is applied; the positions are
// the entries of the flat index array that hold the thrown vertex before
// the step and the kept vertex after it.
struct EdgeCollapseRecord {
  int32_t kept = -1;
  int32_t thrown = -1;
  int32_t vertexQuantity = 0;
  int32_t triangleQuantity = 0;
  int32_t indexCount = 0;
  std::unique_ptr<int32_t[]> indexPositions;
};

class ClodMesh : public TriMesh {
  QB_OBJECT_LINKED(ClodMesh)

  ClodMesh();
  // Shares the containers. Without records (a quantity below 1) the records
  // are built from the mesh, which reorders its vertex data and rewrites its
  // indices in place; otherwise the mesh owns the given array.
  ClodMesh(int32_t vertex_quantity, SmartVector3fDataContainer* newVertices,
           SmartVector3fDataContainer* newNormals, SmartColorRGBDataContainer* newColors,
           SmartVector2fDataContainer* texture0, int32_t triangle_quantity, SmartIntDataContainer* newIndices,
           int32_t record_quantity, EdgeCollapseRecord* newRecords);

  // Moves to the target record, then draws as a TriMesh.
  void Draw(Renderer* renderer) override;
  // The index buffer is uploaded again before each draw, since selection
  // rewrites it.
  void ChooseVboTypes() override;

  // The record to show at the next draw.
  virtual int32_t GetTargetRecord();

  // Applies or undoes records until the current record is the target (held
  // within the records).
  void SelectRecord();

  int32_t GetCurrentRecord() const { return current_record_; }
  int32_t GetRecordQuantity() const { return record_quantity_; }
  const EdgeCollapseRecord* GetRecords() const { return records_.get(); }
  // For tools that store a mesh at a chosen level; held within the records.
  void SetTargetRecord(int32_t record);

 protected:
  ~ClodMesh() override;

 private:
  static constexpr auto Fields() { return StreamFields(&ClodMesh::current_record_, &ClodMesh::target_record_); }
  // The records agree with the resolved containers.
  bool RecordsFitContainers() const;
  void WritePositions(const EdgeCollapseRecord& record, int32_t value);

  int32_t current_record_ = 0;
  int32_t target_record_ = 0;
  int32_t record_quantity_ = 0;
  std::unique_ptr<EdgeCollapseRecord[]> records_;
};

// The CgFX state kind: an effect taken from a player file of the effect-file
// family, found by the state's own name. The state keeps one value record per
// parameter the effect reports, binds the standard matrix and eye semantics
// to them, hands the frame's matrices over before each draw, and lets the
// mesh draw run the effect's passes. Only a state linked to the player does
// any of this; otherwise it is inert and geometry draws in one pass.
#pragma once
#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/cgfx/cgfx_effect.h"
#include "scenegraph/math/matrix4f.h"
#include "scenegraph/scene/render_state.h"

// The value record of one effect parameter: the descriptor as the effect
// reported it (its strings copied), a dirty flag, and storage of at least
// kMinimumBytes, whatever the parameter's size, so that a full matrix or a
// controller's value always fits.
class CgFXParameter {
 public:
  static constexpr int32_t kMinimumBytes = 64;

  // Type 5 gets a buffer of max(element count, kMinimumBytes) bytes.
  explicit CgFXParameter(const CgFXParameterDesc& desc);
  CgFXParameter(const CgFXParameter&) = delete;
  CgFXParameter& operator=(const CgFXParameter&) = delete;

  void* GetValue() { return buffer_ ? buffer_.get() : static_cast<void*>(inline_); }
  int32_t StorageBytes() const { return storage_bytes_; }

  // The strings point at the record's own copies (null stays null).
  CgFXParameterDesc desc;
  bool dirty = false;

 private:
  std::string name_, semantic_;
  alignas(16) uint8_t inline_[kMinimumBytes] = {};
  std::unique_ptr<uint8_t[]> buffer_;
  int32_t storage_bytes_ = kMinimumBytes;
};

class FileHandleC;

class CgFXState : public RenderState {
  QB_OBJECT_TYPE(CgFXState)

  // The standard semantics, in slot order.
  enum Semantic : int32_t {
    WORLD = 0, WORLD_T, WORLD_I, WORLD_IT,
    VIEW, VIEW_T, VIEW_I, VIEW_IT,
    PROJECTION, PROJECTION_T, PROJECTION_I, PROJECTION_IT,
    WORLD_VIEW, WORLD_VIEW_T, WORLD_VIEW_I, WORLD_VIEW_IT,
    WORLD_VIEW_PROJECTION, WORLD_VIEW_PROJECTION_T, WORLD_VIEW_PROJECTION_I, WORLD_VIEW_PROJECTION_IT,
    EYE_POS,
    kSemanticCount
  };
  static const char* const kSemanticNames[kSemanticCount];

  // Effects hold at most this many parameter slots; a handle beyond them
  // (or a parameter count above it) is not taken.
  static constexpr int32_t kMaxSlots = 65536;
  // The largest byte buffer a type 5 parameter may ask for.
  static constexpr int32_t kMaxBufferBytes = 1 << 20;

  CgFXState();
  int32_t GetStateType() const override { return CGFX; }
  int32_t MemoryBytes() const override;
  DumpTree* BuildDumpTree(bool expand) override;

  // The record's value address; null for an id without one or a kind wider
  // than the record's storage. The value is handed to the effect again at the
  // next preparation, since whoever asks for it (a controller) is about to
  // write it.
  void* FindParameter(int32_t id, ParamKind kind) override;
  // The save index of the effect file, or -1, while linked to the player.
  int32_t SavePlayerData(FileSaverC& saver) override;
  // Reads that index and leaves the loader a patch for the handle; records
  // are built at the first GetEffectInterface that finds the effect.
  int32_t LoadPlayerData(FileLoaderC& loader) override;
  // Finds the effect file by the state's name and builds the records; 1
  // without a name.
  int32_t BindPlayerResources(PlayerContext* context) override;
  void CollectFileReferences(std::vector<FileHandleC*>& files) override;
  int32_t ExportParameters(PlayerContext* context) override;

  // The effect of the file's importable; null while unlinked, without a file,
  // or when the importable is of another family. Builds the records first
  // when they were not built for this file and effect.
  virtual CgFXEffectInterface* GetEffectInterface();
  // Rebuilds the records and semantic bindings from the effect's table.
  virtual void EnumerateParameters();
  // Hands every dirty record's value to the effect.
  virtual void ApplyParameters();
  virtual void ClearParameters();
  // Stores the record at its handle's slot, which owns it from then on;
  // false (and the record deleted) for a handle outside the slots.
  virtual bool SetParameterRecord(CgFXParameter* record, int32_t handle);
  // Copies the context's matrices, their products and the eye position into
  // the records of the bound semantics and marks them dirty.
  virtual void UploadMatrices(PlayerContext* context);

  // The handle bound to a semantic, -1 for none.
  int32_t SemanticHandle(Semantic semantic) const { return semanticHandles_[semantic]; }
  const std::vector<std::unique_ptr<CgFXParameter>>& ParameterRecords() const { return parameters_; }

  // Null until bound; owned by the player's file list. A composition load
  // patches it once the whole document is read.
  FileHandleC* effectFile = nullptr;

 protected:
  ~CgFXState() override;

 private:
  // The effect as the file holds it now, without building anything.
  CgFXEffectInterface* CurrentEffect() const;
  CgFXParameter* RecordAt(int32_t handle) const {
    if (handle < 0 || static_cast<size_t>(handle) >= parameters_.size()) return nullptr;
    return parameters_[static_cast<size_t>(handle)].get();
  }
  // Copies size bytes into the record bound to the semantic, if any.
  void Upload(Semantic semantic, const void* value, size_t size) {
    CgFXParameter* record = RecordAt(semanticHandles_[semantic]);
    if (record == nullptr) return;
    std::memcpy(record->GetValue(), value, size);
    record->dirty = true;
  }
  // The same with the matrix's transpose, written in place.
  void UploadTransposed(Semantic semantic, const Matrix4f& matrix);

  std::vector<std::unique_ptr<CgFXParameter>> parameters_;
  std::array<int32_t, kSemanticCount> semanticHandles_;
  // What the records were built from; a new file or effect rebuilds them.
  const FileHandleC* builtForFile_ = nullptr;
  const CgFXEffectInterface* builtForEffect_ = nullptr;
};

/*
 * Keeps a local record of each usable parameter of an effect file and sends changed values to the
 * effect. EnumerateParameters builds the records in a table indexed by parameter handle, and notes
 * which handle carries each known matrix or eye-position semantic. Writers such as FindParameter
 * and UploadMatrices change a record and mark it dirty; ApplyParameters later sends the dirty
 * ones. GetEffectInterface rebuilds the table when the file or its effect has changed, which
 * discards the old records and pointers into them.
 */
#include "scenegraph/scene/cgfx_state.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "engine/classes/class_ids.h"
#include "engine/io/file_loader.h"
#include "engine/io/file_saver.h"
#include "engine/model/cgfx_importable.h"
#include "engine/model/file_handle.h"
#include "platform/debug.h"
#include "scenegraph/core/dump_tree.h"
#include "scenegraph/core/factory_map.h"
#include "scenegraph/core/object_stream.h"
#include "scenegraph/core/player_context.h"
#include "scenegraph/core/player_file.h"
#include "scenegraph/math/matrix_arrays.h"
#include "scenegraph/scene/draw_path.h"

QB_OBJECT_ENROLL(CgFXState)

const char* const CgFXState::kSemanticNames[kSemanticCount] = {
    "World",         "WorldT",         "WorldI",         "WorldIT",         "View",
    "ViewT",         "ViewI",          "ViewIT",         "Projection",      "ProjectionT",
    "ProjectionI",   "ProjectionIT",   "WorldView",      "WorldViewT",      "WorldViewI",
    "WorldViewIT",   "WorldViewProjection", "WorldViewProjectionT", "WorldViewProjectionI",
    "WorldViewProjectionIT", "EyePos"};

namespace {

// Copies a string the effect owns; null stays null.
const char* Keep(std::string& copy, const char* text) {
  if (text == nullptr) return nullptr;
  copy = text;
  // The pointer holds only while the copy lives unchanged. The table holds records by unique_ptr,
  // so resizing it does not move their strings.
  return copy.c_str();
}

int32_t ElementBytes(int32_t type) { return type == kCgFXTypeBytes || type == kCgFXTypeBuffer ? 1 : 4; }

// (n, 0, 0, 0) and (n, n, 0, 0) for n = 1 to 4, and (1, 1, 1, 1); any
// dimensions for a byte buffer.
bool KnownDimensions(const CgFXParameterDesc& desc) {
  if (desc.type == kCgFXTypeBuffer) return true;
  const int32_t* d = desc.dimensions;
  // Has to come before the next test, which rejects a nonzero third dimension. After it, (3, 0, 0,
  // 0) and (4, 4, 0, 0) pass, while (3, 4, 0, 0) does not.
  if (d[0] == 1 && d[1] == 1 && d[2] == 1 && d[3] == 1) return true;
  if (d[0] < 1 || d[0] > 4 || d[2] != 0 || d[3] != 0) return false;
  return d[1] == 0 || d[1] == d[0];
}

// Whether the element count fits the storage a record of the descriptor gets.
bool CountFits(const CgFXParameterDesc& desc) {
  if (desc.elementCount < 0) return false;
  if (desc.type == kCgFXTypeBuffer) return desc.elementCount <= CgFXState::kMaxBufferBytes;
  // The product is taken in 64 bits: a count of 2^30 four-byte elements would wrap to 0 in 32 bits
  // and seem to fit.
  return int64_t{desc.elementCount} * ElementBytes(desc.type) <= CgFXParameter::kMinimumBytes;
}

constexpr char kUnknownParameter[] = "Unknown CgFX parameter %s:%s !\n";
constexpr char kUnknownDimension[] = "Unknown dimension of CgFX parameter %s:%s !\n";

// Names and semantics are the effect's text: arguments, never the format.
void Report(const char* format, const CgFXParameterDesc& desc) {
  const char* name = desc.name ? desc.name : "Unknown";
  const char* semantic = desc.semantic ? desc.semantic : "Unknown";
  // The first call only measures the text. The second is given one byte more than the string's
  // size, for the terminator, which falls on the string's own closing null.
  const int length = std::snprintf(nullptr, 0, format, name, semantic);
  if (length < 0) return;
  std::string text(static_cast<size_t>(length), '\0');
  std::snprintf(text.data(), text.size() + 1, format, name, semantic);
  platform::debug_output(text.c_str());
}

}  // namespace

// --- CgFXParameter ---

CgFXParameter::CgFXParameter(const CgFXParameterDesc& source) : desc(source) {
  // The copied descriptor still points at the effect's text; both pointers are moved to the
  // record's own strings so that it does not depend on how long the effect keeps them.
  desc.name = Keep(name_, source.name);
  desc.semantic = Keep(semantic_, source.semantic);
  if (desc.type == kCgFXTypeBuffer) {
    // Even an empty or very short buffer gets the minimum size, and the trailing parentheses fill
    // it with zeros.
    storage_bytes_ = std::max(desc.elementCount, kMinimumBytes);
    buffer_.reset(new uint8_t[static_cast<size_t>(storage_bytes_)]());
  }
}

// --- CgFXState ---

CgFXState::CgFXState() { semanticHandles_.fill(-1); }

CgFXState::~CgFXState() { ClearParameters(); }

int32_t CgFXState::MemoryBytes() const { return ObjectMemoryBytes<CgFXState>(*this); }

DumpTree* CgFXState::BuildDumpTree(bool expand) { return DumpPart<CgFXState, Object>(this, expand); }

// Hands out writable storage, so the record is marked dirty at once, whether or not the caller
// writes. A record smaller than the requested kind gives null, which keeps the caller from writing
// past its end. The pointer is good until the records are next rebuilt.
void* CgFXState::FindParameter(int32_t id, ParamKind kind) {
  CgFXParameter* record = RecordAt(id);
  if (record == nullptr || record->StorageBytes() < ParamKindBytes(kind)) return nullptr;
  record->dirty = true;
  return record->GetValue();
}

int32_t CgFXState::SavePlayerData(FileSaverC& saver) {
  if (!PlayerLink()) return 0;
  // No effect file is written as -1, which LoadPlayerData reads back as nothing to patch.
  const int32_t index = effectFile ? effectFile->get_save_index() : -1;
  return saver.write(&index, 4);
}

int32_t CgFXState::LoadPlayerData(FileLoaderC& loader) {
  if (!PlayerLink()) return 0;
  int32_t index = -1;
  const int32_t result = loader.read(&index, 4);
  if (result == 0 && index != -1) loader.add_patch(&effectFile, index);
  // The patch lands only once the whole document is read; the effect found
  // then gets its records at the first draw.
  EnumerateParameters();
  return result;
}

// Without a name the result is 1 and the effect file stays as it was. With a name the result is 0
// even if no file is found; the records are then simply cleared.
int32_t CgFXState::BindPlayerResources(PlayerContext* context) {
  if (!PlayerLink()) return 0;
  if (GetName() == nullptr) return 1;
  effectFile = find_player_file(context, GetName(), EFFECT_FILE_SUPERCLASS_ID, NULL_CLASSID);
  EnumerateParameters();
  return 0;
}

void CgFXState::CollectFileReferences(std::vector<FileHandleC*>& files) {
  if (effectFile) files.push_back(effectFile);
}

int32_t CgFXState::ExportParameters(PlayerContext*) { return 0; }

QB_DRAW_PATH CgFXEffectInterface* CgFXState::CurrentEffect() const {
  if (!PlayerLink() || effectFile == nullptr) return nullptr;
  ImportableC* importable = effectFile->get_importable();
  // Only an importable of the effect-file family has the added operation.
  if (importable == nullptr || importable->get_super_class_id() != EFFECT_FILE_SUPERCLASS_ID) return nullptr;
  return static_cast<CgFXImportableC*>(importable)->get_effect_interface();
}

QB_DRAW_PATH CgFXEffectInterface* CgFXState::GetEffectInterface() {
  CgFXEffectInterface* effect = CurrentEffect();
  // Both are compared because the same file can come to offer a different effect, and the records
  // belong to one particular pair. Without an effect nothing is compared and the old records stay.
  if (effect && (builtForFile_ != effectFile || builtForEffect_ != effect)) {
    EnumerateParameters();
    effect = CurrentEffect();
  }
  return effect;
}

void CgFXState::EnumerateParameters() {
  ClearParameters();
  CgFXEffectInterface* effect = CurrentEffect();
  if (effect == nullptr) return;
  // Noted before the parameters are counted, so an effect that has none, or fails to count them,
  // is not enumerated again on each GetEffectInterface call.
  builtForFile_ = effectFile;
  builtForEffect_ = effect;
  int32_t count = 0;
  if (effect->GetParameterCount(&count) < 0 || count <= 0) return;
  // No more parameters can have records than there are slots.
  count = std::min(count, kMaxSlots);

  // The first pass finds the highest usable handle to size the table. Handles 0, 2 and 5 give six
  // slots, of which 1, 3 and 4 stay null; with no usable handle the table is empty.
  int32_t largest = -1;
  for (int32_t i = 0; i < count; ++i) {
    CgFXParameterDesc desc{};
    if (effect->GetParameterDesc(i, &desc) < 0) continue;
    if (desc.handle >= 0 && desc.handle < kMaxSlots) largest = std::max(largest, desc.handle);
  }
  parameters_.resize(static_cast<size_t>(largest + 1));

  for (int32_t i = 0; i < count; ++i) {
    CgFXParameterDesc desc{};
    if (effect->GetParameterDesc(i, &desc) < 0) continue;
    // The descriptor is fetched anew in this pass, so its handle is checked against the real table
    // size. A rejected parameter is reported and skipped, and the rest still get their records.
    if (desc.type < kCgFXTypeFirst || desc.type > kCgFXTypeLast ||
        desc.handle < 0 || static_cast<size_t>(desc.handle) >= parameters_.size()) {
      Report(kUnknownParameter, desc);
      continue;
    }
    if (!KnownDimensions(desc) || !CountFits(desc)) {
      Report(kUnknownDimension, desc);
      continue;
    }
    auto* record = new CgFXParameter(desc);
    // Starts the record with the effect's current value. CountFits has already ensured that this
    // many elements fit the storage.
    effect->GetParameterValue(desc.handle, record->GetValue(), desc.elementCount);
    // Points into the record's own string and stays valid after the next line, because the handle
    // was checked above and the table therefore keeps the record.
    const char* semantic = record->desc.semantic;
    SetParameterRecord(record, desc.handle);
    if (semantic == nullptr) continue;
    for (int32_t s = 0; s < kSemanticCount; ++s) {
      if (std::strcmp(semantic, kSemanticNames[s]) == 0) {
        // The position in kSemanticNames is the Semantic value. If two parameters share a
        // semantic, the later one takes it.
        semanticHandles_[static_cast<size_t>(s)] = desc.handle;
        break;
      }
    }
  }
}

void CgFXState::ApplyParameters() {
  // Must come before the loop, since it may rebuild the very table being walked.
  CgFXEffectInterface* effect = GetEffectInterface();
  if (effect == nullptr) return;
  for (const std::unique_ptr<CgFXParameter>& record : parameters_) {
    if (!record || !record->dirty) continue;
    record->dirty = false;
    effect->SetParameterValue(record->desc.handle, record->GetValue(), record->desc.elementCount);
  }
}

void CgFXState::ClearParameters() {
  parameters_.clear();
  semanticHandles_.fill(-1);
  // With the pair forgotten, the next GetEffectInterface that finds an effect enumerates it again.
  builtForFile_ = nullptr;
  builtForEffect_ = nullptr;
}

bool CgFXState::SetParameterRecord(CgFXParameter* record, int32_t handle) {
  // Ownership is taken before the check, so a record refused for its handle is deleted here and
  // the caller must not use it again.
  std::unique_ptr<CgFXParameter> owned(record);
  if (handle < 0 || static_cast<size_t>(handle) >= parameters_.size()) return false;
  parameters_[static_cast<size_t>(handle)] = std::move(owned);
  return true;
}

void CgFXState::UploadTransposed(Semantic semantic, const Matrix4f& matrix) {
  CgFXParameter* record = RecordAt(semanticHandles_[semantic]);
  if (record == nullptr) return;
  TransposeMatrix4(matrix.m, static_cast<float*>(record->GetValue()));
  record->dirty = true;
}

void CgFXState::UploadMatrices(PlayerContext* context) {
  if (context == nullptr) return;
  // The context keeps every form of World, View and Projection.
  static constexpr PlayerContext::Matrix kPlain[] = {PlayerContext::WORLD, PlayerContext::VIEW,
                                                     PlayerContext::PROJECTION};
  for (int32_t m = 0; m < 3; ++m) {
    for (int32_t form = 0; form < PlayerContext::kFormCount; ++form) {
      // Each matrix has four consecutive semantics: plain, transposed, inverse and inverse
      // transposed. View is m = 1, so its inverse, form 2, lands on 6, which is ViewI. The Form
      // values must keep this order.
      Upload(static_cast<Semantic>(4 * m + form),
             context->Get(kPlain[m], static_cast<PlayerContext::Form>(form)).m, sizeof(Matrix4f::m));
    }
  }
  // The products, with their forms, only for an effect that asks for one.
  auto upload_forms = [this](Semantic first, const Matrix4f& product) {
    // One inversion serves both the inverse and its transposed form.
    const Matrix4f inverse = product.Inverse();
    Upload(first, product.m, sizeof product.m);
    UploadTransposed(static_cast<Semantic>(first + 1), product);
    Upload(static_cast<Semantic>(first + 2), inverse.m, sizeof inverse.m);
    UploadTransposed(static_cast<Semantic>(first + 3), inverse);
  };
  auto wanted = [this](Semantic first) {
    for (int32_t s = first; s < first + 4; ++s)
      if (semanticHandles_[static_cast<size_t>(s)] != -1) return true;
    return false;
  };
  const Matrix4f& world = context->Get(PlayerContext::WORLD);
  const Matrix4f& view = context->Get(PlayerContext::VIEW);
  const bool world_view = wanted(WORLD_VIEW), world_view_projection = wanted(WORLD_VIEW_PROJECTION);
  if (world_view || world_view_projection) {
    // World applies first, then view, then projection, so the product is built from the right. It
    // is needed even when only the world-view-projection forms are wanted.
    const Matrix4f view_world = Matrix4f::Multiply(view, world);
    if (world_view) upload_forms(WORLD_VIEW, view_world);
    if (world_view_projection)
      upload_forms(WORLD_VIEW_PROJECTION, Matrix4f::Multiply(context->Get(PlayerContext::PROJECTION), view_world));
  }
  Upload(EYE_POS, context->eyePosition, sizeof context->eyePosition);
}

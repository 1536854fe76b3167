// A GL context for the glGet checks, the effect driven as an editing host
// drives it, and chunk round trips through the memory writer and reader.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "engine/io/file_loader.h"
#include "engine/io/file_saver.h"
#include "engine/model/param_kinds.h"
#include "plugins/renderstate/render_state_effect.h"
#include "plugins/renderstate/render_state_kinds.h"
#include "engine/player/document.h"
#include "tests/support/gl_window.h"
#include "tests/support/released.h"

namespace rs_test {

using Bytes = std::vector<uint8_t>;
inline constexpr const char* kMagic = kCompositionMagic;
inline constexpr int kMagicLength = kCompositionMagicLength;
inline constexpr uint32_t kWrapper = 0x7F00;

// A fresh context per test; entry points a test overrode return to GL's own.
class GlTest : public test_support::GlContextTest {
 protected:
  void TearDown() override {
    renderstate::override_entry_points(nullptr);
    GlContextTest::TearDown();
  }
};

using test_support::Released;

inline ParamIntC* int_param(GizmoC* gizmo, int index) {
  ParamC* param = gizmo->get_param(index);
  return param && param->get_type() == 1 ? static_cast<ParamIntC*>(param) : nullptr;
}

// Sets an int parameter of "Commands" and tells the gizmo, as a host does.
inline void set_command_param(RenderStateEffectC* effect, int id, int value) {
  auto* commands = static_cast<RenderStateGizmoC*>(effect->get_gizmo(0));
  auto* param = static_cast<ParamIntC*>(commands->find_param(id));
  ASSERT_NE(param, nullptr) << "no Commands parameter " << id;
  param->set_value(0, &value);
  commands->notify_changed(id, 0);
}

// "Command" set to command and the listed kinds switched on.
inline void set_states(RenderStateEffectC* effect, int command, std::initializer_list<int> kinds) {
  set_command_param(effect, 0, command);
  for (int kind : kinds) set_command_param(effect, kind + 1, 1);
}

inline void set_int(GizmoC* gizmo, int index, int value) {
  auto* param = int_param(gizmo, index);
  ASSERT_NE(param, nullptr);
  param->set_value(0, &value);
}

inline void set_float(GizmoC* gizmo, int index, float value) {
  ParamC* param = gizmo->get_param(index);
  ASSERT_TRUE(param && param->get_type() == 2);
  static_cast<ParamFloatC*>(param)->set_value(0, &value);
}

inline void set_color(GizmoC* gizmo, int index, ColorC value) {
  ParamC* param = gizmo->get_param(index);
  ASSERT_TRUE(param && param->get_type() == 5);
  static_cast<ParamColorC*>(param)->set_value(0, &value);
}

// The object's chunks inside one wrapper chunk.
template <class T>
Bytes save_bytes(T* object, int* result = nullptr) {
  MemorySaverC saver;
  saver.open_memory(kMagic, kMagicLength);
  saver.begin_chunk(kWrapper, 1);
  int code = object->save(&saver);
  if (result) *result = code;
  saver.end_chunk();
  saver.close();
  return Bytes(saver.get_data(), saver.get_data() + saver.get_size());
}

// Loads the wrapper chunk's contents into the object; messages are collected.
template <class T>
int load_bytes(T* object, const Bytes& bytes, std::vector<std::string>* messages = nullptr) {
  MemoryLoaderC loader(nullptr);
  if (loader.open_memory(bytes.data(), static_cast<int64_t>(bytes.size()), kMagic, kMagicLength) != 0)
    return -1;
  int code = loader.open_chunk();
  if (code != 0) return code;
  code = object->load(&loader);
  loader.close_chunk();
  if (messages)
    for (int i = 0; i < loader.get_message_count(); ++i) messages->push_back(loader.get_message(i));
  return code;
}

inline Released<RenderStateEffectC> new_effect() {
  return Released<RenderStateEffectC>(static_cast<RenderStateEffectC*>(render_state_desc()->create()));
}

}  // namespace rs_test

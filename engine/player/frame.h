// One frame of a composition, shared by the player's main loop, the capture
// tool and the nested-composition plug-ins, so all of them draw by the same
// rules: layers from the last index down to 0 (layer 0 ends on top), and
// within a layer its effects from the last index down.
#pragma once
#include <cstdint>
#include <functional>

class DeviceContextC;
class GraphicsDeviceC;
class SceneC;
class TimeContextC;

// The effects of every active layer at time t (ticks). An inactive layer skips
// all its effects; null layers and null effects are passed over. An effect is
// rendered at t - layer offset - effect offset when its own segment is active
// at t - layer offset.
void render_layers(SceneC& scene, int32_t t, DeviceContextC* devices, TimeContextC* time_context);

// A whole frame on one graphics device: frame value 1, activate, begin_frame,
// clear with the layout colour, begin_draw, the layers, end_draw, end_frame
// and flush. before_flush, when given, runs just before the flush, while the
// frame is still in the back buffer (past the swap its content is undefined).
void render_frame(GraphicsDeviceC& device, SceneC& scene, int32_t t, DeviceContextC* devices,
                  TimeContextC* time_context, const std::function<void()>& before_flush = {});

// The same frame up to end_frame, left in the back buffer: no flush.
void draw_frame(GraphicsDeviceC& device, SceneC& scene, int32_t t, DeviceContextC* devices,
                TimeContextC* time_context);

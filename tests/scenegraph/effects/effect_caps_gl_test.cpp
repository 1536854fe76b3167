// Each effect with every stored count at its cap, drawn for real: a frame
// stays within 64 MiB of resident memory above what the process held before
// it (the peak, as the image bomb test measures it). Each case runs in a
// child process of its own window, so that one case's peak is not another's:
// this binary again, started afresh (a fork of a process that holds a
// context would share its library's locks), running only the case.
#include <GL/glew.h>
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "devices/opengl/gl_start.h"
#include "platform/gl_window.h"
#include "platform/random.h"
#include "scenegraph/effects/effect_billboard_with_trail.h"
#include "scenegraph/effects/effect_metaballs.h"
#include "scenegraph/effects/effect_stream.h"
#include "scenegraph/effects/effect_tcb_curves.h"
#include "scenegraph/effects/effect_tex_displacement.h"
#include "scenegraph/render/gl_drawing_seam.h"
#include "scenegraph/scene_graph_classes.h"
#include "tests/scenegraph/effects/effect_test_support.h"
#include "tests/support/process_status.h"

namespace {

constexpr uint64_t kMiB = uint64_t(1) << 20;
constexpr uint64_t kPeakAllowed = 64 * kMiB;
constexpr int kSide = 256;

double cpu_milliseconds() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return double(now.tv_sec) * 1e3 + double(now.tv_nsec) * 1e-6;
}

// The effect on a mesh of its own, as the caller sets it up; both frames
// drawn, the first building what the effect keeps.
using MakeEffect = std::function<EffectState*()>;

struct ChildResult {
  bool drawn = false;
  uint64_t peakGrowth = ~uint64_t(0);
  // The slower frame's processor time, all threads (the renderer's too):
  // shown, not judged, and steadier than the clock on a busy machine.
  double frameMilliseconds = 0;
};


struct CapsRow {
  const char* what;
  MakeEffect make;
};

const std::vector<CapsRow>& caps_rows() {
  static const std::vector<CapsRow> rows = {
      {"flares: the most threads of the most flares, every one on screen",
       [] {
         platform::seed(1);
         auto* stream = new EffectStream;
         stream->threads = EffectStream::kMaxThreads;
         stream->flares = EffectStream::kMaxFlares;
         stream->radius = 30.0f;
         stream->length = 100.0f;
         return static_cast<EffectState*>(stream);
       }},
      {"relief: the most cells, all raised",
       [] {
         auto* relief = new EffectTexDisplacement;
         relief->columns = 128;
         relief->rows = 128;
         static_assert(128 * 128 == EffectTexDisplacement::kMaxCells);
         relief->gridWidth = relief->gridHeight = 150.0f;
         relief->heightScale = 10.0f;
         return static_cast<EffectState*>(relief);
       }},
      {"metaballs: the most cells, eight large balls",
       [] {
         auto* blobs = new EffectMetaballs;
         blobs->maxResolutionX = blobs->maxResolutionY = blobs->maxResolutionZ = 64;
         blobs->resolutionX = blobs->resolutionY = blobs->resolutionZ = 64;
         static_assert(64 * 64 * 64 == MetaballGrid::kMaxCells);
         for (int b = 0; b < EffectMetaballs::kBallCount; ++b) {
           const float f = static_cast<float>(b);
           blobs->balls[b] = {1, 12.0f + f, 0, 0, {30.0f * std::sin(f), 25.0f * std::cos(1.3f * f), 9.0f * f - 32.0f}};
         }
         return static_cast<EffectState*>(blobs);
       }},
      {"curves: the most keys and sample points",
       [] {
         auto* curves = new EffectTCBCurveField;
         curves->curveCount = 8;
         curves->segments = 1023;
         curves->samples = 1024;
         static_assert(8 * 1024 == TCBCurveEffect::kMaxKeys && 8 * 1024 == TCBCurveEffect::kMaxPoints);
         curves->boxSizeX = curves->boxSizeY = curves->boxSizeZ = 150.0f;
         return static_cast<EffectState*>(curves);
       }},
      {"trail: the most segments",
       [] {
         auto* trail = new EffectBillboardWithTrail;
         trail->trailSegments = EffectBillboardWithTrail::kMaxTrailSegments;
         trail->source = EffectBillboardWithTrail::VERTICES;
         trail->pathKind = 1;
         trail->pathRadius = 20.0f;
         return static_cast<EffectState*>(trail);
       }},
  };
  return rows;
}

constexpr const char* kRowVariable = "QB_EFFECT_CAPS_ROW";
constexpr const char* kOutVariable = "QB_EFFECT_CAPS_FD";

// The case's two frames in this process, which holds no context yet.
ChildResult frames_here(const MakeEffect& make) {
  ChildResult child;
  register_scene_graph_classes();
  platform::GlWindow window;
  platform::GlWindowDesc desc;
  desc.title = "effect caps";
  desc.width = desc.height = kSide;
  if (!window.create(desc) || !window.make_current() || !opengl::gl_start()) return child;
  glViewport(0, 0, kSide, kSide);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(-100.0, 100.0, -100.0, 100.0, -300.0, 300.0);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  DrawingSeamScope scope(&GLDrawingSeam::Shared());
  // The driver's own first-frame allocations are not the effect's.
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glFinish();
  CountedRef<TriMesh> mesh = MeshWithCorners({{-50, -50, 0}, {50, -50, 0}, {50, 50, 0}, {-50, 50, 0}});
  EffectState* effect = make();
  mesh->AddEffect(effect);
  test_support::reset_resident_peak();
  const uint64_t resident = test_support::status_field("VmRSS");
  bool drawn = true;
  for (int frame = 0; frame < 2; ++frame) {
    const double start = cpu_milliseconds();
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    effect->Update(0.25f * static_cast<float>(frame));
    // Inside the owner's matrix, as a mesh draws its effects.
    glPushMatrix();
    effect->Draw();
    glPopMatrix();
    glFinish();
    child.frameMilliseconds = std::max(child.frameMilliseconds, cpu_milliseconds() - start);
    drawn = drawn && glGetError() == GL_NO_ERROR;
  }
  const uint64_t peak = test_support::status_field("VmHWM");
  child.drawn = drawn;
  child.peakGrowth = peak > resident ? peak - resident : 0;
  return child;
}

// This binary run again for the row alone; its result comes back through a pipe.
ChildResult frames_in_child(size_t row) {
  int out[2];
  if (pipe(out) != 0) return ChildResult();
  std::fflush(stdout);
  const pid_t pid = fork();
  if (pid == 0) {
    close(out[0]);
    // The child's own report would only repeat the row's.
    const int quiet = open("/dev/null", O_WRONLY);
    if (quiet >= 0) dup2(quiet, STDOUT_FILENO);
    setenv(kRowVariable, std::to_string(row).c_str(), 1);
    setenv(kOutVariable, std::to_string(out[1]).c_str(), 1);
    char self[] = "/proc/self/exe";
    char filter[] = "--gtest_filter=EffectCapsChild.OneRow";
    char* argv[] = {self, filter, nullptr};
    execv(self, argv);
    _exit(127);
  }
  close(out[1]);
  ChildResult result;
  const bool read_all = pid > 0 && read(out[0], &result, sizeof result) == ssize_t(sizeof result);
  close(out[0]);
  int status = 0;
  if (pid > 0) waitpid(pid, &status, 0);
  if (!read_all || !WIFEXITED(status)) return ChildResult();
  return result;
}

// The child's part; nothing when run by itself.
TEST(EffectCapsChild, OneRow) {
  const char* row = std::getenv(kRowVariable);
  const char* out = std::getenv(kOutVariable);
  if (row == nullptr || out == nullptr) return;
  const ChildResult result = frames_here(caps_rows().at(std::strtoul(row, nullptr, 10)).make);
  EXPECT_EQ(write(std::atoi(out), &result, sizeof result), ssize_t(sizeof result));
}

TEST(EffectCaps, EachEffectAtItsCapsDrawsAFrameWithinBoundedMemory) {
  for (size_t i = 0; i < caps_rows().size(); ++i) {
    const CapsRow& row = caps_rows()[i];
    SCOPED_TRACE(row.what);
    const ChildResult child = frames_in_child(i);
    EXPECT_TRUE(child.drawn);
#ifndef __SANITIZE_ADDRESS__
    // The address sanitizer keeps freed blocks aside and shadows every
    // byte: its peaks are its own, so only the optimised build is judged.
    EXPECT_LT(child.peakGrowth, kPeakAllowed) << child.peakGrowth / kMiB << " MiB";
#endif
    std::printf("%s: peak %.1f MiB, a frame %.1f ms of processor time\n", row.what, static_cast<double>(child.peakGrowth) / double(kMiB),
                child.frameMilliseconds);
  }
}

}  // namespace

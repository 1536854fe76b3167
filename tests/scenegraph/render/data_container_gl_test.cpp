// Data containers in OpenGL buffers, in a real context: which arrays get a
// buffer, what the buffer holds, which target it uses and leaves unbound,
// uploads of dynamic data, release, and the stream's buffer passes, through
// the OpenGL renderer's drawing seam.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "platform/gl_window.h"
#include "scenegraph/core/object_stream.h"
#include "scenegraph/render/gl_drawing_seam.h"
#include "scenegraph/scene/data_container.h"
#include "scenegraph/scene/tri_mesh.h"
#include "scenegraph/scene_graph_classes.h"

namespace {

// Set by the environment below and null before its set-up and after its teardown; the fixture
// checks it before each test.
platform::GlWindow* window = nullptr;

class GlContext : public ::testing::Environment {
 public:
  void SetUp() override {
    register_scene_graph_classes();
    window = new platform::GlWindow;
    platform::GlWindowDesc desc;
    desc.title = "containers";
    desc.width = 64;
    desc.height = 64;
    // The window comes before glewInit, which needs a current context to look up the entry points.
    ASSERT_TRUE(window->create(desc));
    // Has to be set before glewInit, which reads it while loading the entry points.
    glewExperimental = GL_TRUE;
    const GLenum started = glewInit();
    // GLEW reports the missing GLX display after it has loaded the OpenGL entry points, so the
    // tests can run with that answer too.
    ASSERT_TRUE(started == GLEW_OK || started == GLEW_ERROR_NO_GLX_DISPLAY);
    // glewInit may itself leave an error behind, and glGetError hands back one flag per call, so
    // it is read until none is left.
    while (glGetError() != GL_NO_ERROR) {
    }
  }
  void TearDown() override {
    delete window;
    window = nullptr;
  }
};

// Registered during static initialisation, before the tests are run. GoogleTest takes ownership of
// the environment, so nothing here deletes it.
const auto* const environment = ::testing::AddGlobalTestEnvironment(new GlContext);

class ContainerBufferTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A failed assertion in SetUp keeps the test body from running, so no test reaches OpenGL
    // without a window.
    ASSERT_TRUE(window && window->is_open());
    // The binary's other tests make windows of their own current.
    ASSERT_TRUE(window->make_current());
    while (glGetError() != GL_NO_ERROR) {
    }
  }
  // An error a test leaves unread fails it here, even when all its own expectations held. Errors
  // from before the test were drained in SetUp.
  void TearDown() override { EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR)); }

  // As a member it is constructed before SetUp and destroyed after TearDown, so it covers the
  // whole test.
  DrawingSeamScope seam{&GLDrawingSeam::Shared()};
};

// Starts at -1 so that a query that fails is not mistaken for 0, which means nothing is bound.
GLint Binding(GLenum which) {
  GLint value = -1;
  glGetIntegerv(which, &value);
  return value;
}

CountedRef<SmartVector3fDataContainer> Positions(int32_t count, int32_t type) {
  CountedRef<SmartVector3fDataContainer> container(new SmartVector3fDataContainer(count));
  // Element i is (i, -i, i / 2), so misplaced or missing elements show when bytes are compared. At
  // 12 bytes an element, the count decides which side of the 4096-byte limit an array falls on.
  for (int32_t i = 0; i < count; ++i) (*container)[i] = Vector3f(float(i), float(-i), 0.5f * float(i));
  container->SetVboType(type);
  return container;
}

// The bytes of the buffer the container holds, read through the target.
std::vector<uint8_t> BufferBytes(SmartDataContainer& container, GLenum target) {
  // The container must hold a buffer: with handle 0 bound the read raises a GL error, which
  // TearDown reports. The size comes from the container, not from the buffer.
  std::vector<uint8_t> bytes(static_cast<size_t>(container.GetByteSize()));
  glBindBufferARB(target, container.GetVboHandle());
  glGetBufferSubDataARB(target, 0, static_cast<GLsizeiptrARB>(bytes.size()), bytes.data());
  // Leaves the target unbound, so that the binding checks that follow see what the container did
  // and not this helper.
  glBindBufferARB(target, 0);
  return bytes;
}

GLint Usage(SmartDataContainer& container, GLenum target) {
  GLint usage = 0;
  glBindBufferARB(target, container.GetVboHandle());
  glGetBufferParameterivARB(target, GL_BUFFER_USAGE_ARB, &usage);
  glBindBufferARB(target, 0);
  return usage;
}

bool SameBytes(const std::vector<uint8_t>& bytes, SmartDataContainer& container) {
  // The sizes are compared first, so memcmp runs only over lengths that agree.
  return bytes.size() == static_cast<size_t>(container.GetByteSize()) &&
         std::memcmp(bytes.data(), container.GetData(), bytes.size()) == 0;
}

TEST_F(ContainerBufferTest, OnlyArraysOf4096BytesOrMoreGetABufferHoldingTheirData) {
  // 341 * 12 = 4092 bytes, just under the limit.
  CountedRef<SmartVector3fDataContainer> small = Positions(341, SmartDataContainer::VBO_STATIC);
  // Success does not mean that there is a buffer: an array that gets none also answers true, and
  // only the handle tells them apart.
  EXPECT_TRUE(small->CreateVbo());
  EXPECT_EQ(small->GetVboHandle(), 0u);
  EXPECT_EQ(small->GetDrawPointer(), small->GetData());

  // 342 * 12 = 4104 bytes, the first count of this type to pass the limit.
  CountedRef<SmartVector3fDataContainer> large = Positions(342, SmartDataContainer::VBO_STATIC);
  EXPECT_TRUE(large->CreateVbo());
  ASSERT_NE(large->GetVboHandle(), 0u);
  // With a buffer bound, OpenGL takes the pointer as an offset into it, so null means the buffer's
  // start.
  EXPECT_EQ(large->GetDrawPointer(), nullptr);
  // Creation has to unbind: a buffer left on the target would turn the client pointers of later
  // draws into offsets.
  EXPECT_EQ(Binding(GL_ARRAY_BUFFER_BINDING_ARB), 0);
  EXPECT_TRUE(SameBytes(BufferBytes(*large, GL_ARRAY_BUFFER_ARB), *large));
  EXPECT_EQ(Usage(*large, GL_ARRAY_BUFFER_ARB), GL_STATIC_DRAW_ARB);

  // Kind none never gets one, whatever its size.
  CountedRef<SmartVector3fDataContainer> none = Positions(1000, SmartDataContainer::VBO_NONE);
  // 1000 * 12 = 12000 bytes, so the size cannot be the reason for the missing buffer.
  EXPECT_TRUE(none->CreateVbo());
  EXPECT_EQ(none->GetVboHandle(), 0u);
}

TEST_F(ContainerBufferTest, IndicesUseTheElementArrayTargetAndLeaveItUnbound) {
  // 1024 * 4 = 4096 bytes, exactly the limit, which shows that the limit itself is included.
  CountedRef<SmartIntDataContainer> indices(new SmartIntDataContainer(1024));
  for (int32_t i = 0; i < 1024; ++i) (*indices)[i] = 1023 - i;
  indices->SetVboType(SmartDataContainer::VBO_STATIC);
  EXPECT_TRUE(indices->CreateVbo());
  ASSERT_NE(indices->GetVboHandle(), 0u);
  EXPECT_EQ(Binding(GL_ELEMENT_ARRAY_BUFFER_BINDING_ARB), 0);
  EXPECT_EQ(Binding(GL_ARRAY_BUFFER_BINDING_ARB), 0);
  EXPECT_TRUE(SameBytes(BufferBytes(*indices, GL_ELEMENT_ARRAY_BUFFER_ARB), *indices));
  EXPECT_EQ(Usage(*indices, GL_ELEMENT_ARRAY_BUFFER_ARB), GL_STATIC_DRAW_ARB);

  // Drawing binds it on the element-array target and unbinds it after.
  EXPECT_TRUE(indices->UpdateVbo());
  // UpdateVbo leaves the buffer bound for the draw, so each call needs its UnbindVbo afterwards.
  EXPECT_EQ(Binding(GL_ELEMENT_ARRAY_BUFFER_BINDING_ARB), static_cast<GLint>(indices->GetVboHandle()));
  EXPECT_EQ(Binding(GL_ARRAY_BUFFER_BINDING_ARB), 0);
  EXPECT_TRUE(indices->UnbindVbo());
  EXPECT_EQ(Binding(GL_ELEMENT_ARRAY_BUFFER_BINDING_ARB), 0);
}

TEST_F(ContainerBufferTest, DynamicDataIsUploadedAgainBeforeEachDraw) {
  CountedRef<SmartVector3fDataContainer> moving = Positions(400, SmartDataContainer::VBO_DYNAMIC);
  EXPECT_TRUE(moving->CreateVbo());
  ASSERT_NE(moving->GetVboHandle(), 0u);
  EXPECT_EQ(Usage(*moving, GL_ARRAY_BUFFER_ARB), GL_STREAM_DRAW_ARB);
  (*moving)[399] = Vector3f(7, 8, 9);
  // The edit above was made after CreateVbo, so only this call can carry it into the buffer. It
  // touches the last of 400 elements, which an upload that stopped short would miss.
  EXPECT_TRUE(moving->UpdateVbo());
  EXPECT_EQ(Binding(GL_ARRAY_BUFFER_BINDING_ARB), static_cast<GLint>(moving->GetVboHandle()));
  EXPECT_TRUE(moving->UnbindVbo());
  EXPECT_EQ(Binding(GL_ARRAY_BUFFER_BINDING_ARB), 0);
  EXPECT_TRUE(SameBytes(BufferBytes(*moving, GL_ARRAY_BUFFER_ARB), *moving));

  // A static buffer keeps what it was given.
  CountedRef<SmartVector3fDataContainer> still = Positions(400, SmartDataContainer::VBO_STATIC);
  EXPECT_TRUE(still->CreateVbo());
  // Taken before the edit, because afterwards the container's data and the buffer are meant to
  // differ.
  const std::vector<uint8_t> before = BufferBytes(*still, GL_ARRAY_BUFFER_ARB);
  (*still)[0] = Vector3f(-1, -1, -1);
  // For static data this binds without uploading; a change made to the array after creation does
  // not reach the buffer.
  EXPECT_TRUE(still->UpdateVbo());
  EXPECT_TRUE(still->UnbindVbo());
  EXPECT_EQ(BufferBytes(*still, GL_ARRAY_BUFFER_ARB), before);
}

// Dynamic arrays too small for a buffer are drawn from client memory; their
// draw must neither upload nor leave an error that a later upload would take
// as its own.
TEST_F(ContainerBufferTest, DynamicArraysWithoutABufferRaiseNoError) {
  // 10 * 12 and 30 * 4 are both 120 bytes, far below the limit, so the two arrays stay without a
  // buffer although their kind asks for one.
  CountedRef<SmartVector3fDataContainer> positions = Positions(10, SmartDataContainer::VBO_DYNAMIC);
  CountedRef<SmartIntDataContainer> indices(new SmartIntDataContainer(30));
  indices->SetVboType(SmartDataContainer::VBO_DYNAMIC);
  // The casts give the list a single element type; the two containers are of different classes.
  for (SmartDataContainer* container : {static_cast<SmartDataContainer*>(positions.Get()),
                                        static_cast<SmartDataContainer*>(indices.Get())}) {
    EXPECT_TRUE(container->CreateVbo());
    EXPECT_EQ(container->GetVboHandle(), 0u);
    EXPECT_TRUE(container->UpdateVbo());
    EXPECT_EQ(container->GetDrawPointer(), container->GetData());
    EXPECT_TRUE(container->UnbindVbo());
    // Read within the loop, so that an error is reported for the container that caused it.
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  }
  // The later upload that a leftover error would have spoiled: 500 * 12 = 6000 bytes, enough for a
  // buffer.
  CountedRef<SmartVector3fDataContainer> large = Positions(500, SmartDataContainer::VBO_STATIC);
  EXPECT_TRUE(large->CreateVbo());
  EXPECT_NE(large->GetVboHandle(), 0u);
}

TEST_F(ContainerBufferTest, AfterReleaseTheArrayIsDrawnFromItsDataAgain) {
  CountedRef<SmartVector3fDataContainer> large = Positions(1000, SmartDataContainer::VBO_STATIC);
  ASSERT_TRUE(large->CreateVbo());
  // Saved because the release sets the handle to 0, and the name is still needed to ask OpenGL
  // whether the buffer is gone.
  const GLuint name = large->GetVboHandle();
  ASSERT_NE(name, 0u);
  EXPECT_TRUE(glIsBufferARB(name));
  large->ReleaseVbo();
  EXPECT_EQ(large->GetVboHandle(), 0u);
  EXPECT_EQ(large->GetDrawPointer(), large->GetData());
  // The handle alone could be reset while the buffer lived on; this shows that it was deleted.
  EXPECT_FALSE(glIsBufferARB(name));
  // And it can have one again; dying deletes it.
  ASSERT_TRUE(large->CreateVbo());
  const GLuint again = large->GetVboHandle();
  ASSERT_NE(again, 0u);
  // Drops the only reference, which destroys the container and its buffer with it.
  large = nullptr;
  EXPECT_FALSE(glIsBufferARB(again));
}

TEST_F(ContainerBufferTest, AnErrorLeftByEarlierCallsDoesNotFailTheUpload) {
  glEnable(0x7FFF);  // no such capability
  // Both calls raise GL_INVALID_ENUM and change nothing else. The test never reads the error, and
  // TearDown accepts none, so CreateVbo has to clear it before judging its own upload.
  glMatrixMode(0x7FFE);
  CountedRef<SmartVector3fDataContainer> large = Positions(500, SmartDataContainer::VBO_STATIC);
  EXPECT_TRUE(large->CreateVbo());
  EXPECT_NE(large->GetVboHandle(), 0u);
  EXPECT_TRUE(SameBytes(BufferBytes(*large, GL_ARRAY_BUFFER_ARB), *large));
}

TEST_F(ContainerBufferTest, TheStreamGivesAndTakesTheBuffersOfALoadedScene) {
  // In bytes the three arrays are 7200, 60 and 8000, so the first and the last are large enough
  // for a buffer.
  CountedRef<SmartVector3fDataContainer> large = Positions(600, SmartDataContainer::VBO_NONE);
  CountedRef<SmartVector3fDataContainer> small = Positions(5, SmartDataContainer::VBO_NONE);
  CountedRef<SmartIntDataContainer> indices(new SmartIntDataContainer(2000));
  std::unique_ptr<uint8_t[]> bytes;
  int32_t size = 0;
  {
    // The saving stream ends with this block; what is loaded below comes from the bytes alone.
    ObjectStream out;
    out.Insert(large.Get());
    out.Insert(small.Get());
    out.Insert(indices.Get());
    ASSERT_TRUE(out.SaveToMemory(bytes, size));
  }
  ObjectStream scene;
  ASSERT_TRUE(scene.LoadFromMemory(0, size, bytes.get()));
  ASSERT_EQ(scene.TopLevelCount(), 3);
  std::vector<SmartDataContainer*> loaded;
  for (int32_t i = 0; i < 3; ++i) {
    // Top-level objects come back in the order of insertion: large, small, indices. The pointers
    // are plain ones, used only while the scene lives.
    loaded.push_back(ObjectCast<SmartDataContainer>(scene.TopLevelAt(i)));
    ASSERT_NE(loaded.back(), nullptr);
    // The arrays were built with no buffer kind, so it is set on the loaded copies, before the
    // buffers are created.
    loaded.back()->SetVboType(SmartDataContainer::VBO_STATIC);
  }
  scene.RegisterAll();
  scene.CreateVertexBuffers();
  EXPECT_NE(loaded[0]->GetVboHandle(), 0u);
  EXPECT_EQ(loaded[1]->GetVboHandle(), 0u);
  EXPECT_NE(loaded[2]->GetVboHandle(), 0u);
  EXPECT_TRUE(SameBytes(BufferBytes(*loaded[0], GL_ARRAY_BUFFER_ARB), *loaded[0]));
  EXPECT_TRUE(SameBytes(BufferBytes(*loaded[2], GL_ELEMENT_ARRAY_BUFFER_ARB), *loaded[2]));
  const GLuint first = loaded[0]->GetVboHandle();
  // Undoes the passes in reverse: buffers are released first, then the registry is cleared.
  scene.ReleaseVertexBuffers();
  scene.ClearRegistry();
  for (SmartDataContainer* container : loaded) EXPECT_EQ(container->GetVboHandle(), 0u);
  EXPECT_FALSE(glIsBufferARB(first));
}

// As the player's load would, and then with buffers: the mesh's choice of
// buffer kinds decides which containers get one.
TEST_F(ContainerBufferTest, ALoadedMeshGetsBuffersForItsLargeContainers) {
  constexpr int32_t kSide = 20;
  CountedRef<SmartVector3fDataContainer> grid = Positions(kSide * kSide, SmartDataContainer::VBO_NONE);
  // 19 * 19 cells of six indices make 2166 ints, or 8664 bytes, well over the limit.
  CountedRef<SmartIntDataContainer> indices(new SmartIntDataContainer(6 * (kSide - 1) * (kSide - 1)));
  int32_t at = 0;
  for (int32_t y = 0; y + 1 < kSide; ++y) {
    for (int32_t x = 0; x + 1 < kSide; ++x) {
      const int32_t v = y * kSide + x;
      // Two triangles for each cell, sharing the diagonal from v. The first cell gives 0, 1, 21
      // and 0, 21, 20.
      for (int32_t k : {v, v + 1, v + kSide + 1, v, v + kSide + 1, v + kSide}) (*indices)[at++] = k;
    }
  }
  const int32_t triangles = 2 * (kSide - 1) * (kSide - 1);
  // One int for each of the 722 triangles, 2888 bytes, which is below the limit whatever kind is
  // chosen.
  CountedRef<SmartIntDataContainer> groups(new SmartIntDataContainer(triangles));
  CountedRef<SmartVector2fDataContainer> small_set(new SmartVector2fDataContainer(kSide * kSide));
  // The null after the positions stands where the normals go, so any normals found after loading
  // were built then.
  CountedRef<TriMesh> mesh(new TriMesh(kSide * kSide, grid.Get(), nullptr, nullptr, small_set.Get(), triangles,
                                       indices.Get(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                       groups.Get()));
  std::unique_ptr<uint8_t[]> bytes;
  int32_t size = 0;
  {
    ObjectStream out;
    out.Insert(mesh.Get());
    ASSERT_TRUE(out.SaveToMemory(bytes, size));
  }
  ObjectStream scene;
  ASSERT_TRUE(scene.LoadFromMemory(0, size, bytes.get()));
  auto* loaded = ObjectCast<TriMesh>(scene.TopLevelAt(0));
  ASSERT_NE(loaded, nullptr);
  scene.RegisterAll();
  scene.PrepareAll();
  // The test never sets a buffer kind here, so the mesh must have chosen its kinds before this
  // pass runs.
  scene.CreateVertexBuffers();
  // Positions (4800 bytes) and indices; the 3200-byte coordinate set stays
  // in memory, and so do the groups and the normals built after the choice.
  EXPECT_NE(loaded->vertices->GetVboHandle(), 0u);
  EXPECT_NE(loaded->indices->GetVboHandle(), 0u);
  EXPECT_EQ(loaded->textures[0]->GetVboHandle(), 0u);
  EXPECT_EQ(loaded->smoothingGroups->GetVboHandle(), 0u);
  ASSERT_TRUE(loaded->normals);
  // 400 normals take 4800 bytes, as much as the positions, so it is their kind and not their size
  // that keeps them in memory.
  EXPECT_EQ(loaded->normals->GetVboHandle(), 0u);
  EXPECT_TRUE(SameBytes(BufferBytes(*loaded->vertices, GL_ARRAY_BUFFER_ARB), *loaded->vertices));
  EXPECT_TRUE(SameBytes(BufferBytes(*loaded->indices, GL_ELEMENT_ARRAY_BUFFER_ARB), *loaded->indices));
  const GLuint positions = loaded->vertices->GetVboHandle();
  scene.ReleaseVertexBuffers();
  scene.ClearRegistry();
  // The scene still holds the mesh after the registry is cleared, so its containers can be read
  // here.
  EXPECT_EQ(loaded->vertices->GetVboHandle(), 0u);
  EXPECT_EQ(loaded->indices->GetVboHandle(), 0u);
  EXPECT_FALSE(glIsBufferARB(positions));
}

}  // namespace

// Hostile plug-in modules: the structural check accepts every module the
// project builds and refuses broken copies of them before the system loader
// opens them, from memory and from the plugins folder alike; seeded mutations
// of a test module, each loaded in a child process with a time limit, never
// crash, hang or end the process.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "engine/classes/class_desc.h"
#include "engine/classes/class_registry.h"
#include "platform/debug.h"
#include "platform/module.h"
#include "platform/module_elf.h"
#include "tests/engine/module_corpus.h"
#include "tests/engine/module_fixture.h"

using module_fixture::module_path;
using module_fixture::read_file;

namespace {

std::string build_root() {
  return std::filesystem::path(module_fixture::module_folder()).parent_path().parent_path().parent_path().string();
}

TEST(ModuleCheck, AcceptsEveryModuleTheProjectBuilds) {
  std::vector<std::string> files = {build_root() + "/plugins/plasma/plasma.dll",
                                    build_root() + "/platform/sound/fmod.dll"};
  for (const auto& entry : std::filesystem::directory_iterator(module_fixture::module_folder())) {
    if (entry.path().extension() == ".dll" && entry.path().filename() != "junk.dll")
      files.push_back(entry.path().string());
  }
  ASSERT_GT(files.size(), 8u);
  for (const std::string& file : files) {
    const std::vector<uint8_t> bytes = read_file(file);
    ASSERT_FALSE(bytes.empty()) << file;
    EXPECT_TRUE(platform::check_module_image(bytes.data(), bytes.size())) << file;
  }
  const std::vector<uint8_t> junk = read_file(module_path("junk.dll"));
  EXPECT_FALSE(platform::check_module_image(junk.data(), junk.size()));
  EXPECT_FALSE(platform::check_module_image(nullptr, 100));
}

TEST(ModuleCheck, RefusesEveryStructuralFaultBeforeTheLoader) {
  const std::vector<uint8_t> good = read_file(module_path("UPPER.DLL"));
  ASSERT_TRUE(platform::check_module_image(good.data(), good.size()));
  const auto cases = module_corpus::structural_faults(good);
  ASSERT_GT(cases.size(), 60u);
  module_fixture::TempFolder folder;
  const int descriptors = module_fixture::open_descriptor_count();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // An exact-size copy, so that a read past the end is caught by the sanitizer.
    std::unique_ptr<uint8_t[]> block(new uint8_t[c.bytes.size()]);
    std::memcpy(block.get(), c.bytes.data(), c.bytes.size());
    EXPECT_FALSE(platform::check_module_image(block.get(), c.bytes.size()));
    EXPECT_EQ(platform::load_module_from_memory(block.get(), c.bytes.size(), 0), nullptr);
    const std::string file = folder.file("broken.dll");
    module_fixture::write_file(file, c.bytes);
    EXPECT_EQ(platform::load_module(file.c_str()), nullptr);
  }
  EXPECT_EQ(module_fixture::open_descriptor_count(), descriptors);
}

// The registry skips a broken module in the plugins folder with its usual
// text and goes on with the next one.
TEST(ModuleCheck, RegistrySkipsABrokenModuleAndLoadsTheRest) {
  const std::vector<uint8_t> good = read_file(module_path("UPPER.DLL"));
  const auto cases = module_corpus::structural_faults(good);
  module_fixture::TempFolder folder;
  module_fixture::write_file(folder.file("a_broken.dll"), cases.back().bytes);
  folder.add_module("probe.dll", "b_probe.dll");
  platform::DebugCapture capture;
  ClassRegistryC registry;
  registry.load_plugins(folder.path().c_str());
  EXPECT_NE(capture.text().find("Loading plugin a_broken.dll...\nFailed.\n"), std::string::npos) << capture.text();
  EXPECT_NE(capture.text().find("Loading plugin b_probe.dll...\nAPI version: 0.7\n"), std::string::npos)
      << capture.text();
}

// Loads bytes the way the player does, from memory and from the plugins
// folder, and asks every class for its name; the exit code says whether the
// process got to its end.
[[noreturn]] void load_in_child(const module_corpus::Bytes& bytes, const std::string& folder) {
  alarm(20);  // a hang ends in a signal the parent sees
  platform::DebugCapture quiet;
  if (platform::Module* m = platform::load_module_from_memory(bytes.data(), bytes.size(), 0)) {
    auto count = reinterpret_cast<int (*)()>(platform::get_module_export(m, "get_classdesc_count"));
    auto get = reinterpret_cast<PluginClass::ClassDescC* (*)(int)>(platform::get_module_export(m, "get_classdesc"));
    if (count && get) {
      for (int i = 0; i < count() && i < 16; ++i)
        if (PluginClass::ClassDescC* desc = get(i)) (void)desc->name();
    }
    platform::free_module(m);
  }
  {
    ClassRegistryC registry;
    registry.load_plugins(folder.c_str());
    for (int i = 0; i < registry.get_count(); ++i) (void)registry.get_desc(i)->name();
  }
  _exit(0);
}

// The wait status of a child that loads bytes, or -1 when it outlived the limit.
int run_child(const module_corpus::Bytes& bytes, const std::string& folder) {
  const pid_t pid = fork();
  if (pid == 0) load_in_child(bytes, folder);
  if (pid < 0) return -2;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  int status = 0;
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return status;
}

// Runs count seeded mutations of good from first on, each in a child process,
// and fails for every one that did not end normally. With only_checked, a
// copy that the check refuses here is not loaded: both roads refuse it with
// that same check before the loader sees it.
void run_mutations(const module_corpus::Bytes& good, uint32_t first, uint32_t count,
                   module_corpus::Bytes (*mutate)(const module_corpus::Bytes&, uint32_t, std::string*),
                   bool only_checked = false) {
  module_fixture::TempFolder folder;
  int refused = 0, loaded = 0;
  std::vector<std::string> failures;
  for (uint32_t seed = first; seed < first + count; ++seed) {
    std::string what;
    const module_corpus::Bytes bytes = mutate(good, seed, &what);
    const bool passes = platform::check_module_image(bytes.data(), bytes.size());
    passes ? ++loaded : ++refused;
    if (only_checked && !passes) continue;
    module_fixture::write_file(folder.file("mutant.dll"), bytes);
    const int status = run_child(bytes, folder.path());
    if (status < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      failures.push_back("seed " + std::to_string(seed) + " (bytes " + what + "): " +
                         (status == -1 ? std::string("hang")
                          : WIFSIGNALED(status) ? "signal " + std::to_string(WTERMSIG(status))
                                                : "exit " + std::to_string(WEXITSTATUS(status))));
    }
  }
  std::printf("%u mutations: %d refused by the check, %d passed it, %zu failed\n", count, refused, loaded,
              failures.size());
  for (const std::string& f : failures) ADD_FAILURE() << f;
}

uint32_t environment_number(const char* name, uint32_t fallback) {
  const char* text = std::getenv(name);
  return text ? uint32_t(std::strtoul(text, nullptr, 10)) : fallback;
}

// QB_MODULE_MUTATIONS sets the number of copies (for longer runs by hand);
// QB_MODULE_MUTATION_SEED the first seed.
TEST(ModuleMutations, SeededMutationsNeverCrashHangOrEndTheProcess) {
  const module_corpus::Bytes good = read_file(module_path("UPPER.DLL"));
  ASSERT_FALSE(good.empty());
  run_mutations(good, environment_number("QB_MODULE_MUTATION_SEED", 1),
                environment_number("QB_MODULE_MUTATIONS", 300), module_corpus::mutated);
}

// The plasma module as the player embeds it, its relocations mutated too.
TEST(ModuleMutations, SeededMutationsOfThePlasmaModuleNeverReachTheLoaderBroken) {
#ifdef __SANITIZE_ADDRESS__
  // This build's module carries the sanitizer's own tables of its globals; a
  // mutated entry there is reported by the runtime as the module starts, which
  // says nothing of the check or the loader. The optimised build runs it.
  GTEST_SKIP() << "the module is instrumented in this build";
#endif
  const module_corpus::Bytes good = read_file(build_root() + "/plugins/plasma/plasma.dll");
  ASSERT_FALSE(good.empty());
  run_mutations(good, environment_number("QB_MODULE_MUTATION_SEED", 1),
                environment_number("QB_PLASMA_MUTATIONS", 3000), module_corpus::mutated_with_relocations,
                true);
}

}  // namespace

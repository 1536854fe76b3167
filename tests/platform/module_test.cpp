/*
 * Loads small test modules from memory, through a temporary file and from disk, then looks at what
 * they export and calls into them. The name a module reports about itself, read by dll_name, tells
 * which code was really loaded, and positions ties the numbering of the exports to their names.
 * Damaged ELF images are made by patching a good one, and must be refused by the export reader and
 * the loader alike. Counts of open descriptors before and after show that neither success nor
 * refusal leaves one open.
 */
#include "platform/module.h"

#include <elf.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>

#include "platform/debug.h"
#include "platform/files.h"
#include "platform/module_elf.h"
#include "tests/engine/module_fixture.h"

using module_fixture::module_path;
using module_fixture::open_descriptor_count;
using module_fixture::read_file;
using module_fixture::TempFolder;

namespace {

using NameF = const char* (*)();
using IntF = int (*)();

// Calls into the loaded module, so it must run before free_module, and the returned text should be
// used by then too. A module without the function gives null.
const char* dll_name(platform::Module* m) {
  auto f = reinterpret_cast<NameF>(platform::get_module_export(m, "get_dll_name"));
  return f ? f() : nullptr;
}

// In alphabetical order, which is also the order in which the exports are numbered; positions and
// the export lists are compared with it directly.
const std::vector<std::string> kFour = {"get_api_version", "get_classdesc", "get_classdesc_count", "get_dll_name"};

// Turns each position into a name by comparing addresses: the name whose lookup gives the same
// address as position i is appended. A position that matches none of the four adds nothing, so the
// result equals kFour only if each name sits at its own index.
std::vector<std::string> positions(platform::Module* m) {
  std::vector<std::string> names;
  const uint32_t count = platform::module_export_count(m);
  for (uint32_t i = 0; i < count; ++i) {
    void* at = platform::get_module_export(m, i);
    for (const std::string& name : kFour) {
      if (at && at == platform::get_module_export(m, name.c_str())) names.push_back(name);
    }
  }
  return names;
}

TEST(ModuleFromMemory, ExportsByPositionAndByName) {
  const std::vector<uint8_t> bytes = read_file(module_path("UPPER.DLL"));
  ASSERT_FALSE(bytes.empty());
  platform::Module* m = platform::load_module_from_memory(bytes.data(), bytes.size(), 0);
  ASSERT_NE(m, nullptr);

  EXPECT_EQ(platform::module_export_count(m), 4u);
  EXPECT_EQ(positions(m), kFour);
  // The number and the name lead to the same address, whether the position is given as a signed or
  // an unsigned literal.
  EXPECT_EQ(platform::get_module_export(m, 1), platform::get_module_export(m, "get_classdesc"));
  EXPECT_EQ(platform::get_module_export(m, 2u), platform::get_module_export(m, "get_classdesc_count"));
  auto version = reinterpret_cast<IntF>(platform::get_module_export(m, "get_api_version"));
  ASSERT_NE(version, nullptr);
  EXPECT_EQ(version(), 7);

  // Four exports fill positions 0 to 3, so 4 is the first past the end. The large values and -1
  // must give null too, and not be cut down to a valid position.
  for (uint32_t position : {4u, 1023u, 1024u, 0xFFFFFFFFu}) {
    EXPECT_EQ(platform::get_module_export(m, position), nullptr) << position;
  }
  EXPECT_EQ(platform::get_module_export(m, -1), nullptr);
  // Exact names only, and only the module's own: what its libraries define is not found.
  for (const char* name : {"Get_Api_Version", "get_api_version ", "", "malloc", "qb_symbol_defined_nowhere",
                           static_cast<const char*>(nullptr)}) {
    EXPECT_EQ(platform::get_module_export(m, name), nullptr) << (name ? name : "(null)");
  }
  EXPECT_TRUE(platform::free_module(m));
  // Null is an ordinary refusal for freeing and for both kinds of lookup, so callers may pass on
  // the result of a failed load.
  EXPECT_FALSE(platform::free_module(nullptr));
  EXPECT_EQ(platform::get_module_export(nullptr, 0), nullptr);
  EXPECT_EQ(platform::get_module_export(nullptr, "get_dll_name"), nullptr);
}

TEST(ModuleFromMemory, ModulesHeldAtOnceKeepTheirOwnCode) {
  const std::vector<uint8_t> probe = read_file(module_path("probe.dll"));
  const std::vector<uint8_t> upper = read_file(module_path("UPPER.DLL"));
  // Counted before the first module is mapped; the same number is expected once both rounds have
  // freed theirs.
  const int descriptors = open_descriptor_count();

  // The second round starts with everything freed, so it meets descriptor numbers already used for
  // other modules in the first.
  for (int round = 0; round < 2; ++round) {
    platform::Module* a = platform::map_module(probe.data(), probe.size());
    platform::Module* b = platform::map_module(upper.data(), upper.size());
    platform::Module* c = platform::map_module(probe.data(), probe.size());
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    ASSERT_NE(c, nullptr);
    EXPECT_STREQ(dll_name(a), "probe.dll - test module");
    EXPECT_STREQ(dll_name(b), "UPPER.DLL - test module");
    // The same bytes twice are two modules.
    EXPECT_NE(platform::get_module_export(a, "get_dll_name"), platform::get_module_export(c, "get_dll_name"));
    // Freeing one and loading another reuses its descriptor number, not its code.
    EXPECT_TRUE(platform::free_module(a));
    // Takes different bytes from the module just freed. If the loader answered by a reused name
    // alone, d would report probe.dll instead of UPPER.DLL.
    platform::Module* d = platform::map_module(upper.data(), upper.size());
    ASSERT_NE(d, nullptr);
    EXPECT_STREQ(dll_name(d), "UPPER.DLL - test module");
    // c came from the same bytes as a, yet must go on working after a is freed.
    EXPECT_STREQ(dll_name(c), "probe.dll - test module");
    for (platform::Module* m : {b, c, d}) EXPECT_TRUE(platform::free_module(m));
  }
  EXPECT_EQ(open_descriptor_count(), descriptors);
}

// A loader that finds a name it already holds returns the old object without looking at the new
// bytes. Since this module stays in the process after it is freed, the next one must be opened in
// a way that cannot be taken for it.
TEST(ModuleFromMemory, ModuleTheLoaderKeepsDoesNotAnswerForTheNextOne) {
  const std::vector<uint8_t> kept = read_file(module_path("nodelete.dll"));
  const std::vector<uint8_t> upper = read_file(module_path("UPPER.DLL"));
  platform::Module* a = platform::map_module(kept.data(), kept.size());
  ASSERT_NE(a, nullptr);
  EXPECT_STREQ(dll_name(a), "nodelete.dll - test module");
  // Freeing still reports success, although the object stays mapped.
  EXPECT_TRUE(platform::free_module(a));
  platform::Module* b = platform::map_module(upper.data(), upper.size());
  ASSERT_NE(b, nullptr);
  EXPECT_STREQ(dll_name(b), "UPPER.DLL - test module");
  EXPECT_TRUE(platform::free_module(b));
}

TEST(ModuleFromMemory, TemporaryFileRouteLeavesNothingBehind) {
  // An empty folder of its own, so that a file left by either load below shows up at once.
  TempFolder tmp;
  const char* old = std::getenv("TMPDIR");
  // Copied before setenv, which may invalidate the pointer that getenv returned.
  const std::string saved = old ? old : "";
  setenv("TMPDIR", tmp.path().c_str(), 1);
  const std::vector<uint8_t> bytes = read_file(module_path("probe.dll"));
  platform::Module* m = platform::load_module_from_memory(bytes.data(), bytes.size(), 0,
                                                          platform::MemoryModuleRoute::kTemporaryFile);
  // The failing load matters as much as the good one: its file has been written by the time the
  // unresolved symbol is found, and must be removed on that path as well.
  platform::Module* bad = platform::load_module_from_memory(
      read_file(module_path("unresolved.dll")).data(), std::filesystem::file_size(module_path("unresolved.dll")),
      0, platform::MemoryModuleRoute::kTemporaryFile);
  // Restored before the first ASSERT, which would leave the case early and keep TMPDIR pointing at
  // a folder that is going away. An unset variable is unset again, not set to an empty string.
  if (old) {
    setenv("TMPDIR", saved.c_str(), 1);
  } else {
    unsetenv("TMPDIR");
  }
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(bad, nullptr);
  // Looked at while m is still loaded, so the file has to go during loading and not when the
  // module is freed.
  EXPECT_TRUE(std::filesystem::is_empty(tmp.path()));
  EXPECT_STREQ(dll_name(m), "probe.dll - test module");
  // One more than UPPER.DLL, because this module also exports probe_destroyed_count.
  EXPECT_EQ(platform::module_export_count(m), 5u);
  EXPECT_TRUE(platform::free_module(m));
}

// Section header of the given type in an image, for corrupting one field.
Elf64_Shdr* find_section(std::vector<uint8_t>& image, uint32_t type) {
  Elf64_Ehdr* header = reinterpret_cast<Elf64_Ehdr*>(image.data());
  // Follows e_shoff and e_shnum without checking them, so it suits an image whose header is still
  // good. The pointer leads into the vector and lasts until that is resized.
  for (int i = 0; i < header->e_shnum; ++i) {
    auto* s = reinterpret_cast<Elf64_Shdr*>(image.data() + header->e_shoff + size_t(i) * sizeof(Elf64_Shdr));
    if (s->sh_type == type) return s;
  }
  return nullptr;
}

// Reaches the names through sh_link of the symbol table, which holds the section index of its
// string table. A search by type could stop at another string table, as an image may have several.
// The image must have a dynamic symbol table.
Elf64_Shdr* dynamic_strings(std::vector<uint8_t>& image) {
  Elf64_Shdr* symbols = find_section(image, SHT_DYNSYM);
  Elf64_Ehdr* header = reinterpret_cast<Elf64_Ehdr*>(image.data());
  return reinterpret_cast<Elf64_Shdr*>(image.data() + header->e_shoff + symbols->sh_link * sizeof(Elf64_Shdr));
}

TEST(ModuleFromMemory, RefusesBadBlocksWithoutReadingPastThem) {
  const std::vector<uint8_t> good = read_file(module_path("UPPER.DLL"));
  ASSERT_GT(good.size(), sizeof(Elf64_Ehdr));
  using Patch = std::function<void(std::vector<uint8_t>&)>;
  // Looks the header up afresh in each patched copy, since every case works on a vector of its
  // own.
  auto header = [](std::vector<uint8_t>& b) { return reinterpret_cast<Elf64_Ehdr*>(b.data()); };
  // Each case spoils one property of a good image, so a refusal points to the check for it. The
  // extreme values aim at sums that wrap: a section table at 2^64 - 17 plus one entry of 64 bytes
  // comes to 47, which would look as if it were inside the file.
  struct {
    const char* what;
    Patch patch;
  } const cases[] = {
      {"empty", [](auto& b) { b.clear(); }},
      {"garbage", [](auto& b) { std::memset(b.data(), 0x5A, b.size()); }},
      {"header only", [](auto& b) { b.resize(sizeof(Elf64_Ehdr)); }},
      {"truncated header", [](auto& b) { b.resize(40); }},
      {"truncated before section table", [&](auto& b) { b.resize(header(b)->e_shoff + 10); }},
      {"truncated to a third", [](auto& b) { b.resize(b.size() / 3); }},
      {"32-bit class", [](auto& b) { b[EI_CLASS] = ELFCLASS32; }},
      {"big endian", [](auto& b) { b[EI_DATA] = ELFDATA2MSB; }},
      {"other machine", [&](auto& b) { header(b)->e_machine = EM_386; }},
      {"executable type", [&](auto& b) { header(b)->e_type = ET_EXEC; }},
      {"no program headers", [&](auto& b) { header(b)->e_phnum = 0; }},
      {"program headers outside", [&](auto& b) { header(b)->e_phoff = b.size() - 16; }},
      {"load segment past the end",
       [&](auto& b) {
         // A load segment at offset 0 with the length of the whole file would still fit exactly;
         // one that starts later then ends past the file, and that is what must be noticed.
         auto* segments = reinterpret_cast<Elf64_Phdr*>(b.data() + header(b)->e_phoff);
         for (int i = 0; i < header(b)->e_phnum; ++i) {
           if (segments[i].p_type == PT_LOAD) segments[i].p_filesz = b.size();
         }
       }},
      {"section table outside", [&](auto& b) { header(b)->e_shoff = b.size() - 8; }},
      {"section table far outside", [&](auto& b) { header(b)->e_shoff = ~0ull - 16; }},
      {"section count past end", [&](auto& b) { header(b)->e_shnum = 0xFFFF; }},
      {"section entry size", [&](auto& b) { header(b)->e_shentsize = 32; }},
      {"no sections", [&](auto& b) { header(b)->e_shnum = 0; }},
      {"no dynamic symbols", [&](auto& b) { find_section(b, SHT_DYNSYM)->sh_type = SHT_PROGBITS; }},
      {"symbols outside", [&](auto& b) { find_section(b, SHT_DYNSYM)->sh_offset = b.size(); }},
      {"symbols too long", [&](auto& b) { find_section(b, SHT_DYNSYM)->sh_size = ~0ull - 7; }},
      {"symbol entry size", [&](auto& b) { find_section(b, SHT_DYNSYM)->sh_entsize = 16; }},
      {"string link past sections", [&](auto& b) { find_section(b, SHT_DYNSYM)->sh_link = 0xFFFF; }},
      {"string link to symbols",
       [&](auto& b) {
         Elf64_Shdr* symbols = find_section(b, SHT_DYNSYM);
         // Turns the address of the section header back into its index: bytes from the start of
         // the table divided by the 64 bytes of an entry, so 320 bytes in is section 5. The symbol
         // table then names itself as its string table.
         symbols->sh_link = uint32_t((reinterpret_cast<uint8_t*>(symbols) - b.data() - header(b)->e_shoff) /
                                     sizeof(Elf64_Shdr));
       }},
      {"strings outside", [&](auto& b) { dynamic_strings(b)->sh_offset = b.size() - 4; }},
      // Cut the strings inside the first name: it has no terminator within them.
      {"strings unterminated", [&](auto& b) { dynamic_strings(b)->sh_size = 3; }},
      {"strings empty", [&](auto& b) { dynamic_strings(b)->sh_size = 0; }},
  };
  const int descriptors = open_descriptor_count();
  for (const auto& c : cases) {
    std::vector<uint8_t> bytes = good;
    c.patch(bytes);
    // An exact-size copy, so a read past the end is caught by the sanitizer.
    std::unique_ptr<uint8_t[]> block(new uint8_t[bytes.size() ? bytes.size() : 1]);
    // In the empty case the block has one byte but the length handed over is 0, which tests a zero
    // length behind a pointer that is not null. A null pointer is tried after the loop.
    std::memcpy(block.get(), bytes.data(), bytes.size());
    std::vector<std::string> names;
    EXPECT_FALSE(platform::read_elf_exports(block.get(), bytes.size(), &names)) << c.what;
    // A refusal must not leave names gathered before the fault was found.
    EXPECT_TRUE(names.empty()) << c.what;
    EXPECT_EQ(platform::load_module_from_memory(block.get(), bytes.size(), 0), nullptr) << c.what;
  }
  EXPECT_EQ(platform::load_module_from_memory(nullptr, good.size(), 0), nullptr);
  // The image is good here; the third argument alone makes the call fail, as a value of 1 is not
  // accepted.
  EXPECT_EQ(platform::load_module_from_memory(good.data(), good.size(), 1), nullptr);
  // A well-formed module with an unresolved symbol does not load either.
  const std::vector<uint8_t> unresolved = read_file(module_path("unresolved.dll"));
  // Its ELF structure is in order, so this refusal comes from resolving symbols and not from the
  // checks above.
  EXPECT_EQ(platform::load_module_from_memory(unresolved.data(), unresolved.size(), 0), nullptr);
  EXPECT_EQ(open_descriptor_count(), descriptors);
}

// Whatever lies past the segments (symbol tables, debug information) is not
// read to load: a module whose debug sections are spoilt loads as it was, on
// either route.
TEST(ModuleFromMemory, SpoiltDebugInformationDoesNotMatter) {
  const std::vector<uint8_t> good = read_file(module_path("UPPER.DLL"));
  ASSERT_GT(good.size(), sizeof(Elf64_Ehdr));
  const auto* header = reinterpret_cast<const Elf64_Ehdr*>(good.data());
  // Ends up as the file offset just after the last byte that a segment takes from the file. A
  // segment at 0x2000 with 0x300 bytes in the file, for instance, raises it to 0x2300.
  uint64_t extent = 0;
  for (int i = 0; i < header->e_phnum; ++i) {
    const auto* segment = reinterpret_cast<const Elf64_Phdr*>(good.data() + header->e_phoff) + i;
    extent = std::max<uint64_t>(extent, segment->p_offset + segment->p_filesz);
  }
  // Also keeps the length of the fill below from wrapping, as it is the difference of these two
  // values.
  ASSERT_LT(extent, header->e_shoff);  // the test module keeps its debug information
  const std::vector<uint8_t> spoilt = [&] {
    std::vector<uint8_t> b = good;
    // The fill stops at the section header table, which has to stay whole because the exports are
    // found through it.
    std::memset(b.data() + extent, 0xA5, header->e_shoff - extent);
    return b;
  }();
  // The good image goes through each route beside the spoilt one, so a failure of both points to
  // the route and not to the debug sections.
  for (auto route : {platform::MemoryModuleRoute::kAutomatic, platform::MemoryModuleRoute::kTemporaryFile}) {
    for (const std::vector<uint8_t>* bytes : {&good, &spoilt}) {
      platform::Module* m = platform::load_module_from_memory(bytes->data(), bytes->size(), 0, route);
      ASSERT_NE(m, nullptr);
      EXPECT_STREQ(dll_name(m), "UPPER.DLL - test module");
      EXPECT_EQ(platform::module_export_count(m), 4u);
      EXPECT_TRUE(platform::free_module(m));
    }
  }
}

// Reads the files without loading them, so the result depends on the ELF tables alone and not on
// symbols that the dynamic linker would bring in from libraries. Names come back sorted, and a
// module with fewer functions lists just those.
TEST(ModuleExports, EachModuleListsExactlyItsOwnFunctions) {
  struct {
    const char* file;
    std::vector<std::string> names;
  } const cases[] = {
      {"UPPER.DLL", kFour},
      {"probe.dll", {"get_api_version", "get_classdesc", "get_classdesc_count", "get_dll_name",
                     "probe_destroyed_count"}},
      {"noname.dll", {"get_api_version", "get_classdesc", "get_classdesc_count"}},
      {"onlyclassdesc.dll", {"get_classdesc"}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> names;
    EXPECT_TRUE(platform::read_elf_exports_from_file(module_path(c.file).c_str(), &names)) << c.file;
    EXPECT_EQ(names, c.names) << c.file;
  }
  // Starts with an old entry to show that a failed read clears the list instead of leaving what
  // the caller had in it.
  std::vector<std::string> names{"stale"};
  EXPECT_FALSE(platform::read_elf_exports_from_file(module_path("junk.dll").c_str(), &names));
  EXPECT_TRUE(names.empty());
  EXPECT_FALSE(platform::read_elf_exports_from_file(module_path("absent.dll").c_str(), &names));
  // A folder can be opened for reading like a file, but has no contents to parse, so it must fail
  // like a missing one.
  EXPECT_FALSE(platform::read_elf_exports_from_file(module_fixture::module_folder().c_str(), &names));
}

TEST(ModuleFromDisk, PathsAndBareNames) {
  // A path, relative or absolute.
  platform::Module* m = platform::load_module(module_path("UPPER.DLL").c_str());
  ASSERT_NE(m, nullptr);
  // The numbering is the same as for the module loaded from memory.
  EXPECT_EQ(positions(m), kFour);
  EXPECT_EQ(platform::get_module_export(m, "malloc"), nullptr);
  EXPECT_TRUE(platform::free_module(m));

  TempFolder work;
  // The two modules get names that say nothing of their origin, so dll_name shows which file was
  // picked.
  work.add_module("probe.dll", "qb-bare-name.dll");
  work.add_module("UPPER.DLL", "qb-cwd-only.dll");
  module_fixture::WorkingDirectory cwd(work.path());
  // The slash makes this a path, so it is taken relative to the working directory and not searched
  // for as a bare name.
  m = platform::load_module("./qb-cwd-only.dll");
  ASSERT_NE(m, nullptr);
  EXPECT_STREQ(dll_name(m), "UPPER.DLL - test module");
  EXPECT_TRUE(platform::free_module(m));

  // A bare name: the executable's folder comes before the working directory.
  m = platform::load_module("qb-bare-name.dll");
  // With no such file beside the executable, the search went on to the working directory, where
  // the name stands for probe.dll.
  ASSERT_NE(m, nullptr);
  EXPECT_STREQ(dll_name(m), "probe.dll - test module");
  EXPECT_TRUE(platform::free_module(m));
  const std::string beside = platform::executable_folder() + "/qb-bare-name.dll";
  // Puts a different module under the same name beside the executable. Both places now have one,
  // and the answer UPPER.DLL shows that this folder is tried first.
  std::filesystem::copy_file(module_path("UPPER.DLL"), beside, std::filesystem::copy_options::overwrite_existing);
  m = platform::load_module("qb-bare-name.dll");
  // Removed before the ASSERT, so that a failure leaves no copy behind to mislead a later run. The
  // loaded module does not need the file any more.
  std::filesystem::remove(beside);
  ASSERT_NE(m, nullptr);
  EXPECT_STREQ(dll_name(m), "UPPER.DLL - test module");
  EXPECT_TRUE(platform::free_module(m));

  // Never along the loader's own search path, and nothing that fails to resolve.
  for (const char* name : {"libc.so.6", "libm.so.6", "absent.dll", "", static_cast<const char*>(nullptr)}) {
    // The C library is already in the process, and a plain dlopen of its bare name would succeed;
    // here it has to be refused because it is in neither of the two folders.
    EXPECT_EQ(platform::load_module(name), nullptr) << (name ? name : "(null)");
  }
  EXPECT_EQ(platform::load_module(module_path("unresolved.dll").c_str()), nullptr);
  EXPECT_EQ(platform::load_module(module_path("junk.dll").c_str()), nullptr);
  EXPECT_EQ(platform::load_module(module_fixture::module_folder().c_str()), nullptr);
}

// A bare name says on the debugger output where it was looked for, in
// order, and what was found; a path is left to its caller.
TEST(ModuleFromDisk, ABareNameSaysWhereItWasLookedFor) {
  // The good and the junk module are in the working directory alone, so each search first reports
  // a miss beside the executable.
  TempFolder work;
  work.add_module("probe.dll", "qb-found.dll");
  work.add_module("junk.dll", "qb-junk.dll");
  module_fixture::WorkingDirectory cwd(work.path());
  const std::string exe = platform::executable_folder(), here = platform::working_directory();
  platform::DebugCapture capture;
  EXPECT_EQ(platform::load_module("qb-absent.dll"), nullptr);
  // A missing file is reported once for each folder, the executable's first, with the full path
  // that was tried.
  EXPECT_EQ(capture.text(), "qb-absent.dll looked for at " + exe + "/qb-absent.dll: not there\n"
                            "qb-absent.dll looked for at " + here + "/qb-absent.dll: not there\n");
  // The capture gathers text until it is cleared, so each comparison sees the lines of one load
  // only.
  capture.clear();
  EXPECT_EQ(platform::load_module("qb-junk.dll"), nullptr);
  // A file that is there but unusable is told apart from a missing one.
  EXPECT_EQ(capture.text(), "qb-junk.dll looked for at " + exe + "/qb-junk.dll: not there\n"
                            "qb-junk.dll looked for at " + here + "/qb-junk.dll: refused, not a well-formed module\n");
  capture.clear();
  platform::Module* m = platform::load_module("qb-found.dll");
  ASSERT_NE(m, nullptr);
  EXPECT_TRUE(platform::free_module(m));
  EXPECT_EQ(capture.text(), "qb-found.dll looked for at " + exe + "/qb-found.dll: not there\n"
                            "qb-found.dll looked for at " + here + "/qb-found.dll: loaded\n");
  capture.clear();
  EXPECT_EQ(platform::load_module(module_path("junk.dll").c_str()), nullptr);
  // The load fails on the same junk file as before, yet prints nothing, because the name came with
  // a folder.
  EXPECT_EQ(capture.text(), "");
}

}  // namespace

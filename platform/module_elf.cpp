#include "platform/module_elf.h"

#include <elf.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace platform {
namespace {

#if defined(__x86_64__)
constexpr uint16_t kHostMachine = EM_X86_64;
#elif defined(__aarch64__)
constexpr uint16_t kHostMachine = EM_AARCH64;
#else
#error "module export tables are read for x86-64 and AArch64 only"
#endif

// A bounded view of the image; every structure is copied out, so the block
// needs no alignment.
class ImageView {
 public:
  ImageView(const void* data, size_t size) : data_(static_cast<const uint8_t*>(data)), size_(size) {}

  bool holds(uint64_t offset, uint64_t length) const {
    return offset <= size_ && length <= size_ - offset;
  }
  template <typename T>
  bool read(uint64_t offset, T* out) const {
    if (!holds(offset, sizeof(T))) return false;
    std::memcpy(out, data_ + offset, sizeof(T));
    return true;
  }
  const char* chars(uint64_t offset) const { return reinterpret_cast<const char*>(data_ + offset); }

 private:
  const uint8_t* data_;
  size_t size_;
};

bool read_section(const ImageView& image, const Elf64_Ehdr& header, uint32_t index, Elf64_Shdr* out) {
  if (index >= header.e_shnum) return false;
  return image.read(header.e_shoff + uint64_t(index) * sizeof(Elf64_Shdr), out);
}

bool is_exported_function(const Elf64_Sym& sym) {
  const unsigned type = ELF64_ST_TYPE(sym.st_info);
  const unsigned bind = ELF64_ST_BIND(sym.st_info);
  const unsigned visibility = ELF64_ST_VISIBILITY(sym.st_other);
  return sym.st_shndx != SHN_UNDEF && (type == STT_FUNC || type == STT_GNU_IFUNC) &&
         (bind == STB_GLOBAL || bind == STB_WEAK) &&
         (visibility == STV_DEFAULT || visibility == STV_PROTECTED);
}

bool read_exports(const ImageView& image, std::vector<std::string>* names) {
  Elf64_Ehdr header;
  if (!image.read(0, &header)) return false;
  if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64 ||
      header.e_ident[EI_DATA] != ELFDATA2LSB || header.e_ident[EI_VERSION] != EV_CURRENT ||
      header.e_type != ET_DYN || header.e_machine != kHostMachine || header.e_version != EV_CURRENT) {
    return false;
  }
  // The loader maps every load segment from the file: one running past the
  // end would fault when touched instead of failing the load.
  if (header.e_phentsize != sizeof(Elf64_Phdr) || header.e_phnum == 0 ||
      !image.holds(header.e_phoff, uint64_t(header.e_phnum) * sizeof(Elf64_Phdr))) {
    return false;
  }
  for (uint32_t i = 0; i < header.e_phnum; ++i) {
    Elf64_Phdr segment;
    image.read(header.e_phoff + uint64_t(i) * sizeof(Elf64_Phdr), &segment);
    if (segment.p_type == PT_LOAD && !image.holds(segment.p_offset, segment.p_filesz)) return false;
  }
  if (header.e_shentsize != sizeof(Elf64_Shdr) || header.e_shnum == 0 ||
      !image.holds(header.e_shoff, uint64_t(header.e_shnum) * sizeof(Elf64_Shdr))) {
    return false;
  }

  Elf64_Shdr symbols;
  uint32_t index = 0;
  for (;; ++index) {
    if (index == header.e_shnum) return false;  // no dynamic symbol table: nothing is exported
    if (!read_section(image, header, index, &symbols)) return false;
    if (symbols.sh_type == SHT_DYNSYM) break;
  }
  Elf64_Shdr strings;
  if (symbols.sh_entsize != sizeof(Elf64_Sym) || symbols.sh_size % sizeof(Elf64_Sym) != 0 ||
      !image.holds(symbols.sh_offset, symbols.sh_size) ||
      !read_section(image, header, symbols.sh_link, &strings) || strings.sh_type != SHT_STRTAB ||
      !image.holds(strings.sh_offset, strings.sh_size)) {
    return false;
  }

  const uint64_t count = symbols.sh_size / sizeof(Elf64_Sym);
  for (uint64_t i = 0; i < count; ++i) {
    Elf64_Sym sym;
    image.read(symbols.sh_offset + i * sizeof(Elf64_Sym), &sym);
    if (!is_exported_function(sym)) continue;
    if (sym.st_name >= strings.sh_size) return false;
    const char* name = image.chars(strings.sh_offset + sym.st_name);
    const size_t room = size_t(strings.sh_size - sym.st_name);
    const void* end = std::memchr(name, '\0', room);
    if (!end || end == name) return false;  // unterminated or empty name
    names->emplace_back(name, static_cast<const char*>(end) - name);
  }
  std::sort(names->begin(), names->end());
  names->erase(std::unique(names->begin(), names->end()), names->end());
  return true;
}

}  // namespace

bool read_elf_exports(const void* data, size_t size, std::vector<std::string>* names) {
  names->clear();
  if (!data || size == 0) return false;
  if (read_exports(ImageView(data, size), names)) return true;
  names->clear();
  return false;
}

bool read_elf_exports_from_file(const char* path, std::vector<std::string>* names) {
  names->clear();
  const int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  // Read, not mapped: unmapping costs more than reading a module's few pages.
  std::vector<uint8_t> bytes;
  struct stat st;
  bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0;
  if (ok) {
    bytes.resize(size_t(st.st_size));
    size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t n = pread(fd, bytes.data() + done, bytes.size() - done, off_t(done));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      done += size_t(n);
    }
    bytes.resize(done);  // a file that shrank meanwhile is read as it is now
  }
  close(fd);
  return ok && read_elf_exports(bytes.data(), bytes.size(), names);
}

}  // namespace platform

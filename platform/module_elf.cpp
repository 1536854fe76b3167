#include "platform/module_elf.h"

#include <elf.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iterator>
#include <map>
#include <vector>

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


// The structural check: everything the system loader reads or writes on the
// way to the module's code is looked at here first, through the same dynamic
// view the loader takes (program headers and the dynamic section), so that a
// broken module is refused instead of crashing, hanging or ending the process
// inside the loader.

constexpr uint64_t kPage = 4096;
constexpr uint64_t kMaxAlign = uint64_t(1) << 21;
constexpr uint64_t kMaxImageSpan = uint64_t(1) << 30;
constexpr int kMaxLoads = 16;
constexpr int kMaxNeeded = 64;
constexpr uint64_t kMaxInitEntries = 4096;
// Encodings of the unwind-table header as linkers write it.
constexpr uint8_t kEhPcrelSdata4 = 0x1B;
constexpr uint8_t kEhUdata4 = 0x03;
constexpr uint8_t kEhDatarelSdata4 = 0x3B;

struct Load {
  uint64_t vaddr, memsz, offset, filesz;
  uint32_t flags;
};

// The dynamic entries the loader keeps, the last of each tag winning as it
// does there.
enum Slot {
  kNeeded_unused, kStrtab, kStrsz, kSymtab, kSyment, kHash, kGnuHash, kRela, kRelasz, kRelaent,
  kJmprel, kPltrelsz, kPltrel, kRelr, kRelrsz, kRelrent, kRelacount, kInit, kFini, kInitArray,
  kInitArraysz, kFiniArray, kFiniArraysz, kVersym, kVerneed, kVerneednum, kVerdef, kVerdefnum,
  kPltgot, kFlags, kFlags1, kSoname, kRpath, kRunpath, kAuxiliary, kFilter, kSlotCount
};

int slot_of(int64_t tag) {
  switch (tag) {
    case DT_STRTAB: return kStrtab;
    case DT_STRSZ: return kStrsz;
    case DT_SYMTAB: return kSymtab;
    case DT_SYMENT: return kSyment;
    case DT_HASH: return kHash;
    case DT_GNU_HASH: return kGnuHash;
    case DT_RELA: return kRela;
    case DT_RELASZ: return kRelasz;
    case DT_RELAENT: return kRelaent;
    case DT_JMPREL: return kJmprel;
    case DT_PLTRELSZ: return kPltrelsz;
    case DT_PLTREL: return kPltrel;
    case DT_RELR: return kRelr;
    case DT_RELRSZ: return kRelrsz;
    case DT_RELRENT: return kRelrent;
    case DT_RELACOUNT: return kRelacount;
    case DT_INIT: return kInit;
    case DT_FINI: return kFini;
    case DT_INIT_ARRAY: return kInitArray;
    case DT_INIT_ARRAYSZ: return kInitArraysz;
    case DT_FINI_ARRAY: return kFiniArray;
    case DT_FINI_ARRAYSZ: return kFiniArraysz;
    case DT_VERSYM: return kVersym;
    case DT_VERNEED: return kVerneed;
    case DT_VERNEEDNUM: return kVerneednum;
    case DT_VERDEF: return kVerdef;
    case DT_VERDEFNUM: return kVerdefnum;
    case DT_PLTGOT: return kPltgot;
    case DT_FLAGS: return kFlags;
    case DT_FLAGS_1: return kFlags1;
    case DT_SONAME: return kSoname;
    case DT_RPATH: return kRpath;
    case DT_RUNPATH: return kRunpath;
    case DT_AUXILIARY: return kAuxiliary;
    case DT_FILTER: return kFilter;
  }
  return -1;
}

uint32_t elf_hash(const char* name) {
  uint32_t h = 0;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(name); *p; ++p) {
    h = (h << 4) + *p;
    const uint32_t g = h & 0xF0000000u;
    h ^= g >> 24;
    h &= ~g;
  }
  return h;
}

uint32_t gnu_hash(const char* name) {
  uint32_t h = 5381;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(name); *p; ++p) h = h * 33 + *p;
  return h;
}

bool is_power_of_two(uint64_t v) { return v != 0 && (v & (v - 1)) == 0; }

class ModuleCheck {
 public:
  explicit ModuleCheck(const ImageView& image) : image_(image) {}

  bool run() {
    return header() && program_headers() && dynamic_entries() && strings() && symbols() &&
           versions() && relocations() && start_and_end_code() && sections();
  }

 private:
  // The load segment whose file bytes hold [vaddr, vaddr + size); its file
  // offset in *offset.
  const Load* file_part(uint64_t vaddr, uint64_t size, uint64_t* offset) const {
    for (int i = 0; i < load_count_; ++i) {
      const Load& l = loads_[i];
      if (vaddr >= l.vaddr && vaddr - l.vaddr <= l.filesz && size <= l.filesz - (vaddr - l.vaddr)) {
        *offset = l.offset + (vaddr - l.vaddr);
        return &l;
      }
    }
    return nullptr;
  }
  // True when [vaddr, vaddr + size) lies in the memory of one load segment
  // with all of the given flags.
  bool in_memory(uint64_t vaddr, uint64_t size, uint32_t flags) const {
    for (int i = 0; i < load_count_; ++i) {
      const Load& l = loads_[i];
      if (vaddr >= l.vaddr && vaddr - l.vaddr <= l.memsz && size <= l.memsz - (vaddr - l.vaddr))
        return (l.flags & flags) == flags;
    }
    return false;
  }
  template <typename T>
  bool read_at(uint64_t vaddr, T* out) const {
    uint64_t offset;
    return file_part(vaddr, sizeof(T), &offset) && image_.read(offset, out);
  }
  bool has(int slot) const { return present_[slot]; }
  uint64_t value(int slot) const { return values_[slot]; }

  // A terminated string at offset in the dynamic string table, or null.
  const char* string_at(uint64_t offset) const {
    if (offset >= strsz_) return nullptr;
    const char* text = image_.chars(strtab_offset_ + offset);
    return std::memchr(text, '\0', size_t(strsz_ - offset)) ? text : nullptr;
  }

  bool header() {
    if (!image_.read(0, &header_)) return false;
    static const unsigned char kIdent[EI_NIDENT] = {ELFMAG0, ELFMAG1, ELFMAG2, ELFMAG3, ELFCLASS64,
                                                    ELFDATA2LSB, EV_CURRENT};
    if (std::memcmp(header_.e_ident, kIdent, EI_OSABI) != 0 ||
        (header_.e_ident[EI_OSABI] != ELFOSABI_SYSV && header_.e_ident[EI_OSABI] != ELFOSABI_GNU) ||
        header_.e_ident[EI_ABIVERSION] != 0 ||
        std::memcmp(header_.e_ident + EI_PAD, kIdent + EI_PAD, EI_NIDENT - EI_PAD) != 0) {
      return false;
    }
    return header_.e_type == ET_DYN && header_.e_machine == kHostMachine &&
           header_.e_version == EV_CURRENT && header_.e_phentsize == sizeof(Elf64_Phdr) &&
           header_.e_phnum > 0 && header_.e_phnum < PN_XNUM &&
           image_.holds(header_.e_phoff, uint64_t(header_.e_phnum) * sizeof(Elf64_Phdr));
  }

  // Load segments in rising order without overlap, each inside the file,
  // its file part within its memory part and aligned as the loader maps it;
  // the other segments the loader reads lie inside the loaded bytes.
  bool program_headers() {
    const Elf64_Phdr* dynamic = nullptr;
    int eh_frames = 0, relros = 0, tls_count = 0;
    Elf64_Phdr segments[64];
    const int count = header_.e_phnum < 64 ? header_.e_phnum : 64;
    if (header_.e_phnum > 64) return false;
    for (int i = 0; i < count; ++i) {
      Elf64_Phdr& p = segments[i];
      image_.read(header_.e_phoff + uint64_t(i) * sizeof(Elf64_Phdr), &p);
      if (p.p_type != PT_LOAD) continue;
      if (load_count_ == kMaxLoads || !image_.holds(p.p_offset, p.p_filesz) || p.p_filesz > p.p_memsz ||
          p.p_memsz == 0 || !is_power_of_two(p.p_align) || p.p_align < kPage || p.p_align > kMaxAlign ||
          (p.p_vaddr - p.p_offset) % p.p_align != 0 || p.p_memsz > kMaxImageSpan ||
          p.p_vaddr > kMaxImageSpan) {
        return false;
      }
      // Zero-filled memory past the file bytes belongs to writable data only.
      if (p.p_memsz > p.p_filesz && !(p.p_flags & PF_W)) return false;
      if (load_count_ > 0) {
        const Load& last = loads_[load_count_ - 1];
        if (p.p_vaddr < last.vaddr + last.memsz) return false;
      }
      loads_[load_count_++] = {p.p_vaddr, p.p_memsz, p.p_offset, p.p_filesz, p.p_flags};
      if (p.p_flags & PF_X) has_code_ = true;
    }
    if (load_count_ == 0 || !has_code_) return false;
    span_ = loads_[load_count_ - 1].vaddr + loads_[load_count_ - 1].memsz;
    if (span_ > kMaxImageSpan) return false;

    for (int i = 0; i < count; ++i) {
      const Elf64_Phdr& p = segments[i];
      uint64_t offset = 0;
      switch (p.p_type) {
        case PT_DYNAMIC:
        case PT_NOTE:
        case PT_GNU_PROPERTY:
        case PT_GNU_EH_FRAME:
        case PT_TLS:
        case PT_PHDR:
          // Read by the loader (or the unwinder) from the mapped image: the
          // bytes must be there, and be the file's own at that offset.
          if (p.p_filesz > p.p_memsz || !file_part(p.p_vaddr, p.p_filesz, &offset) ||
              offset != p.p_offset) {
            return false;
          }
          break;
        case PT_GNU_RELRO:
          if (!in_memory(p.p_vaddr, p.p_memsz, PF_W | PF_R)) return false;
          break;
      }
      if (p.p_type == PT_DYNAMIC) {
        if (dynamic) return false;
        dynamic = &p;
      } else if (p.p_type == PT_GNU_EH_FRAME) {
        ++eh_frames;
        eh_frame_ = p;
      } else if (p.p_type == PT_GNU_RELRO) {
        ++relros;
        relro_ = p;
      } else if (p.p_type == PT_TLS) {
        ++tls_count;
        if (p.p_align > kPage || (p.p_align != 0 && !is_power_of_two(p.p_align))) return false;
        tls_ = p;
      } else if (p.p_type == PT_PHDR) {
        if (p.p_offset != header_.e_phoff || p.p_filesz != uint64_t(count) * sizeof(Elf64_Phdr)) return false;
      }
    }
    // The unwind table locates the functions that exports may name.
    if (!dynamic || eh_frames != 1 || relros > 1 || tls_count > 1) return false;
    has_tls_ = tls_count == 1;
    has_relro_ = relros == 1;
    if (relros == 1 && !relro_sound()) return false;
    dynamic_ = *dynamic;
    return dynamic_.p_filesz % sizeof(Elf64_Dyn) == 0 && in_memory(dynamic_.p_vaddr, dynamic_.p_memsz, PF_W);
  }

  // What turns read-only after relocation starts a writable segment, and the
  // pages it covers stop before the segment's zero-filled tail.
  bool relro_sound() const {
    for (int i = 0; i < load_count_; ++i) {
      const Load& l = loads_[i];
      if (relro_.p_vaddr != l.vaddr) continue;
      const uint64_t end = relro_.p_vaddr + relro_.p_memsz;
      return (l.flags & PF_W) && (end & ~(kPage - 1)) <= ((l.vaddr + l.filesz + kPage - 1) & ~(kPage - 1)) &&
             end <= l.vaddr + l.memsz;
    }
    return false;
  }

  bool dynamic_entries() {
    const uint64_t count = dynamic_.p_filesz / sizeof(Elf64_Dyn);
    bool ended = false;
    for (uint64_t i = 0; i < count && !ended; ++i) {
      Elf64_Dyn entry;
      image_.read(dynamic_.p_offset + i * sizeof(Elf64_Dyn), &entry);
      switch (entry.d_tag) {
        case DT_NULL: ended = true; break;
        case DT_NEEDED:
          if (needed_count_ == kMaxNeeded) return false;
          needed_[needed_count_++] = entry.d_un.d_val;
          break;
        // Relocation kinds that shared objects for this machine never carry.
        case DT_REL:
        case DT_RELSZ:
        case DT_RELENT:
        case DT_TEXTREL:
          return false;
        default: {
          const int slot = slot_of(entry.d_tag);
          if (slot >= 0) {
            present_[slot] = true;
            values_[slot] = entry.d_un.d_val;
          }
        }
      }
    }
    if (!ended) return false;  // the loader would read on past the section
    if (has(kFlags) && (value(kFlags) & DF_TEXTREL)) return false;
    if (!has(kStrtab) || !has(kStrsz) || !has(kSymtab) || (!has(kHash) && !has(kGnuHash))) return false;
    if (has(kSyment) && value(kSyment) != sizeof(Elf64_Sym)) return false;
    // The loader takes these sizes for granted once their table is named.
    if (has(kRela) && (!has(kRelaent) || value(kRelaent) != sizeof(Elf64_Rela))) return false;
    if (has(kRelaent) && value(kRelaent) != sizeof(Elf64_Rela)) return false;
    if (has(kPltrel) && value(kPltrel) != DT_RELA) return false;
    // Jump slots come as a table, its size and its kind, or not at all.
    if (has(kJmprel) != has(kPltrel) || has(kJmprel) != has(kPltrelsz)) return false;
    if (has(kRelr) && (!has(kRelrent) || value(kRelrent) != sizeof(Elf64_Relr))) return false;
    if (has(kInitArray) != has(kInitArraysz) || has(kFiniArray) != has(kFiniArraysz)) return false;
    // Bound lazily, the loader may write the jump slots after it has made
    // the relocation-read-only range read-only: that range ends where the
    // table's three reserved entries end.
    const bool bound_now = (has(kFlags) && (value(kFlags) & DF_BIND_NOW)) ||
                           (has(kFlags1) && (value(kFlags1) & DF_1_NOW));
    if (has_relro_ && has(kJmprel) && has(kPltgot) && !bound_now &&
        ((relro_.p_vaddr + relro_.p_memsz) & ~(kPage - 1)) > value(kPltgot) + 24) {
      return false;
    }
    return true;
  }

  bool strings() {
    strsz_ = value(kStrsz);
    if (strsz_ == 0 || !file_part(value(kStrtab), strsz_, &strtab_offset_)) return false;
    for (int i = 0; i < needed_count_; ++i) {
      if (!string_at(needed_[i])) return false;
    }
    for (int slot : {kSoname, kRpath, kRunpath, kAuxiliary, kFilter}) {
      if (has(slot) && !string_at(value(slot))) return false;
    }
    return true;
  }

  // The symbol count comes from the hash tables, as the loader has no other.
  bool symbols() {
    if (has(kHash) && !sysv_hash()) return false;
    if (has(kGnuHash) && !gnu_hash_table()) return false;
    if (symbol_count_ == 0 ||
        !file_part(value(kSymtab), symbol_count_ * sizeof(Elf64_Sym), &symtab_offset_)) {
      return false;
    }
    if (has(kHash) && !sysv_chains()) return false;
    if (has(kGnuHash) && !gnu_chains()) return false;
    // Entry 0 is the null symbol, which the loader takes for "no symbol".
    Elf64_Sym null_symbol;
    symbol(0, &null_symbol);
    const Elf64_Sym empty{};
    if (std::memcmp(&null_symbol, &empty, sizeof empty) != 0) return false;
    for (uint64_t i = 1; i < symbol_count_; ++i) {
      Elf64_Sym sym;
      symbol(i, &sym);
      if (!symbol_sound(sym)) return false;
    }
    return true;
  }

  void symbol(uint64_t index, Elf64_Sym* out) const {
    image_.read(symtab_offset_ + index * sizeof(Elf64_Sym), out);
  }

  bool symbol_sound(const Elf64_Sym& sym) const {
    if (!string_at(sym.st_name)) return false;
    const unsigned type = ELF64_ST_TYPE(sym.st_info);
    const unsigned bind = ELF64_ST_BIND(sym.st_info);
    if (bind != STB_LOCAL && bind != STB_GLOBAL && bind != STB_WEAK && bind != STB_GNU_UNIQUE) return false;
    switch (type) {
      case STT_NOTYPE: case STT_OBJECT: case STT_FUNC: case STT_SECTION: case STT_FILE:
      case STT_COMMON: case STT_TLS: case STT_GNU_IFUNC:
        break;
      default:
        return false;
    }
    if (sym.st_shndx == SHN_UNDEF) {
      // A reference that binds inside the module must be to something defined there.
      return bind != STB_LOCAL && ELF64_ST_VISIBILITY(sym.st_other) == STV_DEFAULT;
    }
    if (sym.st_shndx == SHN_ABS) return sym.st_value == 0;
    if (type == STT_TLS) return has_tls_ && sym.st_value <= tls_.p_memsz;
    if (type == STT_FUNC || type == STT_GNU_IFUNC) return is_function_start(sym.st_value);
    return sym.st_value <= span_ && sym.st_size <= span_ - sym.st_value;
  }

  bool sysv_hash() {
    uint32_t counts[2];
    if (!read_at(value(kHash), &counts) || counts[0] == 0) return false;
    uint64_t offset;
    if (!file_part(value(kHash), 8 + 4 * (uint64_t(counts[0]) + counts[1]), &offset)) return false;
    sysv_buckets_ = counts[0];
    sysv_offset_ = offset + 8;
    if (has(kGnuHash) && symbol_count_ != 0 && symbol_count_ != counts[1]) return false;
    symbol_count_ = counts[1];
    return true;
  }

  uint32_t word_at(uint64_t offset) const {
    uint32_t v = 0;
    image_.read(offset, &v);
    return v;
  }

  const char* symbol_name(uint64_t index) const {
    Elf64_Sym sym;
    symbol(index, &sym);
    return string_at(sym.st_name);
  }

  // Every chain ends, each symbol sits on at most one of them, and in the
  // bucket its name hashes to.
  bool sysv_chains() const {
    std::vector<bool> seen(symbol_count_);
    const uint64_t chains = sysv_offset_ + 4 * uint64_t(sysv_buckets_);
    for (uint32_t b = 0; b < sysv_buckets_; ++b) {
      for (uint32_t i = word_at(sysv_offset_ + 4 * uint64_t(b)); i != STN_UNDEF; i = word_at(chains + 4 * uint64_t(i))) {
        if (i >= symbol_count_ || seen[i]) return false;
        seen[i] = true;
        const char* name = symbol_name(i);
        if (!name || elf_hash(name) % sysv_buckets_ != b) return false;
      }
    }
    return true;
  }

  bool gnu_hash_table() {
    uint32_t head[4];  // buckets, first hashed symbol, bloom words, bloom shift
    uint64_t offset;
    if (!read_at(value(kGnuHash), &head) || head[0] == 0 || !is_power_of_two(head[2]) || head[3] >= 64)
      return false;
    const uint64_t table = 16 + 8 * uint64_t(head[2]) + 4 * uint64_t(head[0]);
    if (!file_part(value(kGnuHash), table, &offset)) return false;
    gnu_buckets_ = head[0];
    gnu_first_ = head[1];
    gnu_bucket_offset_ = offset + 16 + 8 * uint64_t(head[2]);
    // The chains follow the buckets; the last chain's end gives the count.
    // A symbol sits in the one bucket its name hashes to, so chains never
    // share one: a chain that starts inside or runs into a chain already
    // walked is refused, and every chain word is read once however many
    // buckets name it.
    std::map<uint64_t, uint64_t> walked;  // start -> index of the end mark
    uint64_t count = gnu_first_;
    for (uint32_t b = 0; b < gnu_buckets_; ++b) {
      const uint32_t start = word_at(gnu_bucket_offset_ + 4 * uint64_t(b));
      if (start == 0) continue;
      if (start < gnu_first_) return false;
      const auto next = walked.upper_bound(start);
      if (next != walked.begin() && std::prev(next)->second >= start) return false;
      const uint64_t limit = next == walked.end() ? UINT64_MAX : next->first;
      uint64_t i = start;
      for (;; ++i) {
        if (i >= limit || i - gnu_first_ > (uint64_t(1) << 24)) return false;
        uint64_t at;
        if (!file_part(value(kGnuHash) + table + 4 * (i - gnu_first_), 4, &at)) return false;
        if (word_at(at) & 1) break;
      }
      walked.emplace(start, i);
      if (i + 1 > count) count = i + 1;
    }
    gnu_chain_offset_ = offset + table;
    if (symbol_count_ != 0 && symbol_count_ != count) return false;
    symbol_count_ = count;
    return true;
  }

  bool gnu_chains() const {
    for (uint32_t b = 0; b < gnu_buckets_; ++b) {
      const uint32_t start = word_at(gnu_bucket_offset_ + 4 * uint64_t(b));
      if (start == 0) continue;
      for (uint64_t i = start;; ++i) {
        const char* name = symbol_name(i);
        if (!name) return false;
        const uint32_t h = gnu_hash(name);
        const uint32_t chained = word_at(gnu_chain_offset_ + 4 * (i - gnu_first_));
        if (h % gnu_buckets_ != b || (chained | 1) != (h | 1)) return false;
        if (chained & 1) break;
      }
    }
    return true;
  }

  // Version indices of every symbol name a version that the module needs
  // or defines; each version record names a string and, for needed ones, a
  // library the module depends on.
  bool versions() {
    std::vector<bool> defined(2, true);  // 0 local, 1 global
    auto define = [&](uint32_t index) {
      if (index >= defined.size()) defined.resize(index + 1);
      defined[index] = true;
    };
    if (has(kVerneed)) {
      uint64_t at = value(kVerneed);
      const uint64_t total = has(kVerneednum) ? value(kVerneednum) : 0;
      for (uint64_t n = 0;; ++n) {
        Elf64_Verneed need;
        if (n >= total || !read_at(at, &need) || need.vn_version != 1) return false;
        const char* file = string_at(need.vn_file);
        if (!file || !is_needed(file)) return false;
        uint64_t aux_at = at + need.vn_aux;
        for (uint32_t k = 0;; ++k) {
          Elf64_Vernaux aux;
          if (k >= need.vn_cnt || !read_at(aux_at, &aux) || !string_at(aux.vna_name)) return false;
          define(aux.vna_other & 0x7FFF);
          if (aux.vna_next == 0) break;
          aux_at += aux.vna_next;
        }
        if (need.vn_next == 0) break;
        at += need.vn_next;
      }
    }
    if (has(kVerdef)) {
      uint64_t at = value(kVerdef);
      const uint64_t total = has(kVerdefnum) ? value(kVerdefnum) : 0;
      for (uint64_t n = 0;; ++n) {
        Elf64_Verdef def;
        Elf64_Verdaux aux;
        if (n >= total || !read_at(at, &def) || def.vd_version != 1 || def.vd_cnt == 0 ||
            !read_at(at + def.vd_aux, &aux) || !string_at(aux.vda_name)) {
          return false;
        }
        define(def.vd_ndx & 0x7FFF);
        if (def.vd_next == 0) break;
        at += def.vd_next;
      }
    }
    // The loader reads the symbols' versions as soon as either record table
    // is there, and only then.
    if (has(kVersym) != (has(kVerneed) || has(kVerdef))) return false;
    if (!has(kVersym)) return true;
    uint64_t offset;
    if (!file_part(value(kVersym), symbol_count_ * 2, &offset)) return false;
    for (uint64_t i = 0; i < symbol_count_; ++i) {
      uint16_t index = 0;
      image_.read(offset + 2 * i, &index);
      index &= 0x7FFF;
      if (index >= defined.size() || !defined[index]) return false;
    }
    return true;
  }

  bool is_needed(const char* file) const {
    for (int i = 0; i < needed_count_; ++i) {
      if (std::strcmp(string_at(needed_[i]), file) == 0) return true;
    }
    return false;
  }

  // Every relocation writes eight bytes inside writable memory, with a kind
  // that shared objects for this machine use, a symbol inside the table and,
  // where it makes an address inside the module, an address inside it.
  bool relocations() {
    const uint64_t slots = init_entries(kInitArraysz) + init_entries(kFiniArraysz);
    if (init_entries(kInitArraysz) > kMaxInitEntries || init_entries(kFiniArraysz) > kMaxInitEntries)
      return false;
    init_slots_.assign(slots, ~uint64_t(0));
    const uint64_t rela_count = has(kRela) ? value(kRelasz) / sizeof(Elf64_Rela) : 0;
    if (has(kRela) && (value(kRelasz) % sizeof(Elf64_Rela) != 0 || !relocation_table(value(kRela), rela_count, false)))
      return false;
    if (has(kRelacount)) {
      // The loader applies that many entries from the start as relative ones
      // without looking at their kind.
      if (value(kRelacount) > rela_count) return false;
      for (uint64_t i = 0; i < value(kRelacount); ++i) {
        Elf64_Rela r;
        read_at(value(kRela) + i * sizeof(Elf64_Rela), &r);
        if (ELF64_R_TYPE(r.r_info) != R_X86_64_RELATIVE) return false;
      }
    }
    if (has(kJmprel)) {
      // Each jump slot after the table's three reserved entries is filled
      // by exactly one relocation: a slot left out would keep its link-time
      // value, an address without the module's base.
      if (!has(kPltrelsz) || value(kPltrelsz) % sizeof(Elf64_Rela) != 0 || !has(kPltgot)) return false;
      const uint64_t count = value(kPltrelsz) / sizeof(Elf64_Rela);
      if (count > (uint64_t(1) << 20) || !in_memory(value(kPltgot), 24 + 8 * count, PF_W)) return false;
      jump_slots_.assign(count, false);
      if (!relocation_table(value(kJmprel), count, true)) return false;
    }
    if (has(kRelr) && !relative_bitmaps()) return false;
    return true;
  }

  uint64_t init_entries(int size_slot) const { return has(size_slot) ? value(size_slot) / 8 : 0; }

  bool relocation_table(uint64_t vaddr, uint64_t count, bool jump_slots) {
    uint64_t offset;
    if (count == 0) return true;
    if (count > (uint64_t(1) << 24) || !file_part(vaddr, count * sizeof(Elf64_Rela), &offset)) return false;
    for (uint64_t i = 0; i < count; ++i) {
      Elf64_Rela r;
      image_.read(offset + i * sizeof(Elf64_Rela), &r);
      if (!relocation_sound(r, jump_slots)) return false;
    }
    return true;
  }

  bool relocation_sound(const Elf64_Rela& r, bool jump_slot_table) {
    const uint32_t type = uint32_t(ELF64_R_TYPE(r.r_info));
    const uint64_t index = ELF64_R_SYM(r.r_info);
    // The loader looks the symbol's version up before it reads the kind, and
    // an empty entry among the jump slots leaves its slot unfilled.
    if (index >= symbol_count_) return false;
    if (type == R_X86_64_NONE) return !jump_slot_table;
    if (!in_memory(r.r_offset, 8, PF_W)) return false;
    Elf64_Sym sym{};
    if (index != 0) symbol(index, &sym);
    const bool defined = index != 0 && sym.st_shndx != SHN_UNDEF;
    switch (type) {
      case R_X86_64_RELATIVE:
        if (index != 0 || uint64_t(r.r_addend) > span_) return false;
        note_init_slot(r.r_offset, uint64_t(r.r_addend));
        return true;
      case R_X86_64_IRELATIVE:
        // The loader calls the resolver at this address.
        if (index != 0 || !is_function_start(uint64_t(r.r_addend))) return false;
        break;
      case R_X86_64_JUMP_SLOT:
        if (!take_jump_slot(r.r_offset)) return false;
        [[fallthrough]];
      case R_X86_64_GLOB_DAT:
        // One table entry per symbol: a second entry for a symbol is another
        // symbol's entry turned to it.
        if (!take_symbol(type, index)) return false;
        [[fallthrough]];
      case R_X86_64_64:
        if (index == 0) return false;
        if (defined && ELF64_ST_TYPE(sym.st_info) == STT_TLS) return false;
        break;
      case R_X86_64_DTPMOD64:
      case R_X86_64_DTPOFF64:
      case R_X86_64_TPOFF64:
      case R_X86_64_TLSDESC:
        if ((index == 0 || defined) && !has_tls_) return false;
        break;
      default:
        return false;
    }
    note_init_slot(r.r_offset, ~uint64_t(1));  // not a plain address inside the module
    return true;
  }

  bool take_jump_slot(uint64_t target) {
    const uint64_t first = value(kPltgot) + 24;
    if (!has(kPltgot) || target < first || (target - first) % 8 != 0 ||
        (target - first) / 8 >= jump_slots_.size() || jump_slots_[(target - first) / 8]) {
      return false;
    }
    jump_slots_[(target - first) / 8] = true;
    return true;
  }

  bool take_symbol(uint32_t type, uint64_t index) {
    std::vector<uint8_t>& taken = type == R_X86_64_JUMP_SLOT ? slot_symbols_ : got_symbols_;
    if (taken.empty()) taken.assign(symbol_count_, 0);
    if (taken[index]) return false;
    taken[index] = 1;
    return true;
  }

  // Records what a relocation puts into a start or end array entry.
  void note_init_slot(uint64_t target, uint64_t address) {
    for (int k = 0; k < 2; ++k) {
      const int array = k == 0 ? kInitArray : kFiniArray;
      if (!has(array)) continue;
      const uint64_t start = value(array);
      if (target < start || target - start >= 8 * init_entries(k == 0 ? kInitArraysz : kFiniArraysz)) continue;
      const uint64_t slot = (target - start) / 8 + (k == 0 ? 0 : init_entries(kInitArraysz));
      init_slots_[slot] = (target - start) % 8 == 0 ? address : ~uint64_t(1);
    }
  }

  bool relative_bitmaps() {
    if (!has(kRelrsz) || value(kRelrsz) % 8 != 0) return false;
    uint64_t offset;
    const uint64_t count = value(kRelrsz) / 8;
    if (count > (uint64_t(1) << 24) || !file_part(value(kRelr), value(kRelrsz), &offset)) return false;
    uint64_t next = 0;
    bool started = false;
    for (uint64_t i = 0; i < count; ++i) {
      uint64_t entry = 0;
      image_.read(offset + 8 * i, &entry);
      if ((entry & 1) == 0) {
        if (entry % 8 != 0 || !relr_target(entry)) return false;
        next = entry + 8;
        started = true;
        continue;
      }
      if (!started) return false;
      for (uint64_t bits = entry >> 1, at = next; bits != 0; bits >>= 1, at += 8) {
        if ((bits & 1) && !relr_target(at)) return false;
      }
      next += 63 * 8;
    }
    return true;
  }

  // A packed relative relocation adds the base to the word at target.
  bool relr_target(uint64_t target) {
    if (!in_memory(target, 8, PF_W)) return false;
    uint64_t addend = 0;
    uint64_t offset;
    if (file_part(target, 8, &offset)) image_.read(offset, &addend);
    if (addend > span_) return false;
    note_init_slot(target, addend);
    return true;
  }

  // Start-up and shut-down code runs before any export is asked for: each
  // entry point lies in the module's code.
  bool start_and_end_code() const {
    for (int slot : {kInit, kFini}) {
      if (has(slot) && (!in_memory(value(slot), 1, PF_X) || !starts_code_section(value(slot)))) return false;
    }
    for (int k = 0; k < 2; ++k) {
      const int array = k == 0 ? kInitArray : kFiniArray;
      const int size = k == 0 ? kInitArraysz : kFiniArraysz;
      if (!has(array)) continue;
      if (value(size) % 8 != 0 || !in_memory(value(array), value(size), PF_W)) return false;
    }
    for (uint64_t address : init_slots_) {
      if (!in_memory(address, 1, PF_X)) return false;
    }
    return true;
  }

  // The start-up and shut-down functions each have a section of their own:
  // with section headers, such an entry starts an executable one.
  bool starts_code_section(uint64_t address) const {
    if (header_.e_shnum == 0 || header_.e_shentsize != sizeof(Elf64_Shdr) ||
        !image_.holds(header_.e_shoff, uint64_t(header_.e_shnum) * sizeof(Elf64_Shdr))) {
      return true;  // judged by sections()
    }
    for (uint32_t i = 0; i < header_.e_shnum; ++i) {
      Elf64_Shdr s;
      image_.read(header_.e_shoff + uint64_t(i) * sizeof(Elf64_Shdr), &s);
      if ((s.sh_flags & SHF_EXECINSTR) && s.sh_addr == address && s.sh_size > 0) return true;
    }
    return false;
  }

  // An exported function starts where the unwind table says one starts. The
  // table (sorted start addresses, relative to itself) is read in the form
  // every linker for this machine writes; in any other form, inside the code
  // is all that is asked.
  bool is_function_start(uint64_t address) const {
    if (!in_memory(address, 1, PF_X)) return false;
    uint8_t head[4];  // version, frame pointer, count and table encodings
    uint64_t offset;
    if (!file_part(eh_frame_.p_vaddr, eh_frame_.p_filesz, &offset) || eh_frame_.p_filesz < 12 ||
        !image_.read(offset, &head) || head[0] != 1) {
      return false;
    }
    if (head[1] != kEhPcrelSdata4 || head[2] != kEhUdata4 || head[3] != kEhDatarelSdata4) {
      return true;
    }
    const uint64_t count = word_at(offset + 8);
    if (count > (eh_frame_.p_filesz - 12) / 8) return false;
    const int64_t wanted = int64_t(address) - int64_t(eh_frame_.p_vaddr);
    uint64_t low = 0, high = count;
    while (low < high) {
      const uint64_t mid = low + (high - low) / 2;
      const int64_t start = int32_t(word_at(offset + 12 + 8 * mid));
      if (start == wanted) return true;
      if (start < wanted) {
        low = mid + 1;
      } else {
        high = mid;
      }
    }
    return false;
  }

  // Section headers are not the loader's, but the export positions are read
  // from them: when present they lie in the file, and the dynamic symbol and
  // string tables they name are the loader's; every section the loader maps
  // sits in its segment at its own file offset.
  bool sections() const {
    if (header_.e_shnum == 0) return true;
    if (header_.e_shentsize != sizeof(Elf64_Shdr) ||
        !image_.holds(header_.e_shoff, uint64_t(header_.e_shnum) * sizeof(Elf64_Shdr))) {
      return false;
    }
    for (uint32_t i = 0; i < header_.e_shnum; ++i) {
      Elf64_Shdr s;
      image_.read(header_.e_shoff + uint64_t(i) * sizeof(Elf64_Shdr), &s);
      if (s.sh_type == SHT_DYNSYM) {
        Elf64_Shdr strings;
        if (s.sh_addr != value(kSymtab) || s.sh_size != symbol_count_ * sizeof(Elf64_Sym) ||
            s.sh_link >= header_.e_shnum ||
            !image_.read(header_.e_shoff + uint64_t(s.sh_link) * sizeof(Elf64_Shdr), &strings) ||
            strings.sh_addr != value(kStrtab) || strings.sh_size != strsz_) {
          return false;
        }
      }
      if (!(s.sh_flags & SHF_ALLOC) || s.sh_type == SHT_NOBITS || s.sh_size == 0) continue;
      uint64_t offset;
      if (!file_part(s.sh_addr, s.sh_size, &offset) || offset != s.sh_offset) return false;
    }
    return true;
  }

  const ImageView& image_;
  Elf64_Ehdr header_{};
  Load loads_[kMaxLoads];
  int load_count_ = 0;
  bool has_code_ = false;
  bool has_tls_ = false;
  bool has_relro_ = false;
  uint64_t span_ = 0;
  Elf64_Phdr dynamic_{}, eh_frame_{}, relro_{}, tls_{};
  bool present_[kSlotCount] = {};
  uint64_t values_[kSlotCount] = {};
  uint64_t needed_[kMaxNeeded];
  int needed_count_ = 0;
  uint64_t strtab_offset_ = 0, strsz_ = 0;
  uint64_t symtab_offset_ = 0, symbol_count_ = 0;
  uint32_t sysv_buckets_ = 0;
  uint64_t sysv_offset_ = 0;
  uint32_t gnu_buckets_ = 0, gnu_first_ = 0;
  uint64_t gnu_bucket_offset_ = 0, gnu_chain_offset_ = 0;
  std::vector<uint64_t> init_slots_;
  std::vector<bool> jump_slots_;
  std::vector<uint8_t> slot_symbols_, got_symbols_;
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

bool check_module_image(const void* data, size_t size) {
  if (!data || size == 0) return false;
  return ModuleCheck(ImageView(data, size)).run();
}

bool read_elf_exports(const void* data, size_t size, std::vector<std::string>* names) {
  names->clear();
  if (!data || size == 0) return false;
  if (read_exports(ImageView(data, size), names)) return true;
  names->clear();
  return false;
}

bool read_module_exports(const void* data, size_t size, std::vector<std::string>* names) {
  names->clear();
  return check_module_image(data, size) && read_elf_exports(data, size, names);
}

namespace {

using ReadExportsFn = bool (*)(const void* data, size_t size, std::vector<std::string>* names);

bool read_exports_from_file(const char* path, std::vector<std::string>* names, ReadExportsFn read) {
  names->clear();
  const int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  // Closed on every way out, a failed allocation of the bytes included.
  struct Closing {
    int fd;
    ~Closing() { close(fd); }
  } closing{fd};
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
  return ok && read(bytes.data(), bytes.size(), names);
}

}  // namespace

bool read_elf_exports_from_file(const char* path, std::vector<std::string>* names) {
  return read_exports_from_file(path, names, read_elf_exports);
}

bool read_module_exports_from_file(const char* path, std::vector<std::string>* names) {
  return read_exports_from_file(path, names, read_module_exports);
}

}  // namespace platform

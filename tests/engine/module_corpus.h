// Broken plug-in modules made from a good one: a table of named structural
// faults (truncations, tables and sizes pointing outside, inconsistent
// dynamic entries) and seeded mutations of the tables the system loader
// reads. The good module's own section headers locate those tables.
#pragma once
#include <elf.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace module_corpus {

using Bytes = std::vector<uint8_t>;

// One broken module with the label that names its fault in test output. The bytes are a full copy
// of their own, so cases do not affect each other.
struct Case {
  std::string what;
  Bytes bytes;
};

// Views into an image; every accessor copies nothing and assumes the image
// is the well-formed module it was made from.
class Image {
 public:
  // Keeps a reference, so the vector must outlive the view. Each accessor starts again from the
  // vector's current data, but pointers already handed out become stale when the vector is
  // resized.
  explicit Image(Bytes& bytes) : b_(bytes) {}
  Elf64_Ehdr* header() { return reinterpret_cast<Elf64_Ehdr*>(b_.data()); }
  Elf64_Phdr* segment(int i) {
    return reinterpret_cast<Elf64_Phdr*>(b_.data() + header()->e_phoff) + i;
  }
  // Null when no segment has this type; the patches use the result unchecked and so rely on the
  // good module having one.
  Elf64_Phdr* first_segment(uint32_t type) {
    for (int i = 0; i < header()->e_phnum; ++i)
      if (segment(i)->p_type == type) return segment(i);
    return nullptr;
  }
  Elf64_Shdr* section(uint32_t type) {
    for (int i = 0; i < header()->e_shnum; ++i) {
      auto* s = reinterpret_cast<Elf64_Shdr*>(b_.data() + header()->e_shoff) + i;
      if (s->sh_type == type) return s;
    }
    return nullptr;
  }
  // The last dynamic entry with this tag (the one the loader keeps).
  Elf64_Dyn* dynamic(int64_t tag) {
    // Found through the file offset, not the address, so it still works after a patch has moved
    // the segment's p_vaddr. The walk needs a closing DT_NULL, and a tag that is absent gives
    // null.
    Elf64_Phdr* d = first_segment(PT_DYNAMIC);
    Elf64_Dyn* found = nullptr;
    for (auto* e = reinterpret_cast<Elf64_Dyn*>(b_.data() + d->p_offset); e->d_tag != DT_NULL; ++e)
      if (e->d_tag == tag) found = e;
    return found;
  }
  // File offset of a virtual address in the first segments (tables live there).
  uint8_t* at_address(uint64_t vaddr) {
    // Only bytes present in the file count: an address in the zero-filled tail beyond p_filesz
    // gives null. With p_offset 0x2000 and p_vaddr 0x3000, address 0x3010 maps to file offset
    // 0x2010.
    for (int i = 0; i < header()->e_phnum; ++i) {
      Elf64_Phdr* p = segment(i);
      if (p->p_type == PT_LOAD && vaddr >= p->p_vaddr && vaddr < p->p_vaddr + p->p_filesz)
        return b_.data() + p->p_offset + (vaddr - p->p_vaddr);
    }
    return nullptr;
  }
  Elf64_Sym* symbols() { return reinterpret_cast<Elf64_Sym*>(at_address(dynamic(DT_SYMTAB)->d_un.d_ptr)); }
  // The dynamic section has no entry for the number of symbols, so it comes from the section
  // header: 240 bytes of 24-byte symbols make 10.
  uint64_t symbol_count() { return section(SHT_DYNSYM)->sh_size / sizeof(Elf64_Sym); }
  const char* strings() { return reinterpret_cast<const char*>(at_address(dynamic(DT_STRTAB)->d_un.d_ptr)); }
  // Starts at 1 because symbol 0 is the reserved null symbol.
  Elf64_Sym* symbol(const char* name) {
    for (uint64_t i = 1; i < symbol_count(); ++i)
      if (std::strcmp(strings() + symbols()[i].st_name, name) == 0) return &symbols()[i];
    return nullptr;
  }
  Elf64_Rela* relocations() { return reinterpret_cast<Elf64_Rela*>(at_address(dynamic(DT_RELA)->d_un.d_ptr)); }
  // The flags must match exactly, so a segment whose flags a patch has changed is no longer found
  // under its old ones.
  Elf64_Phdr* load(uint32_t flags) {
    for (int i = 0; i < header()->e_phnum; ++i)
      if (segment(i)->p_type == PT_LOAD && segment(i)->p_flags == flags) return segment(i);
    return nullptr;
  }

 private:
  Bytes& b_;
};

// The named faults, each a copy of good with one thing broken.
inline std::vector<Case> structural_faults(const Bytes& good) {
  std::vector<Case> cases;
  // Every patch works on a fresh copy of good. It gets the raw vector besides the view because
  // some faults change the file's length.
  auto add = [&](std::string what, const std::function<void(Bytes&, Image&)>& patch) {
    Bytes bytes = good;
    Image image(bytes);
    patch(bytes, image);
    cases.push_back({std::move(what), std::move(bytes)});
  };
  // A second copy, only read, that supplies the layout for the loops below; the view needs bytes
  // it could write to.
  Bytes copy = good;
  Image view(copy);
  // Cut at every program-header boundary and at both ends of every segment's bytes.
  for (int i = 0; i <= view.header()->e_phnum; ++i) {
    // The loop includes e_phnum itself, which keeps the whole header table and drops what follows
    // it. With e_phoff 64 and 56-byte headers, i = 2 cuts at 176.
    const uint64_t cut = view.header()->e_phoff + uint64_t(i) * sizeof(Elf64_Phdr);
    add("cut after " + std::to_string(i) + " program headers", [cut](Bytes& b, Image&) { b.resize(cut); });
  }
  for (int i = 0; i < view.header()->e_phnum; ++i) {
    const Elf64_Phdr p = *view.segment(i);
    // Half of the segment, then all but its last byte: offset 0x1000 with 0x200 bytes gives cuts
    // at 0x1100 and 0x11FF.
    for (uint64_t cut : {p.p_offset + p.p_filesz / 2, p.p_offset + p.p_filesz - 1}) {
      // A segment without file bytes has no inside, and its second cut could wrap below zero. A
      // cut at or past the file's length would leave the module unbroken.
      if (p.p_filesz == 0 || cut >= good.size() || cut == 0) continue;
      add("cut inside segment " + std::to_string(i), [cut](Bytes& b, Image&) { b.resize(cut); });
    }
  }

  // Only 8 bytes are left there, less than one 56-byte header.
  add("program headers past the end", [](Bytes& b, Image& m) { m.header()->e_phoff = b.size() - 8; });
  // One below 0xFFFF, the value ELF reserves to say that the real count is stored elsewhere.
  add("program header count past the end", [](Bytes&, Image& m) { m.header()->e_phnum = 0xFFFE; });
  add("load segment past the end", [](Bytes& b, Image& m) { m.load(PF_R | PF_X)->p_offset = b.size(); });
  add("load segment longer than the file", [](Bytes& b, Image& m) { m.load(PF_R | PF_W)->p_filesz = b.size(); });
  // A segment's memory size may exceed its file size, the rest being zero-filled, but never fall
  // below it.
  add("file part beyond memory part", [](Bytes&, Image& m) {
    m.load(PF_R | PF_X)->p_memsz = m.load(PF_R | PF_X)->p_filesz - 16;
  });
  add("load segments overlap", [](Bytes&, Image& m) { m.load(PF_R | PF_X)->p_memsz += 0x10000; });
  // 0x1800 has two bits set.
  add("alignment not a power of two", [](Bytes&, Image& m) { m.load(PF_R | PF_X)->p_align = 0x1800; });
  // Moving by a whole 4096 keeps offset and address equal modulo a page of that size, so the
  // alignment rule alone does not reveal it.
  add("code moved to other file bytes", [](Bytes&, Image& m) { m.load(PF_R | PF_X)->p_offset += 0x1000; });
  add("code not executable", [](Bytes&, Image& m) { m.load(PF_R | PF_X)->p_flags = PF_R; });
  add("data not writable", [](Bytes&, Image& m) { m.load(PF_R | PF_W)->p_flags = PF_R; });
  // Only the address moves; p_offset still leads to the real entries.
  add("dynamic section outside every load segment", [](Bytes&, Image& m) {
    m.first_segment(PT_DYNAMIC)->p_vaddr += 0x100000;
  });
  add("dynamic section in read-only memory", [](Bytes&, Image& m) {
    m.first_segment(PT_DYNAMIC)->p_vaddr = m.load(PF_R)->p_vaddr + 0x100;
  });
  add("dynamic section without its end", [](Bytes&, Image& m) {
    // Stops at the last entry before DT_NULL and ends the segment right behind it, leaving the end
    // mark outside. With DT_NULL as the tenth entry, the size becomes 9 * 16 = 144 bytes.
    for (auto* e = reinterpret_cast<Elf64_Dyn*>(m.at_address(m.first_segment(PT_DYNAMIC)->p_vaddr));
         e->d_tag != DT_NULL; ++e) {
      if (e[1].d_tag == DT_NULL) {
        m.first_segment(PT_DYNAMIC)->p_filesz = uint64_t(reinterpret_cast<uint8_t*>(e + 1) -
                                                         m.at_address(m.first_segment(PT_DYNAMIC)->p_vaddr));
        break;
      }
    }
  });
  add("unwind table outside the image", [](Bytes&, Image& m) { m.first_segment(PT_GNU_EH_FRAME)->p_vaddr += 0x100000; });
  // PT_NULL marks a header as unused, so the table stays in the file but nothing points to it.
  add("no unwind table", [](Bytes&, Image& m) { m.first_segment(PT_GNU_EH_FRAME)->p_type = PT_NULL; });
  add("read-only range over the data", [](Bytes&, Image& m) { m.first_segment(PT_GNU_RELRO)->p_memsz += 0x1000; });

  add("string table past the file", [](Bytes& b, Image& m) { m.dynamic(DT_STRSZ)->d_un.d_val = b.size(); });
  add("string table outside", [](Bytes&, Image& m) { m.dynamic(DT_STRTAB)->d_un.d_ptr = 0x7FFF0000; });
  add("needed library past the strings", [](Bytes&, Image& m) {
    m.dynamic(DT_NEEDED)->d_un.d_val = m.dynamic(DT_STRSZ)->d_un.d_val + 4;
  });
  // Exactly the table's size, the first offset that is no longer inside it.
  add("module name past the strings", [](Bytes&, Image& m) {
    m.dynamic(DT_SONAME)->d_un.d_val = m.dynamic(DT_STRSZ)->d_un.d_val;
  });
  add("symbol name past the strings", [](Bytes&, Image& m) {
    m.symbol("get_dll_name")->st_name = uint32_t(m.dynamic(DT_STRSZ)->d_un.d_val + 10);
  });
  // The zero byte that closes the table now lies outside its stated size.
  add("strings cut before the last name ends", [](Bytes&, Image& m) { m.dynamic(DT_STRSZ)->d_un.d_val -= 2; });
  add("symbol table outside", [](Bytes&, Image& m) { m.dynamic(DT_SYMTAB)->d_un.d_ptr = 0x7FFF0000; });
  // A 64-bit symbol takes 24 bytes; 16 is the size of the 32-bit one.
  add("symbol entry size", [](Bytes&, Image& m) { m.dynamic(DT_SYMENT)->d_un.d_val = 16; });
  add("symbol count larger than the table", [](Bytes&, Image& m) {
    // The last hash chain loses its end mark and runs on past the symbols.
    auto* words = reinterpret_cast<uint32_t*>(m.at_address(m.dynamic(DT_GNU_HASH)->d_un.d_ptr));
    // The table is four header words, two words per 64-bit filter entry, the buckets, then one
    // chain word for each symbol from words[1] on. With 3 buckets, first symbol 5, 1 filter entry
    // and 10 symbols, the last chain word is 4 + 2 + 3 + 5 - 1 = 13. Its low bit is the end mark.
    const uint64_t chain_end = 4 + 2 * uint64_t(words[2]) + words[0] + (m.symbol_count() - words[1]) - 1;
    words[chain_end] &= ~1u;
  });
  // A lookup takes the hash modulo the bucket count, so zero would divide by zero.
  add("hash table without buckets", [](Bytes&, Image& m) {
    reinterpret_cast<uint32_t*>(m.at_address(m.dynamic(DT_GNU_HASH)->d_un.d_ptr))[0] = 0;
  });
  // Lookups pick the filter word by masking with the count minus one, which works only for powers
  // of two.
  add("hash filter size not a power of two", [](Bytes&, Image& m) {
    reinterpret_cast<uint32_t*>(m.at_address(m.dynamic(DT_GNU_HASH)->d_un.d_ptr))[2] = 3;
  });
  // Both names stay valid strings, but each now belongs to an entry hashed for the other.
  add("symbol in the wrong hash chain", [](Bytes&, Image& m) {
    std::swap(m.symbol("get_classdesc")->st_name, m.symbol("get_dll_name")->st_name);
  });
  add("hash buckets that all name one long chain", [](Bytes& b, Image& m) {
    // A table appended to the data segment, whose file part then runs to the
    // end: 2^17 buckets naming the first hashed symbol and a chain as long
    // that only its last word ends. Walking it once per bucket would take
    // hours.
    const uint32_t first = reinterpret_cast<uint32_t*>(m.at_address(m.dynamic(DT_GNU_HASH)->d_un.d_ptr))[1];
    const uint32_t buckets = 1u << 17;
    // Rounded up to a multiple of 8 for the 64-bit filter word: a length of 1001 becomes 1008.
    const uint64_t at = (b.size() + 7) & ~uint64_t(7);
    // 16 bytes of header, 8 of filter, then 4 for the bucket and 4 for the chain word per bucket,
    // 1048600 in all. The zero fill leaves every chain word without its end bit.
    b.resize(at + 16 + 8 + 8 * uint64_t(buckets), 0);
    auto* table = reinterpret_cast<uint32_t*>(b.data() + at);
    table[0] = buckets;
    table[1] = first;
    table[2] = 1;  // one filter word
    table[3] = 6;
    uint32_t* bucket = table + 4 + 2;
    std::fill(bucket, bucket + buckets, first);
    // The chain follows the buckets directly, so this is its last word, index 262143. Visiting
    // 2^17 words for each of 2^17 buckets would take 2^34 steps.
    bucket[2 * uint64_t(buckets) - 1] = 1;
    Elf64_Phdr* data = m.load(PF_R | PF_W);
    // File and memory size both reach the new end of the file, so the appended table is loaded
    // with the data. The next line turns its file offset into an address in that segment.
    data->p_filesz = data->p_memsz = b.size() - data->p_offset;
    m.dynamic(DT_GNU_HASH)->d_un.d_ptr = data->p_vaddr + (at - data->p_offset);
  });
  // Retagging keeps the entry in place; DT_NULL here would end the whole section early. Later
  // cases drop an entry the same way.
  add("no hash table", [](Bytes&, Image& m) { m.dynamic(DT_GNU_HASH)->d_tag = DT_DEBUG; });
  add("export outside the code", [](Bytes&, Image& m) { m.symbol("get_api_version")->st_value = 0x10; });
  // Still within the code, but no longer at the first byte of the function.
  add("export inside a function", [](Bytes&, Image& m) { m.symbol("get_api_version")->st_value += 1; });
  add("import bound inside the module", [](Bytes&, Image& m) {
    for (uint64_t i = 1; i < m.symbol_count(); ++i) {
      Elf64_Sym& s = m.symbols()[i];
      // The first imported function becomes local. A local symbol is resolved inside its own
      // module, where this one has no definition.
      if (s.st_shndx == SHN_UNDEF && ELF64_ST_TYPE(s.st_info) == STT_FUNC) {
        s.st_info = ELF64_ST_INFO(STB_LOCAL, STT_FUNC);
        break;
      }
    }
  });

  // 4096 whole entries of 24 bytes, so the size still divides evenly and only the range is wrong.
  add("relocations past their segment", [](Bytes&, Image& m) { m.dynamic(DT_RELASZ)->d_un.d_val += 24 * 4096; });
  // The size is no longer a multiple of 24.
  add("relocation size not whole entries", [](Bytes&, Image& m) { m.dynamic(DT_RELASZ)->d_un.d_val -= 8; });
  add("plt relocations past their segment", [](Bytes&, Image& m) { m.dynamic(DT_PLTRELSZ)->d_un.d_val += 24 * 4096; });
  // 16 bytes is an entry without an addend; the entries here carry one and take 24.
  add("relocation entry size", [](Bytes&, Image& m) { m.dynamic(DT_RELAENT)->d_un.d_val = 16; });
  add("relocation entry size missing", [](Bytes&, Image& m) { m.dynamic(DT_RELAENT)->d_tag = DT_DEBUG; });
  add("plt relocations of the other kind", [](Bytes&, Image& m) { m.dynamic(DT_PLTREL)->d_un.d_val = DT_REL; });
  // The count covers the relative entries at the front of the table; three more would claim
  // entries of other kinds.
  add("relative count past the relative entries", [](Bytes&, Image& m) { m.dynamic(DT_RELACOUNT)->d_un.d_val += 3; });
  // A relocation writes to its r_offset, and the code segment is not writable.
  add("relocation into the code", [](Bytes&, Image& m) { m.relocations()[0].r_offset = m.load(PF_R | PF_X)->p_vaddr; });
  add("relocation past the image", [](Bytes&, Image& m) { m.relocations()[0].r_offset = 0x7FFFFFF0; });
  add("relative address far outside", [](Bytes&, Image& m) { m.relocations()[0].r_addend = 0x7FFFFFFFFFF0; });
  add("relocation of a copy kind", [](Bytes&, Image& m) {
    // The relative entries come first, so their count is the index of the first entry of another
    // kind.
    Elf64_Rela& r = m.relocations()[m.dynamic(DT_RELACOUNT)->d_un.d_val];
    r.r_info = ELF64_R_INFO(ELF64_R_SYM(r.r_info), R_X86_64_COPY);
  });
  add("relocation symbol past the table", [](Bytes&, Image& m) {
    Elf64_Rela& r = m.relocations()[m.dynamic(DT_RELACOUNT)->d_un.d_val];
    r.r_info = ELF64_R_INFO(0xFFFFF, ELF64_R_TYPE(r.r_info));
  });
  add("start-up array entry outside the code", [](Bytes&, Image& m) {
    // The array's function pointer is filled in at load time from the addend of a relative
    // relocation, so the fault goes into the entry that targets this slot and not into the slot
    // itself.
    const uint64_t slot = m.dynamic(DT_INIT_ARRAY)->d_un.d_ptr;
    for (uint64_t i = 0; i < m.dynamic(DT_RELASZ)->d_un.d_val / 24; ++i)
      if (m.relocations()[i].r_offset == slot) m.relocations()[i].r_addend = 8;
  });
  add("start-up array without its size", [](Bytes&, Image& m) { m.dynamic(DT_INIT_ARRAYSZ)->d_tag = DT_DEBUG; });
  add("jump slot left out", [](Bytes&, Image& m) {
    // Slots are 8 bytes apart, so the first slot gets no entry and the one after it is targeted
    // instead.
    reinterpret_cast<Elf64_Rela*>(m.at_address(m.dynamic(DT_JMPREL)->d_un.d_ptr))[0].r_offset += 8;
  });
  add("two jump slots for one symbol", [](Bytes&, Image& m) {
    auto* slots = reinterpret_cast<Elf64_Rela*>(m.at_address(m.dynamic(DT_JMPREL)->d_un.d_ptr));
    // Only the symbol and kind are copied; each entry keeps its own target slot.
    slots[1].r_info = slots[0].r_info;
  });
  add("empty jump slot naming a symbol past the table", [](Bytes&, Image& m) {
    // An entry of kind NONE changes nothing when applied, yet its symbol index is still out of
    // range.
    reinterpret_cast<Elf64_Rela*>(m.at_address(m.dynamic(DT_JMPREL)->d_un.d_ptr))[0].r_info =
        ELF64_R_INFO(0xFFFFF, R_X86_64_NONE);
  });
  add("empty jump slot", [](Bytes&, Image& m) {
    reinterpret_cast<Elf64_Rela*>(m.at_address(m.dynamic(DT_JMPREL)->d_un.d_ptr))[0].r_info =
        ELF64_R_INFO(0, R_X86_64_NONE);
  });
  add("empty relocation naming a symbol past the table", [](Bytes&, Image& m) {
    m.relocations()[m.dynamic(DT_RELACOUNT)->d_un.d_val].r_info = ELF64_R_INFO(0xFFFFF, R_X86_64_NONE);
  });
  // Index 0 means "no symbol" wherever a symbol is named, so its entry must be all zero. The next
  // case sets just one field of it.
  add("symbol 0 not the null symbol", [](Bytes&, Image& m) {
    m.symbols()[0] = *m.symbol("get_api_version");
  });
  add("symbol 0 with a name only", [](Bytes&, Image& m) { m.symbols()[0].st_name = 1; });
  add("start-up code inside a function", [](Bytes&, Image& m) { m.dynamic(DT_INIT)->d_un.d_ptr += 4; });
  add("start-up code outside the code", [](Bytes&, Image& m) { m.dynamic(DT_INIT)->d_un.d_ptr = 0x20; });

  // The module's own name is a valid string, so only a comparison with the needed libraries shows
  // the mismatch.
  add("version of a library not needed", [](Bytes&, Image& m) {
    reinterpret_cast<Elf64_Verneed*>(m.at_address(m.dynamic(DT_VERNEED)->d_un.d_ptr))->vn_file =
        uint32_t(m.dynamic(DT_SONAME)->d_un.d_val);
  });
  add("version records past the table", [](Bytes&, Image& m) { m.dynamic(DT_VERNEEDNUM)->d_un.d_val = 0; });
  add("symbol version that no record names", [](Bytes&, Image& m) {
    // One 16-bit version index per symbol; entry 1 belongs to the first real symbol.
    reinterpret_cast<uint16_t*>(m.at_address(m.dynamic(DT_VERSYM)->d_un.d_ptr))[1] = 0x1234;
  });
  add("version records without symbol versions", [](Bytes&, Image& m) { m.dynamic(DT_VERSYM)->d_tag = DT_DEBUG; });
  add("section headers past the end", [](Bytes& b, Image& m) { m.header()->e_shoff = b.size() - 8; });
  // One 24-byte symbol fewer, so the section headers disagree with the tables the dynamic section
  // describes.
  add("section table names other symbols", [](Bytes&, Image& m) { m.section(SHT_DYNSYM)->sh_size -= 24; });
  return cases;
}

// The regions a mutation picks from: program headers, dynamic section,
// symbols, strings, hash and version tables. The relocation entries are left
// whole: their addends are the module's own pointers, which no structural
// check can tell from other addresses inside it.
inline std::vector<std::pair<uint64_t, uint64_t>> mutable_regions(const Bytes& good) {
  Bytes copy = good;
  Image m(copy);
  std::vector<std::pair<uint64_t, uint64_t>> regions;
  regions.push_back({m.header()->e_phoff, uint64_t(m.header()->e_phnum) * sizeof(Elf64_Phdr)});
  // A type the module lacks adds no region. The order matters for replay: changing it makes an old
  // seed pick different bytes.
  for (uint32_t type : {SHT_DYNAMIC, SHT_DYNSYM, SHT_STRTAB, SHT_GNU_HASH, SHT_HASH, SHT_GNU_versym,
                        SHT_GNU_verneed, SHT_GNU_verdef}) {
    for (int i = 0; i < m.header()->e_shnum; ++i) {
      auto* s = reinterpret_cast<Elf64_Shdr*>(copy.data() + m.header()->e_shoff) + i;
      // Only the loaded string table: the others are not the loader's.
      if (s->sh_type == type && s->sh_size > 0 && (s->sh_flags & SHF_ALLOC))
        regions.push_back({s->sh_offset, s->sh_size});
    }
  }
  return regions;
}

// A copy of good with one to four seeded changes inside the regions: a bit
// flipped, a byte replaced, or an aligned word set to a value near a size, a
// boundary or the file's length.
inline Bytes mutated(const Bytes& good, uint32_t seed, std::string* what) {
  const auto regions = mutable_regions(good);
  // Everything is derived from the seed with wrapping 32-bit arithmetic, so a seed reported by a
  // failing run gives the same bytes again.
  uint32_t state = seed * 2654435761u + 12345;
  auto next = [&state] {
    state = state * 214013 + 2531011;
    // The low bits of such a generator repeat after short periods and are dropped, which leaves
    // values from 0 to 0xFFFFFF.
    return (state >> 8) & 0xFFFFFF;
  };
  Bytes bytes = good;
  const int changes = 1 + int(next() % 4);
  for (int c = 0; c < changes; ++c) {
    // Regions are picked evenly whatever their size, so a small table is hit as often as a large
    // one.
    const auto& [start, size] = regions[next() % regions.size()];
    uint64_t at = start + next() % size;
    const uint32_t kind = next() % 4;
    if (kind == 0) {
      bytes[at] ^= uint8_t(1u << (next() % 8));
    } else if (kind == 1) {
      bytes[at] = uint8_t(next());
    } else {
      const uint64_t width = kind == 2 ? 4 : 8;
      // Aligned from the region's start, not the file's: start 100, at 113 and width 8 give 108.
      at = start + ((at - start) & ~(width - 1));
      // A word that would run past the region is skipped and left out of the label, so fewer
      // changes than drawn may happen, even none.
      if (at + width > start + size) continue;
      // Cleared first, because a 4-byte read fills only the low half. Writing back 4 bytes
      // likewise keeps just the low half of the chosen value.
      uint64_t old = 0;
      std::memcpy(&old, &bytes[at], width);
      const uint64_t choices[] = {0, 1, ~uint64_t(0), good.size(), old + 1, old - 1, old + 8,
                                  old - 8, old + 24, old + 0x1000, old - 0x1000, old << 1,
                                  uint64_t(next()), 0x7FFFFFFF};
      const uint64_t v = choices[next() % (sizeof(choices) / sizeof(choices[0]))];
      std::memcpy(&bytes[at], &v, width);
    }
    *what += (c ? ", " : "") + std::to_string(at);
  }
  return bytes;
}

// The same mutations, and on every other seed one relocation of either table
// given another kind or another symbol index; the addends stay whole.
inline Bytes mutated_with_relocations(const Bytes& good, uint32_t seed, std::string* what) {
  Bytes bytes = mutated(good, seed, what);
  // Other constants than in mutated, so the draws here do not simply follow the ones already used
  // for the same seed.
  uint32_t state = seed * 2246822519u + 374761393u;
  auto next = [&state] {
    state = state * 214013 + 2531011;
    return (state >> 8) & 0xFFFFFF;
  };
  if (next() % 2) return bytes;
  // The tables are located in the good module, since the mutated dynamic section may no longer
  // lead to them. Mutation keeps the length, so the offsets hold for both.
  Bytes copy = good;
  Image m(copy);
  const bool plt = next() % 2;
  Elf64_Dyn* table = m.dynamic(plt ? DT_JMPREL : DT_RELA);
  Elf64_Dyn* size = m.dynamic(plt ? DT_PLTRELSZ : DT_RELASZ);
  if (!table || !size || size->d_un.d_val < sizeof(Elf64_Rela)) return bytes;
  const uint64_t entry = next() % (size->d_un.d_val / sizeof(Elf64_Rela));
  // The extra 8 skips r_offset to reach r_info: a table at 0x500 and entry 2 give 0x500 + 48 + 8 =
  // 0x538.
  const uint64_t at = uint64_t(m.at_address(table->d_un.d_ptr) - copy.data()) + entry * sizeof(Elf64_Rela) + 8;
  uint64_t info = 0;
  std::memcpy(&info, &bytes[at], 8);
  const uint32_t types[] = {R_X86_64_NONE, R_X86_64_64, R_X86_64_GLOB_DAT, R_X86_64_JUMP_SLOT,
                            R_X86_64_RELATIVE, R_X86_64_IRELATIVE, R_X86_64_DTPMOD64, uint32_t(next())};
  // The symbol count is the first index past the table, and 0xFFFFFF lies far beyond a small one.
  const uint64_t indices[] = {0, 1, ELF64_R_SYM(info) + 1, m.symbol_count(), 0xFFFFFF, uint64_t(next())};
  // Either the kind or the symbol index changes, and the other half of r_info is kept.
  if (next() % 2)
    info = ELF64_R_INFO(ELF64_R_SYM(info), types[next() % (sizeof(types) / sizeof(types[0]))]);
  else
    info = ELF64_R_INFO(indices[next() % (sizeof(indices) / sizeof(indices[0]))], ELF64_R_TYPE(info));
  std::memcpy(&bytes[at], &info, 8);
  *what += ", relocation at " + std::to_string(at);
  return bytes;
}

}  // namespace module_corpus

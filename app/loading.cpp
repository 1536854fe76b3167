#include "app/loading.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstring>

#include "app/get_resource.h"
#include "app/shell_state.h"
#include "platform/dialogs.h"

namespace {

constexpr char kMagic[] = "ZENTU|VINDRAKE";
constexpr uint64_t kMagicLength = 14;
constexpr uint64_t kHeaderSize = 12;

uint32_t read_u32_le(const unsigned char* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// read(offset, 12-byte buffer) answers whether the bytes were there. Every
// step moves forward by at least one header, so the walk ends.
template <class ReadAt>
int count_chunks(uint64_t size, ReadAt read_at) {
  unsigned char header[kMagicLength];  // room for the magic and for one header
  if (size < kMagicLength || !read_at(0, header, kMagicLength) || std::memcmp(header, kMagic, kMagicLength) != 0)
    return 0;
  int count = 0;
  uint64_t position = kMagicLength;
  while (size - position >= kHeaderSize && read_at(position, header, kHeaderSize)) {
    const uint64_t chunk_size = read_u32_le(header + 8);
    if (chunk_size < kHeaderSize || chunk_size > size - position) break;
    ++count;
    position += chunk_size;
  }
  return count;
}

}  // namespace

int count_top_level_chunks(const unsigned char* data, uint64_t size) {
  if (!data) return 0;
  return count_chunks(size, [&](uint64_t offset, unsigned char* out, uint64_t n) {
    std::memcpy(out, data + offset, n);
    return true;
  });
}

int count_top_level_chunks_in_file(const char* path) {
  if (!path) return 0;
  const int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  struct stat info;
  int count = 0;
  if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
    count = count_chunks(uint64_t(info.st_size), [&](uint64_t offset, unsigned char* out, uint64_t n) {
      return pread(fd, out, n, off_t(offset)) == ssize_t(n);
    });
  }
  close(fd);
  return count;
}

void reset_progress(int top_level_chunks) {
  ShellStateS& state = shell_state();
  state.progress_calls = 0;
  state.progress_total = 1 + (top_level_chunks > 0 ? top_level_chunks : 0);
}

void progress_callback(float) {
  ShellStateS& state = shell_state();
  ++state.progress_calls;
  const int total = state.progress_total > 0 ? state.progress_total : 1;
  const double percent = std::trunc(state.progress_calls * 100.0 / total);
  platform::post_thread_message(state.loading_thread.id, kProgressMessage, uintptr_t(percent), 0);
}

uint32_t progress_thread(void*) {
  platform::DialogPicture picture;
  picture.png = get_resource("BITMAP", "255", &picture.size);
  return platform::run_loading_dialog(picture, "Quenbrath", kProgressMessage);
}

bool start_loading_thread() {
  ShellStateS& state = shell_state();
  if (state.loading_thread.id != 0) return true;
  state.loading_thread = platform::start_thread(progress_thread, nullptr);
  return state.loading_thread.id != 0;
}

void stop_loading_thread() {
  ShellStateS& state = shell_state();
  if (state.loading_thread.id == 0) return;
  // The thread's queue exists from its start, so this quit is never lost.
  platform::post_thread_message(state.loading_thread.id, platform::quit_message, 0, 0);
  platform::join_thread(&state.loading_thread, nullptr);
}

// Chunk writer of compositions, the counterpart of FileLoaderC: the magic, then
// nested chunks whose 12-byte header {u32 ID, u32 version, u32 size} gets its
// size when the chunk ends. Every object's save operation and the tools write
// through it. Results: 0; 3 with no open target or no open chunk; 5 on a
// failed write, seek or close, a chunk of 2^32 bytes or more, or a string
// longer than 65535 bytes. A 5 is sticky: later operations answer it too.
// The order of the virtual operations is the binary interface with plug-in
// modules; add nothing in between.
#pragma once
#include <cstdint>
#include <cstdio>
#include <vector>

class FileSaverC {
 public:
  FileSaverC();
  FileSaverC(const FileSaverC&) = delete;
  FileSaverC& operator=(const FileSaverC&) = delete;

  // Closes the file; its result is lost, so callers that care call close.
  virtual ~FileSaverC();
  // Creates (or truncates) the file and writes the magic; 3 when already open
  // or the file cannot be created.
  virtual int open(const char* path, const char* magic, int magic_length);
  // Writes out what is left and closes; chunks still open are ended first so
  // the bytes stay a valid container, and then the answer is 3.
  virtual int close();
  // Starts a chunk inside the current one.
  virtual int begin_chunk(uint32_t id, uint32_t version);
  // Ends the innermost chunk: its size becomes 12 + everything written since
  // its begin_chunk.
  virtual int end_chunk();
  virtual int write(const void* data, uint32_t size);
  // A u16 length and the characters, no terminator; null writes "".
  virtual int write_string(const char* text);

 protected:
  bool is_open() const { return open_; }
  int start(const char* magic, int magic_length);
  // Sets the sticky error and answers it.
  int fail();
  // The state, or 3 without an open target; 0 to go on.
  int guard();
  // Hands the finished bytes to the file; a memory writer keeps them.
  int flush();
  void append(const void* data, uint64_t size);

  std::FILE* file_ = nullptr;
  bool open_ = false;
  int state_ = 0;
  // Bytes not yet handed to the file (all of them for a memory writer);
  // headers of open chunks are filled in here.
  std::vector<uint8_t> bytes_;
  uint64_t flushed_ = 0;
  // Absolute positions of the open chunks' headers.
  std::vector<uint64_t> chunks_;
};

// The same writer into a growing block that it owns.
class MemorySaverC : public FileSaverC {
 public:
  MemorySaverC();
  ~MemorySaverC() override;
  // Starts a new block with the magic; 3 when already open.
  virtual int open_memory(const char* magic, int magic_length);
  // Everything written so far, also after close; valid until the next write.
  virtual const uint8_t* get_data();
  virtual uint64_t get_size();
};

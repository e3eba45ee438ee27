// The one place that reaches into the buffers of a stdio stream.
//
// glibc lets a program see where a FILE's buffered input and the room in
// its output buffer lie (gnulib's freadptr and freadseek reach them the
// same way). The line reader hands out lines where the stream buffered
// them, and the writers copy whole runs of bytes into the output buffer,
// instead of making a stdio call for each line or character. With another
// C library these see no buffered input and no room, and the callers fall
// back on the plain stdio calls.
#ifndef TEXTMEND_COMMON_STDIO_BUFFERS_H
#define TEXTMEND_COMMON_STDIO_BUFFERS_H

#include <stddef.h>
#include <stdio.h>

#include <string_view>

// The input `stream` has read into its buffer and not yet handed out;
// empty when there is none (or the C library does not show it).
inline std::string_view buffered_input(FILE* stream) {
#if defined(__GLIBC__)
  return {stream->_IO_read_ptr,
          static_cast<size_t>(stream->_IO_read_end - stream->_IO_read_ptr)};
#else
  (void)stream;
  return {};
#endif
}

// Hands out the first `size` bytes of buffered_input(stream), as reading
// them would.
inline void consume_input(FILE* stream, size_t size) {
#if defined(__GLIBC__)
  stream->_IO_read_ptr += size;
#else
  (void)stream;
  (void)size;
#endif
}

// Returns where the next `size` bytes written to `stream` go in its own
// buffer, or null when the buffer has less room (or the stream writes at
// once). A conversion may write there directly and then has commit_output
// add the bytes it wrote, which saves copying them.
inline char* output_room(FILE* stream, size_t size) {
  // Line-buffered and unbuffered streams never have room, so they still
  // flush as they should.
#if defined(__GLIBC__)
  char* at = stream->_IO_write_ptr;
  if (static_cast<size_t>(stream->_IO_write_end - at) >= size) {
    return at;
  }
#else
  (void)stream;
  (void)size;
#endif
  return nullptr;
}

inline void commit_output(FILE* stream, size_t size) {
#if defined(__GLIBC__)
  stream->_IO_write_ptr += size;
#else
  (void)stream;
  (void)size;
#endif
}

#endif  // TEXTMEND_COMMON_STDIO_BUFFERS_H

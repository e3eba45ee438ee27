// Streams and files that end the run on failure: opening, naming, writing,
// closing, copying and removing them, and temporary files.
#include <fcntl.h>
#include <stdio_ext.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "support.h"

namespace {

constexpr size_t stream_buffer_size = 128 * 1024;

// The names of the open streams that have one, for the diagnostics of a
// failed read, write or close. A run has a handful of streams open at a
// time; a stream beyond the table goes unnamed and gets the general
// message.
struct stream_name_entry {
  FILE* stream;
  const char* name;
};
stream_name_entry stream_names[8];

// The name given to `stream`, or null.
const char* name_of(FILE* stream) {
  for (const stream_name_entry& entry : stream_names) {
    if (entry.stream == stream) {
      return entry.name;
    }
  }
  return nullptr;
}

[[noreturn]] void write_failed(FILE* stream) {
  if (const char* name = name_of(stream)) {
    fatal(FATAL_ERRNO, _("write %s"), name);
  }
  fatal(FATAL_ERRNO, _("writing file"));
}

}  // namespace

void read_failed(FILE* stream) {
  if (const char* name = name_of(stream)) {
    fatal(FATAL_ERRNO, _("read %s"), name);
  }
  fatal(FATAL_ERRNO, _("reading file"));
}

void put_text(const char* text, FILE* stream) {
  put_bytes(text, strlen(text), stream);
}

void put_bytes(const char* text, size_t size, FILE* stream) {
  if (char* room = output_room(stream, size)) {
    memcpy(room, text, size);
    commit_output(stream, size);
    return;
  }
  if (fwrite(text, 1, size, stream) != size) {
    write_failed(stream);
  }
}

namespace {

void prepare_stream_with(FILE* stream, char* buffer) {
  __fsetlocking(stream, FSETLOCKING_BYCALLER);
  if (setvbuf(stream, buffer, _IOFBF, stream_buffer_size) != 0) {
    fatal(FATAL_ERRNO, _("setting up a stream buffer"));
  }
}

}  // namespace

void prepare_stream(FILE* stream) {
  // A larger buffer than the file system's block size saves system calls;
  // it lives as long as the process.
  prepare_stream_with(stream,
                      static_cast<char*>(alloc_or_die(stream_buffer_size)));
}

void name_stream(FILE* stream, const char* name) {
  for (stream_name_entry& entry : stream_names) {
    if (entry.stream == nullptr || entry.stream == stream) {
      entry = {stream, name};
      return;
    }
  }
}

void forget_stream_name(FILE* stream) {
  for (stream_name_entry& entry : stream_names) {
    if (entry.stream == stream) {
      entry = {nullptr, nullptr};
    }
  }
}

FILE* open_for_reading(const char* path) {
  char* buffer = nullptr;  // a buffer of its own, for as long as the process
  return open_for_reading_with(path, &buffer);
}

FILE* open_for_reading_with(const char* path, char** buffer) {
  FILE* stream = fopen(path, "re");
  if (stream == nullptr) {
    fatal(FATAL_ERRNO, _("open %s for reading"), path);
  }
  if (*buffer == nullptr) {
    *buffer = static_cast<char*>(alloc_or_die(stream_buffer_size));
  }
  prepare_stream_with(stream, *buffer);
  name_stream(stream, path);
  return stream;
}

FILE* open_for_writing(const char* path) {
  FILE* stream = fopen(path, "we");
  if (stream == nullptr) {
    fatal(FATAL_ERRNO, _("open %s for writing"), path);
  }
  prepare_stream(stream);
  name_stream(stream, path);
  return stream;
}

void close_stream(FILE* stream) {
  // fclose writes what is buffered first: a failed write shows here too.
  const char* name = name_of(stream);
  forget_stream_name(stream);
  if (fclose(stream) != 0) {
    if (name != nullptr) {
      fatal(FATAL_ERRNO, _("close %s"), name);
    }
    fatal(FATAL_ERRNO, _("closing file"));
  }
}

FILE* open_temp_file(char** name) {
  // Created exclusively and with mode 0600, so that no other process can
  // place a file of its own under the name first or read the text, and
  // written through the descriptor that created it.
  *name = static_cast<char*>(alloc_or_die(256));
  snprintf(*name, 256, "%s/textmend-XXXXXX", P_tmpdir);
  const int fd = mkostemp(*name, O_CLOEXEC);
  if (fd < 0) {
    fatal(FATAL_ERRNO, _("making temporary filename"));
  }
  FILE* stream = fdopen(fd, "w");
  if (stream == nullptr) {
    fatal(FATAL_ERRNO, _("open %s for writing"), *name);
  }
  prepare_stream(stream);
  name_stream(stream, *name);
  return stream;
}

void remove_file(const char* path) {
  if (unlink(path) == -1) {
    fatal(FATAL_ERRNO, _("unlink %s"), path);
  }
}

void copy_stream(FILE* from, FILE* to) {
  constexpr size_t block_size = 64 * 1024;
  char* block = static_cast<char*>(alloc_or_die(block_size));
  size_t got;
  while ((got = fread(block, 1, block_size, from)) > 0) {
    if (fwrite(block, 1, got, to) != got) {
      write_failed(to);
    }
  }
  if (ferror(from)) {
    read_failed(from);
  }
  free(block);
}

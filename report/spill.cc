// The writer's marked lines in a file without a name, read back by the
// pairing while the writer goes on writing it.
#include "spill.h"

#include <errno.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include "checker_protocol.h"
#include "project.h"
#include "support.h"

namespace {

// What a record of the spill holds.
enum : unsigned char {
  record_blank,  // a line with nothing to check, the most common by far
  record_line,
  record_file,
  record_end,
};

// The fixed part of a line's record; the text, the known text, the source
// and the columns follow, each where it is there.
struct line_header {
  size_t text_size;
  size_t known_size;  // SIZE_MAX: the last line's
  size_t source_size;  // SIZE_MAX: the last line's
  size_t continued;
  bool has_columns;
};

struct file_header {
  unsigned long index;
  const char* path;
  const report_ops* file_ops;
};

// Below the work stream's buffer, so that the stream never flushes itself
// before the spill.
constexpr size_t flush_every = 64 * 1024;

void flush(FILE* stream) {
  if (fflush(stream) != 0) {
    fatal(FATAL_ERRNO, _("write %s"), _("a temporary file"));
  }
}

void put_raw(const void* data, size_t size, FILE* stream) {
  if (size > 0) {
    put_bytes(static_cast<const char*>(data), size, stream);
  }
}

// Puts `text`, unless it is what `*last` holds, which it then becomes.
size_t put_unless_same(std::string_view text, char** last, size_t* last_size,
                       size_t* capacity) {
  if (*last != nullptr && text.size() == *last_size &&
      (text.empty() || memcmp(text.data(), *last, text.size()) == 0)) {
    return SIZE_MAX;
  }
  grow_text(last, capacity, text.size() + 1);
  if (!text.empty()) {
    memcpy(*last, text.data(), text.size());
  }
  *last_size = text.size();
  return text.size();
}

}  // namespace

void spill_and_send(spill_writer* w, const marked_line& line) {
  if (line.text.empty() && line.known.empty() && line.source.empty() &&
      line.columns == nullptr &&
      line.continued == std::string_view::npos) {
    putc(record_blank, w->spill);
  } else {
    const line_header h = {
        .text_size = line.text.size(),
        .known_size = put_unless_same(line.known, &w->known, &w->known_size,
                                      &w->known_capacity),
        .source_size = put_unless_same(line.source, &w->source,
                                       &w->source_size, &w->source_capacity),
        .continued = line.continued,
        .has_columns = line.columns != nullptr};
    putc(record_line, w->spill);
    put_raw(&h, sizeof h, w->spill);
    put_raw(line.text.data(), line.text.size(), w->spill);
    if (h.known_size != SIZE_MAX) {
      put_raw(line.known.data(), line.known.size(), w->spill);
    }
    if (h.source_size != SIZE_MAX) {
      put_raw(line.source.data(), line.source.size(), w->spill);
    }
    if (h.has_columns) {
      put_raw(line.columns, line.text.size() * sizeof(size_t), w->spill);
    }
  }
  // What the checker reads of the line, pieces, marks and ends included,
  // is at most this long.
  const size_t most = 2 * line.text.size() + 64;
  if (w->pending + most > flush_every) {
    flush(w->spill);
    flush(w->work);
    w->pending = 0;
  }
  send_pieces(line.text, w->work);
  w->pending += most;
}

void spill_file_start(spill_writer* w, unsigned long index, const char* path,
                      const report_ops* file_ops) {
  const file_header h = {index, path, file_ops};
  putc(record_file, w->spill);
  put_raw(&h, sizeof h, w->spill);
}

void spill_end(spill_writer* w) {
  putc(record_end, w->spill);
  flush(w->spill);
  close_stream(w->work);
}

namespace {

// The reading side: its own offset in the file, which the writer's
// descriptor shares no position with, since pread moves none.
struct spill_reader {
  int descriptor;
  off_t offset = 0;
  pid_t writer;
  bool writer_gone = false;
  char* buffer;
  size_t size = 0;
  size_t at = 0;
};

constexpr size_t reader_buffer_size = 128 * 1024;

// Whether the writer has ended, leaving it for judge_filter_run to reap.
bool has_ended(pid_t writer) {
  siginfo_t info = {};
  if (waitid(P_PID, static_cast<id_t>(writer), &info,
             WEXITED | WNOHANG | WNOWAIT) != 0) {
    fatal(FATAL_ERRNO, _("waiting for child"));
  }
  return info.si_pid == writer;
}

// Fills the buffer with what the writer has written since, waiting while
// it goes on; returns false at the end of what it wrote.
bool refill(spill_reader* r) {
  for (;;) {
    const ssize_t got =
        pread(r->descriptor, r->buffer, reader_buffer_size, r->offset);
    if (got < 0) {
      if (errno == EINTR) {
        continue;
      }
      fatal(FATAL_ERRNO, _("read %s"), _("a temporary file"));
    }
    if (got > 0) {
      r->offset += got;
      r->size = static_cast<size_t>(got);
      r->at = 0;
      return true;
    }
    if (r->writer_gone) {
      return false;
    }
    // Once the writer has ended, one more reading finds all it wrote.
    r->writer_gone = has_ended(r->writer);
    if (!r->writer_gone) {
      const timespec pause = {0, 200 * 1000};
      nanosleep(&pause, nullptr);
    }
  }
}

bool take(spill_reader* r, void* out, size_t size) {
  char* to = static_cast<char*>(out);
  while (size > 0) {
    if (r->at == r->size && !refill(r)) {
      return false;
    }
    const size_t n = r->size - r->at < size ? r->size - r->at : size;
    memcpy(to, r->buffer + r->at, n);
    r->at += n;
    to += n;
    size -= n;
  }
  return true;
}

// Reads `size` bytes into `*text`, growing it.
bool take_text(spill_reader* r, size_t size, char** text, size_t* capacity) {
  grow_text(text, capacity, size + 1);
  return take(r, *text, size);
}

}  // namespace

void replay_spill(int descriptor, pid_t writer, const check_sink& sink) {
  spill_reader r = {.descriptor = descriptor,
                    .writer = writer,
                    .buffer = static_cast<char*>(
                        alloc_or_die(reader_buffer_size))};
  char* text = nullptr;
  size_t text_capacity = 0;
  char* known = nullptr;
  size_t known_capacity = 0;
  size_t known_size = 0;
  char* source = nullptr;
  size_t source_capacity = 0;
  size_t source_size = 0;
  size_t* columns = nullptr;
  size_t columns_capacity = 0;
  for (unsigned char kind; take(&r, &kind, 1) && kind != record_end;) {
    if (kind == record_blank) {
      sink.line(sink.context, {});
      continue;
    }
    if (kind == record_file) {
      file_header h;
      if (!take(&r, &h, sizeof h)) {
        break;
      }
      start_reported_file(sink, h.index, h.path, *h.file_ops);
      set_fatal_subject(strcmp(h.path, "-") == 0 ? "(standard input)"
                                                 : h.path);
      continue;
    }
    line_header h;
    if (!take(&r, &h, sizeof h) ||
        !take_text(&r, h.text_size, &text, &text_capacity) ||
        (h.known_size != SIZE_MAX &&
         !take_text(&r, known_size = h.known_size, &known, &known_capacity)) ||
        (h.source_size != SIZE_MAX &&
         !take_text(&r, source_size = h.source_size, &source,
                    &source_capacity))) {
      break;
    }
    if (h.has_columns) {
      if (h.text_size > columns_capacity) {
        columns_capacity = h.text_size;
        free(columns);
        columns =
            static_cast<size_t*>(alloc_or_die(columns_capacity * sizeof *columns));
      }
      if (!take(&r, columns, h.text_size * sizeof *columns)) {
        break;
      }
    }
    const marked_line line = {.text = {text, h.text_size},
                              .known = {known, known_size},
                              .source = {source, source_size},
                              .columns = h.has_columns ? columns : nullptr,
                              .continued = h.continued};
    sink.line(sink.context, line);
  }
  free(r.buffer);
  free(text);
  free(known);
  free(source);
  free(columns);
}

// The marked lines as the report cycle's writer sends them, kept in a file
// that has no name, so that the pairing reads them back instead of marking
// the file a second time. Internal to the report layer.
#ifndef TEXTMEND_REPORT_SPILL_H
#define TEXTMEND_REPORT_SPILL_H

#include <stddef.h>
#include <stdio.h>
#include <sys/types.h>

#include "marking.h"
#include "report.h"

// The writer's side: the spill, and the stream to the checker, which is
// flushed only after the spill, so that every line the checker has read
// stands in the spill file.
struct spill_writer {
  FILE* spill = nullptr;
  FILE* work = nullptr;
  size_t pending = 0;  // bytes at most sent to `work` since its last flush
  // The last line's known text and source, which the next lines of an
  // entry share: they are kept once.
  char* known = nullptr;
  size_t known_size = 0;
  size_t known_capacity = 0;
  char* source = nullptr;
  size_t source_size = 0;
  size_t source_capacity = 0;
};

// Keeps `line` in the spill, then sends it to the checker.
void spill_and_send(spill_writer* w, const marked_line& line);
// Keeps the start of the file `index` of a job, `path`, which `file_ops`
// marks alone. The pointers are kept as they are: the writer is a fork of
// the pairing process.
void spill_file_start(spill_writer* w, unsigned long index, const char* path,
                      const report_ops* file_ops);
// Ends the spill and the stream to the checker.
void spill_end(spill_writer* w);

// Reads the spill file `descriptor`, which the writer process `writer`
// writes meanwhile, and hands each line to `sink` and each file's start to
// start_reported_file, until the writer's end. Where the writer ends
// without one, it stops: the writer's failure is judged later.
void replay_spill(int descriptor, pid_t writer, const check_sink& sink);

#endif  // TEXTMEND_REPORT_SPILL_H

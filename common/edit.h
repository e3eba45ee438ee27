// The edit cycle: what a tool hands it, running it, and replacing the
// user's file with the result.
#ifndef TEXTMEND_COMMON_EDIT_H
#define TEXTMEND_COMMON_EDIT_H

#include <stdio.h>

#include "support.h"

// A tool's two conversions, bound to the tool's settings. extract reads
// `input` (copying every line to `copy` when given) and writes the work text;
// it closes `input` unless that is standard input, `copy` and `work`. merge
// reads the untouched input again with the edited work text and writes the
// result; it closes all three streams.
struct edit_ops {
  void (*extract)(const void* settings, FILE* input, FILE* copy, FILE* work);
  void (*merge)(const void* settings, FILE* reread, FILE* work, FILE* output);
  const void* settings;
};

// Extracts the work text of `target` ("-" for standard input and output),
// lets the program change it, merges and puts the result in place. Returns
// only on success.
void run_edit_cycle(const char* target, char** child_argv, bool filter,
                    const edit_ops& ops);

// Replaces the target by the file `from` in one rename: the replacement is
// first made in the target's own directory (by rename, or by a copy when the
// temporary directory is on another file system) and given the target's
// owner, group, extended attributes and mode there. Afterwards `from` is
// gone. Other names of a hard-linked target keep the old contents.
void move_file(const char* from, const target_file& target);

// Whether the target is still the file first looked at: no other file (or
// link) under its name, and the same size and modification time.
bool target_unchanged(const target_file& target);
// Ends the run, saying that the target changed during the run and naming
// the temporary file `kept` that holds the run's work: the merged result
// when `merged`, otherwise the edited work text.
[[noreturn]] void report_target_changed(const target_file& target,
                                        const char* kept, bool merged);

#endif  // TEXTMEND_COMMON_EDIT_H

// The edit cycle: extract the work text, let the program change it, merge
// it with a second reading of the input, and put the result in place.
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>

#include "edit.h"
#include "support.h"

namespace {

// The streams of one run. In file mode the input is read twice through two
// descriptors opened at the start, so that the merge reads the very file
// the extraction read; in stdio mode the merge reads a copy.
struct cycle_streams {
  FILE* input;
  FILE* reread;     // null in editor stdio mode until the copy is complete
  FILE* copy;       // editor stdio mode only: made by the extraction
  char* copy_name;  // stdio mode only
  FILE* output;
};

// What the writer process extracts, and from where.
struct writer_task {
  const edit_ops* ops;
  FILE* input;
};

void extract_for_filter(const void* context, FILE* work) {
  const auto& task = *static_cast<const writer_task*>(context);
  task.ops->extract(task.ops->settings, task.input, nullptr, work);
}

// Runs the filter on the work text and merges its output.
void run_filter(char** child_argv, cycle_streams* s, const edit_ops& ops) {
  expand_placeholders(child_argv, "-");
  const writer_task task = {&ops, s->input};
  FILE* work;
  filter_run run =
      start_filter_run(child_argv, extract_for_filter, &task, &work);
  // From here on the input belongs to the writer; this process leaves it
  // be. Should the merge fail, the filter and the writer are judged first.
  call_before_failing(judge_filter_run, &run);
  ops.merge(ops.settings, s->reread, work, s->output);
  call_before_failing(nullptr, nullptr);
  judge_filter_run(&run);
}

// Lets the program edit the work file on the terminal, then merges. Returns
// the work file's name.
char* run_editor(char** child_argv, cycle_streams* s, const target_file* target,
                 const edit_ops& ops) {
  char* work_name;
  FILE* work = open_temp_file(&work_name);
  expand_placeholders(child_argv, work_name);
  ops.extract(ops.settings, s->input, s->copy, work);
  // The work file's time is set a second back, so that a change the program
  // makes at once still gives it another time: file times move in clock
  // ticks, not nanoseconds.
  struct stat before;
  if (stat(work_name, &before) != 0) {
    fatal(FATAL_ERRNO, _("stat %s"), work_name);
  }
  before.st_mtim.tv_sec -= 1;
  const struct timespec times[2] = {{0, UTIME_OMIT}, before.st_mtim};
  if (utimensat(AT_FDCWD, work_name, times, 0) != 0) {
    fatal(FATAL_ERRNO, _("set the time of %s"), work_name);
  }
  const child_process editor = run_on_terminal(child_argv);
  const int status = wait_for_child(editor);
  // Once the program has changed the work file, every failure tells where
  // the user's edits are: the work file stays after a failure.
  struct stat after;
  if (stat(work_name, &after) == 0 &&
      (after.st_ino != before.st_ino || after.st_size != before.st_size ||
       after.st_mtim.tv_sec != before.st_mtim.tv_sec ||
       after.st_mtim.tv_nsec != before.st_mtim.tv_nsec)) {
    set_fatal_kept_edits(work_name);
  }
  judge_child_status(editor.program, status);
  if (target != nullptr && !target_unchanged(*target)) {
    report_target_changed(*target, work_name, false);
  }
  if (s->copy != nullptr) {
    s->reread = open_for_reading(s->copy_name);
  }
  ops.merge(ops.settings, s->reread, open_for_reading(work_name), s->output);
  return work_name;
}

}  // namespace

void run_edit_cycle(const char* target_name, char** child_argv, bool filter,
                    const edit_ops& ops) {
  const bool stdio = strcmp(target_name, "-") == 0;
  keep_standard_descriptors_open(stdio, stdio);
  cycle_streams s = {};
  target_file target = {};
  char* result_name = nullptr;
  if (stdio) {
    // Standard input cannot be read twice: the merge reads a copy of it in
    // its place. A filter's writer is still extracting while the merge
    // reads, so the copy is complete first; in editor mode the extraction
    // makes the copy as it reads.
    s.output = stdout;
    prepare_stream(stdin);
    prepare_stream(stdout);
    if (filter) {
      copy_standard_input(&s.input, &s.reread, &s.copy_name);
    } else {
      s.copy = open_temp_file(&s.copy_name);
      s.input = stdin;
    }
  } else {
    target = open_twice(target_name, target_use::replace, &s.input, &s.reread);
    s.output = open_temp_file(&result_name);
  }

  char* work_name = nullptr;
  if (filter) {
    run_filter(child_argv, &s, ops);
  } else {
    work_name = run_editor(child_argv, &s, stdio ? nullptr : &target, ops);
  }

  if (stdio) {
    remove_file(s.copy_name);
  } else {
    move_file(result_name, target);
  }
  if (work_name != nullptr) {
    remove_file(work_name);
  }
}

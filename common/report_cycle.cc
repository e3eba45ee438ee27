// The report cycle: hand the text of a file to a spell checker, pair its
// answers with the lines sent, and report every flagged word at its place.
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "report.h"

namespace {

// What has been reported so far, and where.
struct report_state {
  FILE* report = nullptr;      // the report lines, until the run succeeds
  const char* name = nullptr;  // of the input, for the report lines
  unsigned long line_number = 0;
  const word_list* accepted = nullptr;
  marked_line line;  // the line being paired
  bool reported = false;
};

// Reports `word`, which the checker flagged at byte `at` of the text of
// the line being paired, unless the line's known text or the accepted
// words hold it.
// `suggestions` is the checker's list of them, possibly empty.
void report_word(void* context, size_t at, std::string_view word,
                 std::string_view suggestions) {
  auto* r = static_cast<report_state*>(context);
  if (find_whole_word(r->line.known, word) != std::string_view::npos ||
      (r->accepted != nullptr && holds_word(*r->accepted, word))) {
    return;
  }
  const size_t column = r->line.columns != nullptr ? r->line.columns[at] : at;
  // At most five suggestions, separated by ", " as the checker gives them.
  size_t end = 0;
  for (int shown = 0; shown < 5 && end != std::string_view::npos; shown++) {
    end = suggestions.find(", ", end == 0 ? 0 : end + 2);
  }
  if (end != std::string_view::npos) {
    suggestions.remove_suffix(suggestions.size() - end);
  }
  fprintf(r->report, "%s:%lu:%zu: ", r->name, r->line_number, column + 1);
  const int length = static_cast<int>(word.size());
  if (suggestions.empty()) {
    fprintf(r->report, _("unknown word \"%.*s\""), length, word.data());
  } else {
    fprintf(r->report, _("unknown word \"%.*s\"; suggestions: %.*s"), length,
            word.data(), static_cast<int>(suggestions.size()),
            suggestions.data());
  }
  put_bytes("\n", 1, r->report);
  r->reported = true;
}

// The rereading's place: the answers, and what they are reported into.
struct pairing {
  checker_answers answers;
  report_state report;
};

// The sink of the rereading: pairs the checker's answers with each line as
// the writer sent it.
void pair_line(void* context, const marked_line& line) {
  auto* p = static_cast<pairing*>(context);
  p->report.line_number++;
  p->report.line = line;
  pair_answers(&p->answers, line.text);
}

// The sink of the writer.
void send_line(void* context, const marked_line& line) {
  send_pieces(line.text, static_cast<FILE*>(context));
}

struct writer_task {
  const report_ops* ops;
  FILE* input;
};

void send_text(const void* context, FILE* work) {
  const auto& task = *static_cast<const writer_task*>(context);
  send_prelude(work);
  task.ops->mark(task.ops->settings, task.input, {send_line, work});
  close_stream(work);
}

// Opens the file `name` for reading twice, through two descriptors on the
// same regular file, so that the writer and the rereading each read all of
// it.
void open_twice(const char* name, FILE** first, FILE** second) {
  int fds[2];
  struct stat status[2];
  for (;;) {
    for (int i = 0; i < 2; i++) {
      // O_NONBLOCK: opening a FIFO does not hang; it is refused below.
      fds[i] = open(name, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
      if (fds[i] < 0 || fstat(fds[i], &status[i]) != 0) {
        fatal(FATAL_ERRNO, _("open %s for reading"), name);
      }
      if (!S_ISREG(status[i].st_mode)) {
        fatal(0, _("%s is not a regular file"), name);
      }
    }
    if (status[0].st_dev == status[1].st_dev &&
        status[0].st_ino == status[1].st_ino) {
      break;
    }
    close(fds[0]);  // another file took the name between the two opens
    close(fds[1]);
  }
  *first = fdopen(fds[0], "r");
  *second = fdopen(fds[1], "r");
  if (*first == nullptr || *second == nullptr) {
    fatal(FATAL_ERRNO, _("open %s for reading"), name);
  }
  prepare_stream(*first);
  prepare_stream(*second);
  name_stream(*first, name);
  name_stream(*second, name);
}

}  // namespace

bool run_report_cycle(const char* target, char** child_argv,
                      const report_ops& ops) {
  const bool stdio = strcmp(target, "-") == 0;
  const char* name = stdio ? "(standard input)" : target;
  keep_standard_descriptors_open(stdio, true);
  FILE* input;
  FILE* reread;
  if (stdio) {
    // Standard input cannot be read twice: it is copied first. The copy
    // is opened for both readings and loses its name before anything is
    // copied, so that no failure can leave it behind.
    set_fatal_subject(name);
    char* copy_name;
    FILE* copy = open_temp_file(&copy_name);
    input = open_for_reading(copy_name);
    reread = open_for_reading(copy_name);
    remove_file(copy_name);
    prepare_stream(stdin);
    copy_stream(stdin, copy);
    close_stream(copy);
  } else {
    open_twice(target, &input, &reread);
    set_fatal_subject(name);
  }
  // The report is held back until the run has succeeded, in a file that
  // has no name and so cannot be left behind.
  FILE* report = tmpfile();
  if (report == nullptr) {
    fatal(FATAL_ERRNO, _("making temporary filename"));
  }
  prepare_stream(report);
  const char* report_name = _("the held-back report");
  name_stream(report, report_name);

  expand_placeholders(child_argv, "-");
  const writer_task task = {&ops, input};
  FILE* output;
  filter_run run = start_filter_run(child_argv, send_text, &task, &output);
  // From here on `input` belongs to the writer; this process leaves it be.
  pairing p;
  p.answers.program = child_argv[0];
  p.answers.reader.stream = output;
  p.answers.flagged = report_word;
  p.answers.context = &p.report;
  p.report.report = report;
  p.report.name = name;
  p.report.accepted = ops.accepted;
  // Should the answers not fit the text, the checker is judged first.
  call_before_failing(judge_filter_run, &run);
  ops.mark(ops.settings, reread, {pair_line, &p});
  finish_answers(&p.answers);
  call_before_failing(nullptr, nullptr);
  judge_filter_run(&run);
  free(p.answers.reader.own);
  close_stream(output);

  // Not rewind, which clears the error: a report that cannot be read back
  // whole must not pass for one with fewer findings.
  if (fseek(report, 0, SEEK_SET) != 0) {
    fatal(FATAL_ERRNO, _("rewind %s"), report_name);
  }
  prepare_stream(stdout);
  copy_stream(report, stdout);
  close_stream(report);
  close_stream(stdout);
  return p.report.reported;
}

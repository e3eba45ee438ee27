// The report cycle: hand the text of a file to a spell checker, pair its
// answers with the lines sent, and report every flagged word at its place.
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "checker_protocol.h"
#include "project.h"
#include "spill.h"
#include "likely_typo.h"
#include "report.h"
#include "support.h"

namespace {

// A reported word in capitals, which a heading or a label writes so: a
// checker that knows the word may still flag it in capitals (aspell's
// German WARNUNG, OPTIONEN), so it is asked again for the word in its
// usual case before the report is shown.
struct capitals_word {
  long start;     // of its report line in the report file
  char* as_noun;  // Warnung
  char* as_word;  // warnung
  bool known;     // the checker knows it in one of the two
};

struct capitals_list {
  capitals_word* words = nullptr;
  size_t count = 0;
  size_t capacity = 0;
};

// What has been reported so far, and where.
struct report_state {
  FILE* report = nullptr;      // the report lines, until the run succeeds
  const char* name = nullptr;  // of the input, for the report lines
  unsigned long line_number = 0;
  const word_list* accepted = nullptr;
  marked_line line;  // the line being paired
  capitals_list capitals;
  bool records = false;         // a project run's records, not report lines
  unsigned long file_index = 0;  // of the file being paired, in a job
  likely_typos typos;  // of the file being paired
  // For a project run's records: the file being paired, the marking of it
  // alone, and a descriptor of the job's first file, which may be standard
  // input, for the likely typos where the tally outgrows its budget.
  const char* file_path = nullptr;
  const report_ops* file_ops = nullptr;
  int first_file = -1;
};

// The byte that makes the capital letter at `word[i]` small, or 0 where it
// is none of ASCII or Latin-1: a capital is the last byte of its letter.
char small_of(std::string_view word, size_t i) {
  const char c = word[i];
  if (c >= 'A' && c <= 'Z') {
    return static_cast<char>(c - 'A' + 'a');
  }
  const unsigned char u = static_cast<unsigned char>(c);
  if (i > 0 && static_cast<unsigned char>(word[i - 1]) == 0xc3 && u >= 0x80 &&
      u <= 0x9e && u != 0x97) {
    return static_cast<char>(u + 0x20);
  }
  return '\0';
}

// Keeps `word` for the second look where every letter of it is a capital
// of ASCII or Latin-1, and there are two at least.
void note_capitals(report_state* r, std::string_view word, long start) {
  size_t letters = 0;
  for (size_t i = 0; i < word.size(); i++) {
    const unsigned char u = static_cast<unsigned char>(word[i]);
    if (u == 0xc3 && i + 1 < word.size()) {
      continue;  // the lead byte of a Latin-1 letter
    }
    if (small_of(word, i) == '\0') {
      if (u < 0x80 && (u == '-' || u == '\'')) {
        continue;
      }
      return;
    }
    letters++;
  }
  if (letters < 2) {
    return;
  }
  capitals_list* c = &r->capitals;
  if (c->count == c->capacity) {
    c->capacity = c->capacity * 2 + 16;
    c->words = static_cast<capitals_word*>(
        realloc_or_die(c->words, c->capacity * sizeof *c->words));
  }
  capitals_word* w = &c->words[c->count++];
  w->start = start;
  w->as_noun = static_cast<char*>(alloc_or_die(word.size() + 1));
  w->as_word = static_cast<char*>(alloc_or_die(word.size() + 1));
  bool first = true;
  for (size_t i = 0; i < word.size(); i++) {
    const char small = small_of(word, i);
    w->as_word[i] = small != '\0' ? small : word[i];
    w->as_noun[i] = small != '\0' && !first ? small : word[i];
    first = first && small == '\0';
  }
  w->as_noun[word.size()] = w->as_word[word.size()] = '\0';
  w->known = false;
}

// The line the checker gets for a word in capitals: both forms.
void capitals_line(const capitals_word& w, char* line) {
  const size_t size = strlen(w.as_noun);
  memcpy(line, w.as_noun, size);
  line[size] = ' ';
  memcpy(line + size + 1, w.as_word, size + 1);
}

void send_capitals(const void* context, FILE* work) {
  const auto& c = *static_cast<const capitals_list*>(context);
  send_prelude(work);
  for (size_t i = 0; i < c.count; i++) {
    char* line = static_cast<char*>(alloc_or_die(2 * strlen(c.words[i].as_noun) + 2));
    capitals_line(c.words[i], line);
    send_pieces(line, work);
    free(line);
  }
  close_stream(work);
}

// The flags of the second look: how many of the word's two forms the
// checker flagged.
void count_flag(void* context, size_t, std::string_view, std::string_view) {
  (*static_cast<int*>(context))++;
}

// Asks the checker `child_argv` again for each word in capitals reported,
// in the two forms a text writes it in otherwise, and marks the words it
// knows in either.
void look_again(char** child_argv, capitals_list* c) {
  FILE* output;
  filter_run run = start_filter_run(child_argv, send_capitals, c, &output);
  checker_answers answers;
  answers.program = child_argv[0];
  answers.reader.stream = output;
  answers.flagged = count_flag;
  int flags = 0;
  answers.context = &flags;
  call_before_failing(judge_filter_run, &run);
  for (size_t i = 0; i < c->count; i++) {
    char* line =
        static_cast<char*>(alloc_or_die(2 * strlen(c->words[i].as_noun) + 2));
    capitals_line(c->words[i], line);
    flags = 0;
    pair_answers(&answers, line);
    c->words[i].known = flags < 2;
    free(line);
  }
  finish_answers(&answers);
  call_before_failing(nullptr, nullptr);
  judge_filter_run(&run);
  release_reader(&answers.reader);
  close_stream(output);
}

// Copies the report to standard output but for the lines of the words in
// capitals that the checker knows, each likely typo as such, and with
// `typos_only` nothing else; returns how many lines it showed.
unsigned long show_report(FILE* report, const capitals_list& c,
                          const likely_typos& typos, bool typos_only) {
  unsigned long shown = 0;
  line_reader reader = {report};
  long at = 0;
  size_t next = 0;
  for (std::string_view line; !(line = next_line(&reader)).empty();) {
    while (next < c.count && c.words[next].start < at) {
      next++;
    }
    if (next < c.count && c.words[next].start == at && c.words[next].known) {
    } else if (show_likely_typo(typos, at, line, stdout)) {
      shown++;
    } else if (!typos_only) {
      put_bytes(line.data(), line.size(), stdout);
      shown++;
    }
    at += static_cast<long>(line.size());
  }
  release_reader(&reader);
  return shown;
}

// Reports `word`, which the checker flagged at byte `at` of the text of
// the line being paired, unless the line's known text or the accepted
// words hold it.
// `suggestions` is the checker's list of them, possibly empty.
void report_word(void* context, size_t at, std::string_view word,
                 std::string_view suggestions) {
  auto* r = static_cast<report_state*>(context);
  note_flagged_word(&r->typos, r->line, at, word, suggestions);
  if (find_whole_word(r->line.known, word) != std::string_view::npos ||
      (r->accepted != nullptr && holds_word(*r->accepted, word))) {
    return;
  }
  const size_t column = r->line.columns != nullptr ? r->line.columns[at] : at;
  const unsigned long line = r->line_number + (at >= r->line.continued ? 1 : 0);
  // At most five suggestions, separated by ", " as the checker gives them.
  size_t end = 0;
  for (int shown = 0; shown < 5 && end != std::string_view::npos; shown++) {
    end = suggestions.find(", ", end == 0 ? 0 : end + 2);
  }
  if (end != std::string_view::npos) {
    suggestions.remove_suffix(suggestions.size() - end);
  }
  const long start = ftell(r->report);
  note_capitals(r, word, start);
  if (r->records) {
    write_record(r->report, r->file_index, r->line_number, r->line, at, word,
                 suggestions);
    return;
  }
  fprintf(r->report, "%s:%lu:%zu: ", r->name, line, column + 1);
  note_report_line(&r->typos, word, start, ftell(r->report),
                   suggestions.size());
  const int length = static_cast<int>(word.size());
  if (suggestions.empty()) {
    fprintf(r->report, _("unknown word \"%.*s\""), length, word.data());
  } else {
    fprintf(r->report, _("unknown word \"%.*s\"; suggestions: %.*s"), length,
            word.data(), static_cast<int>(suggestions.size()),
            suggestions.data());
  }
  put_bytes("\n", 1, r->report);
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
  tally_words(&p->report.typos, line.text);
}

}  // namespace

namespace {

void write_typo(void* context, std::string_view word, std::string_view neighbour,
                unsigned long count) {
  const auto* r = static_cast<const report_state*>(context);
  write_typo_record(r->report, r->file_index, word, neighbour, count);
}

// The sink of the writer.
void send_line(void* context, const marked_line& line) {
  spill_and_send(static_cast<spill_writer*>(context), line);
}

// Finds the likely typos of the file just paired in a project run, writes
// their records and leaves the tally empty for the next file.
void finish_file_typos(report_state* r) {
  if (r->typos.word_count > 0) {
    // The file is read again only where the tally outgrew its budget.
    int descriptor = -1;
    if (r->typos.tally_overflowed) {
      descriptor = r->file_index == 0
                       ? fcntl(r->first_file, F_DUPFD_CLOEXEC, 0)
                       : open(r->file_path, O_RDONLY | O_CLOEXEC);
      if (descriptor < 0) {
        fatal(FATAL_ERRNO, _("open %s for reading"), r->file_path);
      }
    }
    find_likely_typos(&r->typos, *r->file_ops, descriptor, r->file_path);
    for_each_likely_typo(r->typos, write_typo, r);
  }
  free_likely_typos(&r->typos);
}

}  // namespace

void start_reported_file(const check_sink& sink, unsigned long index,
                         const char* path, const report_ops& file_ops) {
  if (sink.line == send_line) {
    spill_file_start(static_cast<spill_writer*>(sink.context), index, path,
                     &file_ops);
  } else if (sink.line == pair_line) {
    auto* p = static_cast<pairing*>(sink.context);
    if (index > 0) {
      finish_file_typos(&p->report);
    }
    p->report.file_index = index;
    p->report.line_number = 0;
    p->report.file_path = path;
    p->report.file_ops = &file_ops;
  }
}

namespace {

struct writer_task {
  const report_ops* ops;
  FILE* input;
  int spill;  // the file the marked lines are kept in
};

void send_text(const void* context, FILE* work) {
  const auto& task = *static_cast<const writer_task*>(context);
  spill_writer w;
  w.work = work;
  w.spill = fdopen(task.spill, "w");
  if (w.spill == nullptr) {
    fatal(FATAL_ERRNO, _("making temporary filename"));
  }
  prepare_stream(w.spill);
  send_prelude(work);
  task.ops->mark(task.ops->settings, task.input, {send_line, &w});
  spill_end(&w);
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
    prepare_stream(stdin);
    copy_standard_input(&input, &reread);
  } else {
    open_twice(target, target_use::read, &input, &reread);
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

  // The writer keeps each line it sends in a file without a name, which
  // this process reads back instead of marking the file again.
  FILE* spill = tmpfile();
  if (spill == nullptr || fcntl(fileno(spill), F_SETFD, FD_CLOEXEC) != 0) {
    fatal(FATAL_ERRNO, _("making temporary filename"));
  }
  expand_placeholders(child_argv, "-");
  const writer_task task = {&ops, input, fileno(spill)};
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
  p.report.records = ops.records;
  // Should the answers not fit the text, the checker is judged first.
  call_before_failing(judge_filter_run, &run);
  // For the likely typos, should the tally of the words not hold them all.
  const int again = fcntl(fileno(reread), F_DUPFD_CLOEXEC, 0);
  if (again < 0) {
    fatal(FATAL_ERRNO, _("open %s for reading"), name);
  }
  p.report.first_file = again;
  // `reread` stays open: the file is read again from `again` if at all.
  replay_spill(fileno(spill), run.writer, {pair_line, &p});
  fclose(spill);
  finish_answers(&p.answers);
  call_before_failing(nullptr, nullptr);
  judge_filter_run(&run);
  release_reader(&p.answers.reader);
  close_stream(output);
  if (ops.records) {
    finish_file_typos(&p.report);
    close(again);
  } else if (p.report.typos.line_count > 0) {
    find_likely_typos(&p.report.typos, ops, again, name);
  } else {
    close(again);
  }

  if (p.report.capitals.count > 0 && !ops.typos_only) {
    look_again(child_argv, &p.report.capitals);
  }
  // Not rewind, which clears the error: a report that cannot be read back
  // whole must not pass for one with fewer findings.
  if (fseek(report, 0, SEEK_SET) != 0) {
    fatal(FATAL_ERRNO, _("rewind %s"), report_name);
  }
  prepare_stream(stdout);
  const unsigned long shown =
      show_report(report, p.report.capitals, p.report.typos, ops.typos_only);
  close_stream(report);
  close_stream(stdout);
  for (size_t i = 0; i < p.report.capitals.count; i++) {
    free(p.report.capitals.words[i].as_noun);
    free(p.report.capitals.words[i].as_word);
  }
  free(p.report.capitals.words);
  free_likely_typos(&p.report.typos);
  return shown > 0;
}

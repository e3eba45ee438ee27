// The report cycle: hand the text of a file to a spell checker, pair its
// answers with the lines sent, and report every flagged word at its place.
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "support.h"

namespace {

bool is_ascii_letter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool is_blank(char c) {
  return c == ' ' || c == '\t';
}

}  // namespace

bool next_piece(std::string_view text, size_t* at, std::string_view* piece) {
  size_t start = *at;
  while (start < text.size() && is_blank(text[start])) {
    start++;
  }
  if (start == text.size()) {
    *at = start;
    return false;
  }
  size_t end = text.size();
  if (end - start > max_piece) {
    // Cut at the last blank that keeps the piece within bounds, else (one
    // word longer than that) between two characters.
    end = start + max_piece;
    size_t blank = end;
    while (blank > start && !is_blank(text[blank])) {
      blank--;
    }
    if (blank > start) {
      end = blank;
    } else {
      while (end > start + 1 && (text[end] & 0xc0) == 0x80) {
        end--;
      }
    }
  }
  *piece = {text.data() + start, end - start};
  *at = end;
  return true;
}

size_t find_whole_word(std::string_view text, std::string_view word,
                       size_t from) {
  if (word.empty()) {
    return std::string_view::npos;
  }
  const bool letter_first = is_ascii_letter(word.front());
  const bool letter_last = is_ascii_letter(word.back());
  for (size_t at = text.find(word, from); at != std::string_view::npos;
       at = text.find(word, at + 1)) {
    const size_t end = at + word.size();
    if ((!letter_first || at == 0 || !is_ascii_letter(text[at - 1])) &&
        (!letter_last || end == text.size() || !is_ascii_letter(text[end]))) {
      return at;
    }
  }
  return std::string_view::npos;
}

namespace {

enum class protocol { unknown, pipe, list };

// The checker's output, read while the lines it answers are read again from
// the input, and what has been reported so far.
struct answers {
  const char* program = nullptr;
  line_reader reader = {};
  protocol kind = protocol::unknown;
  std::string_view pending;    // list mode: the next flagged word, if any
  FILE* report = nullptr;      // the report lines, until the run succeeds
  const char* name = nullptr;  // of the input, for the report lines
  unsigned long line_number = 0;
  bool reported = false;
};

// Before the buffer of the checker's output runs dry, lets the output
// gather for a moment where none is waiting. A checker of the pipe protocol
// flushes its output after every line; were this process asleep in read(),
// each of those writes would have to wake it, which costs the checker about
// a third of its own time. Sleeping instead of waiting for each line, this
// process takes the answers a pipe-load at a time.
void wait_for_answers(FILE* stream) {
#if defined(__GLIBC__)
  if (stream->_IO_read_ptr != stream->_IO_read_end) {
    return;
  }
#endif
  pollfd ready = {fileno(stream), POLLIN, 0};
  if (poll(&ready, 1, 0) == 0) {
    usleep(1000);
  }
}

// The next line of the checker's output without its newline; false at the
// end of the output.
bool next_answer(answers* a, std::string_view* line) {
  wait_for_answers(a->reader.stream);
  *line = next_line(&a->reader);
  if (line->empty()) {
    return false;
  }
  if (line->back() == '\n') {
    line->remove_suffix(1);
  }
  return true;
}

[[noreturn]] void no_checker_answer(const answers& a, std::string_view line) {
  fatal(0, _("%s gave an answer that is no spell checker's:\n%.*s"), a.program,
        static_cast<int>(line.size()), line.data());
}

[[noreturn]] void misplaced_word(const answers& a, std::string_view word) {
  fatal(0,
        _("%s flagged a word that the text sent to it does not hold "
          "there:\n%.*s"),
        a.program, static_cast<int>(word.size()), word.data());
}

// List mode: makes the output line `line` the pending word; returns false
// for an empty line, which some checkers put between the words.
bool take_listed_word(answers* a, std::string_view line) {
  if (line.empty()) {
    return false;
  }
  for (const char c : line) {
    if (is_blank(c) || c == '^') {
      no_checker_answer(*a, line);
    }
  }
  a->pending = line;
  return true;
}

// List mode: takes the next flagged word from the output into `pending`,
// which is left empty at the end of the output.
void next_listed_word(answers* a) {
  std::string_view line;
  while (next_answer(a, &line)) {
    if (take_listed_word(a, line)) {
      return;
    }
  }
  a->pending = {};
}

// Tells the protocol by the first line of output: the pipe protocol opens
// with a banner, a list of words with the first word.
void learn_protocol(answers* a) {
  if (a->kind != protocol::unknown) {
    return;
  }
  std::string_view first;
  if (next_answer(a, &first) && first.starts_with("@(#)")) {
    a->kind = protocol::pipe;
    return;
  }
  a->kind = protocol::list;
  if (!take_listed_word(a, first)) {
    next_listed_word(a);  // the output's end, or an empty line to skip
  }
}

// Writes the report line for `word`, flagged at byte `column` (from 0) of
// the current line, unless `known` holds it. `suggestions` is the checker's
// list of them, possibly empty.
void report_word(answers* a, std::string_view word, size_t column,
                 std::string_view known, std::string_view suggestions) {
  // Some checkers take a full stop into the word before it.
  if (word.size() > 1 && word.back() == '.') {
    word.remove_suffix(1);
  }
  if (find_whole_word(known, word) != std::string_view::npos) {
    return;
  }
  // At most five suggestions, separated by ", " as the checker gives them.
  size_t end = 0;
  for (int shown = 0; shown < 5 && end != std::string_view::npos; shown++) {
    end = suggestions.find(", ", end == 0 ? 0 : end + 2);
  }
  if (end != std::string_view::npos) {
    suggestions.remove_suffix(suggestions.size() - end);
  }
  fprintf(a->report, "%s:%lu:%zu: ", a->name, a->line_number, column + 1);
  const int length = static_cast<int>(word.size());
  if (suggestions.empty()) {
    fprintf(a->report, _("unknown word \"%.*s\""), length, word.data());
  } else {
    fprintf(a->report, _("unknown word \"%.*s\"; suggestions: %.*s"), length,
            word.data(), static_cast<int>(suggestions.size()),
            suggestions.data());
  }
  put_bytes("\n", 1, a->report);
  a->reported = true;
}

// Reads the decimal number at the start of `*text` and moves past it.
bool take_number(std::string_view* text, size_t* number) {
  size_t digits = 0;
  *number = 0;
  while (digits < text->size() && (*text)[digits] >= '0' &&
         (*text)[digits] <= '9' && digits < 9) {
    *number = *number * 10 + static_cast<size_t>((*text)[digits] - '0');
    digits++;
  }
  text->remove_prefix(digits);
  return digits > 0;
}

// Whether `word` stands in `text` at `at`. (No substr: the tools do without
// the C++ runtime, which its exception would pull in.)
bool stands_at(std::string_view text, size_t at, std::string_view word) {
  return at <= text.size() && text.size() - at >= word.size() &&
         memcmp(text.data() + at, word.data(), word.size()) == 0;
}

// Where, in `piece`, the word that a checker places at `offset` stands:
// the offset counts the ^ sent before the piece, in bytes or in characters
// as checkers differ. Returns npos when the word is at neither place.
size_t locate(std::string_view piece, std::string_view word, size_t offset) {
  if (offset == 0) {
    return std::string_view::npos;
  }
  const size_t by_bytes = offset - 1;
  if (stands_at(piece, by_bytes, word)) {
    return by_bytes;
  }
  size_t at = 0;
  for (size_t characters = 0; characters < by_bytes && at < piece.size();
       characters++) {
    do {
      at++;
    } while (at < piece.size() && (piece[at] & 0xc0) == 0x80);
  }
  if (stands_at(piece, at, word)) {
    return at;
  }
  return std::string_view::npos;
}

// Pipe protocol: reads the answer to `piece`, which starts at byte `start`
// of its line, up to its empty line, and reports what it flags.
void pair_piece_answer(answers* a, std::string_view piece, size_t start,
                       std::string_view known) {
  std::string_view line;
  for (;;) {
    if (!next_answer(a, &line)) {
      fatal(0, _("%s ended its output before answering every line"),
            a->program);
    }
    if (line.empty()) {
      return;
    }
    const char kind = line[0];
    if (kind == '*' || kind == '+' || kind == '-') {
      continue;
    }
    if ((kind != '&' && kind != '?' && kind != '#') || line.size() < 2 ||
        line[1] != ' ') {
      no_checker_answer(*a, line);
    }
    // "& word count offset: suggestions", "? word count offset: guesses"
    // or "# word offset".
    std::string_view rest = line;
    rest.remove_prefix(2);
    const size_t space = rest.find(' ');
    if (space == 0 || space == std::string_view::npos) {
      no_checker_answer(*a, line);
    }
    const std::string_view word = {rest.data(), space};
    rest.remove_prefix(space + 1);
    size_t count = 0, offset;
    if (kind != '#' &&
        (!take_number(&rest, &count) || !rest.starts_with(' '))) {
      no_checker_answer(*a, line);
    }
    if (kind != '#') {
      rest.remove_prefix(1);
    }
    if (!take_number(&rest, &offset)) {
      no_checker_answer(*a, line);
    }
    std::string_view suggestions;
    if (kind != '#') {
      if (!rest.starts_with(':')) {
        no_checker_answer(*a, line);
      }
      suggestions = rest;
      suggestions.remove_prefix(rest.starts_with(": ") ? 2 : 1);
    }
    const size_t at = locate(piece, word, offset);
    if (at == std::string_view::npos) {
      misplaced_word(*a, word);
    }
    report_word(a, word, start + at, known, suggestions);
  }
}

// List protocol: reports the flagged words that stand in `piece`, each at
// its next whole occurrence; the first word not found there waits for the
// next piece.
void pair_piece_list(answers* a, std::string_view piece, size_t start,
                     std::string_view known) {
  size_t from = 0;
  while (!a->pending.empty()) {
    const size_t at = find_whole_word(piece, a->pending, from);
    if (at == std::string_view::npos) {
      return;
    }
    report_word(a, a->pending, start + at, known, {});
    from = at + a->pending.size();
    next_listed_word(a);
  }
}

// The sink of the rereading: pairs the checker's answers with the pieces of
// each line, as the writer sent them.
void pair_line(void* context, std::string_view text, std::string_view known) {
  auto* a = static_cast<answers*>(context);
  a->line_number++;
  size_t at = 0;
  std::string_view piece;
  while (next_piece(text, &at, &piece)) {
    learn_protocol(a);
    const size_t start = static_cast<size_t>(piece.data() - text.data());
    if (a->kind == protocol::pipe) {
      pair_piece_answer(a, piece, start, known);
    } else {
      pair_piece_list(a, piece, start, known);
    }
  }
}

// Once every line is paired: anything but empty lines left in the output
// answers no text.
void finish_answers(answers* a) {
  learn_protocol(a);
  if (a->kind == protocol::list && !a->pending.empty()) {
    misplaced_word(*a, a->pending);
  }
  std::string_view line;
  while (next_answer(a, &line)) {
    if (!line.empty()) {
      no_checker_answer(*a, line);
    }
  }
}

// The sink of the writer: sends each piece of the line after a ^, which
// keeps a checker of the pipe protocol from taking the text for a command.
void send_line(void* context, std::string_view text, std::string_view) {
  FILE* work = static_cast<FILE*>(context);
  size_t at = 0;
  std::string_view piece;
  while (next_piece(text, &at, &piece)) {
    put_bytes("^", 1, work);
    put_bytes(piece.data(), piece.size(), work);
    put_bytes("\n", 1, work);
  }
}

struct writer_task {
  const report_ops* ops;
  FILE* input;
};

void send_text(const void* context, FILE* work) {
  const auto& task = *static_cast<const writer_task*>(context);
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
}

}  // namespace

bool run_report_cycle(const char* target, char** child_argv,
                      const report_ops& ops) {
  const bool stdio = strcmp(target, "-") == 0;
  keep_standard_descriptors_open(stdio, true);
  FILE* input;
  FILE* reread;
  if (stdio) {
    // Standard input cannot be read twice: it is copied first, and the
    // copy goes as soon as both readings have it open.
    char* copy_name;
    FILE* copy = open_temp_file(&copy_name);
    prepare_stream(stdin);
    copy_stream(stdin, copy);
    close_stream(copy);
    input = open_for_reading(copy_name);
    reread = open_for_reading(copy_name);
    remove_file(copy_name);
  } else {
    open_twice(target, &input, &reread);
  }
  // The report is held back until the run has succeeded, in a file that
  // has no name and so cannot be left behind.
  FILE* report = tmpfile();
  if (report == nullptr) {
    fatal(FATAL_ERRNO, _("making temporary filename"));
  }
  prepare_stream(report);

  expand_placeholders(child_argv, "-");
  const writer_task task = {&ops, input};
  FILE* output;
  filter_run run = start_filter_run(child_argv, send_text, &task, &output);
  // From here on `input` belongs to the writer; this process leaves it be.
  answers a;
  a.program = child_argv[0];
  a.reader.stream = output;
  a.report = report;
  a.name = stdio ? "(standard input)" : target;
  // Should the answers not fit the text, the checker is judged first.
  call_before_failing(judge_filter_run, &run);
  ops.mark(ops.settings, reread, {pair_line, &a});
  finish_answers(&a);
  call_before_failing(nullptr, nullptr);
  judge_filter_run(&run);
  free(a.reader.own);
  close_stream(output);

  rewind(report);
  prepare_stream(stdout);
  copy_stream(report, stdout);
  close_stream(report);
  close_stream(stdout);
  return a.reported;
}

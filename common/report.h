// Reporting the words a spell checker flags: what each tool marks for the
// checker, the report cycle, and the two protocols the checker may speak.
#ifndef TEXTMEND_COMMON_REPORT_H
#define TEXTMEND_COMMON_REPORT_H

#include <stddef.h>
#include <stdio.h>

#include <string_view>

#include "support.h"

// One line of a file as marked for the checker. `text` is UTF-8: the
// line's text without the newline, every byte that is no text replaced by a
// space, or empty when the line holds nothing to check. `columns`, where
// the text is not the file's own bytes (a catalogue in another charset),
// gives for each byte of `text` the byte column (from 0) of the file's byte
// it came from; null means that each byte of `text` stands at its own
// offset. Words that `known` holds are not reported.
struct marked_line {
  std::string_view text = {};
  std::string_view known = {};
  const size_t* columns = nullptr;
};

// A tool's way of telling which bytes of its lines a spell checker is to
// check, bound to the tool's settings. mark reads `input` and calls `sink`
// once for each line, in order from the first; it may stop before the end
// when no later line holds text, and it closes `input`.
struct check_sink {
  void (*line)(void* context, const marked_line& line);
  void* context;
};
// The words a project accepts: a flagged word listed here is not reported.
struct word_list {
  char** slots = nullptr;  // a word each, or null; a power of two of them
  size_t capacity = 0;
  size_t count = 0;
};
// Adds the words of the file `path`, one a line in UTF-8 ("#" starts a
// comment line; empty lines are skipped). Ends the run, naming the file,
// where it cannot be read.
void read_word_list(const char* path, word_list* list);
bool holds_word(const word_list& list, std::string_view word);

struct report_ops {
  void (*mark)(const void* settings, FILE* input, const check_sink& sink);
  const void* settings;
  const word_list* accepted = nullptr;
};

// Runs the spell checker `child_argv` on the text of `target` ("-" for
// standard input) and writes one line on standard output for each word it
// flags: "NAME:LINE:COLUMN: MESSAGE". The file is only read. Every
// diagnostic from here on names the file. Returns whether any word was
// reported.
bool run_report_cycle(const char* target, char** child_argv,
                      const report_ops& ops);

// The part of `text` from `*at` on that is sent to the checker as one line:
// leading blanks skipped, at most max_piece bytes, cut at a blank where the
// rest is longer. Moves `*at` past it; returns false when only blanks are
// left.
inline constexpr size_t max_piece = 4000;
bool next_piece(std::string_view text, size_t* at, std::string_view* piece);

// Where `word` stands as a whole word in `text` from `from` on: not
// preceded or followed by an ASCII letter where its own first or last byte
// is one, or a hyphen or an apostrophe. Returns npos when it does not.
size_t find_whole_word(std::string_view text, std::string_view word,
                       size_t from = 0);

// Made-up words that no dictionary knows. A piece that is not plain is
// sent with one of them after it, the first that the piece does not hold,
// so that in the list protocol the words listed before it are those of
// that piece.
inline constexpr std::string_view end_words[] = {"xqzvjk", "zvjxqk"};
// A made-up word with a letter beyond ASCII, which a checker of the list
// protocol lists whole only if it reads UTF-8.
inline constexpr std::string_view utf8_probe = "\xc3\xa4xqzvjk";
std::string_view end_word_for(std::string_view piece);

// Whether every word of `piece` is letters alone, with punctuation
// before and after them but no digit, and nothing between them: a checker
// then reads each as the word it is wherever it stands, which lets the
// list protocol do without an end word.
bool is_plain(std::string_view piece);

// Sends what opens the text: a line "@word" for each end word, which a
// checker of the pipe protocol takes as a word to accept for the run (so
// that it costs it no suggestions) and one of the list protocol lists,
// then the UTF-8 probe and the second end word as a line of text.
void send_prelude(FILE* work);
// Sends the pieces of a marked line's text, each as "^  piece endword", or
// "^  piece" where the piece is plain. The
// ^ keeps a checker of the pipe protocol from taking the text for a
// command; the blanks after it keep the checker from reading the first word
// as part of it (aspell skips a word after "^'" or "^."), and there are two
// so that aspell's filters treat the first word alike whether the ^ is
// read (the list protocol) or taken away (the pipe protocol).
void send_pieces(std::string_view text, FILE* work);

enum class checker_protocol { unknown, pipe, list };
// What the offsets of the pipe protocol count, as far as known.
enum class offset_unit { unknown, bytes, characters };

// The checker's output, read while the lines it answers are read again.
// For each word the checker flags in the line being paired, `flagged` is
// called with its offset in the line's text, the word as it stands there
// (from its first letter, without a full stop after it) and the checker's
// suggestions ("a, b, c"; empty in the list protocol).
struct checker_answers {
  const char* program = nullptr;
  line_reader reader = {};
  checker_protocol protocol = checker_protocol::unknown;
  offset_unit offsets = offset_unit::unknown;
  void (*flagged)(void* context, size_t at, std::string_view word,
                  std::string_view suggestions) = nullptr;
  void* context = nullptr;
  std::string_view held;  // list protocol: a word read but not yet paired
  bool reads_utf8 = true;  // list protocol: lists the UTF-8 probe whole
};

// Pairs the checker's answers to the pieces of `text`, a marked line's
// text, with it. Ends the run when the answers do not fit the text sent.
void pair_answers(checker_answers* a, std::string_view text);
// Once every line is paired: ends the run if the checker said anything
// more than empty lines.
void finish_answers(checker_answers* a);

// The blanks that separate the words of marked text.
inline bool is_blank(char c) {
  return c == ' ' || c == '\t';
}

// Whether `c` starts a letter of any script: an ASCII letter or the first
// byte of a UTF-8 character beyond ASCII.
inline bool starts_letter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
         static_cast<unsigned char>(c) >= 0xc0;
}

// The `size` bytes of `text` from `at` on, or fewer where it ends first:
// string_view::substr, which the tools do without, since its exception
// would pull in the C++ runtime.
inline std::string_view slice(std::string_view text, size_t at,
                              size_t size = std::string_view::npos) {
  if (at > text.size()) {
    at = text.size();
  }
  if (size > text.size() - at) {
    size = text.size() - at;
  }
  return {text.data() + at, size};
}

// Kinds of text that no reader calls words, which marking blanks: the
// directives of a format, markup, and addresses. A set of them is a mask.
inline constexpr unsigned MARK_C_FORMAT = 1 << 0;         // %s %lu %1$s %<PRIu64>
inline constexpr unsigned MARK_PYTHON_FORMAT = 1 << 1;    // %(name)s and %s
inline constexpr unsigned MARK_BRACE_FORMAT = 1 << 2;     // {name} {0}
inline constexpr unsigned MARK_NUMBERED_FORMAT = 1 << 3;  // %1
inline constexpr unsigned MARK_SHELL_FORMAT = 1 << 4;     // $VAR ${VAR}
inline constexpr unsigned MARK_TAGS = 1 << 5;             // <b> </a> <br/>
inline constexpr unsigned MARK_ENTITIES = 1 << 6;         // &amp; &#8230;
inline constexpr unsigned MARK_POD = 1 << 7;              // B<...> E<lt>
inline constexpr unsigned MARK_ADDRESSES = 1 << 8;        // URLs, e-mail
// name at example.org, name at example dot org: as list archives hide them
inline constexpr unsigned MARK_ARCHIVED_ADDRESSES = 1 << 9;

// Markup that one line of a string leaves open for the next.
struct markup_state {
  bool in_tag = false;
  int pod_depth = 0;         // POD codes open
  int pod_brackets[8] = {};  // the number of < of each
};

// The directives that a PO entry's format flag ("c-format") calls for;
// 0 for any other flag.
unsigned format_marks(std::string_view flag);
// The kinds of markup that a msgid's text uses.
unsigned markup_marks(std::string_view msgid);

// Blanks, in the `size` bytes at `text`, everything of the kinds in
// `marks`, then every hyphen that joins a word to what is no word, as in
// »%s«-Dateien or C++-Symbol (not one that starts an option: -type). A tag counts only where `msgid` uses its name
// as a tag. `state` carries markup from one line of a string to the next;
// start each string with a fresh one.
void blank_non_text(char* text, size_t size, unsigned marks,
                    std::string_view msgid, markup_state* state);

#endif  // TEXTMEND_COMMON_REPORT_H

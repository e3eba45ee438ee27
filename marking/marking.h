// Marking text for a spell checker: the lines a tool hands over, the
// classes of characters, the rules that blank what is no text, and the
// conversion of a charset with the column of each byte. Nothing here knows
// of checkers.
#ifndef TEXTMEND_MARKING_MARKING_H
#define TEXTMEND_MARKING_MARKING_H

#include <stddef.h>
#include <stdio.h>

#include <string_view>

// One line of a file as marked for the checker. `text` is UTF-8: the
// line's text without the newline, every byte that is no text replaced by a
// space, or empty when the line holds nothing to check. `columns`, where
// the text is not the file's own bytes (a catalogue in another charset),
// gives for each byte of `text` the byte column (from 0) of the file's byte
// it came from; null means that each byte of `text` stands at its own
// offset. Words that `known` holds are not reported. The bytes from
// `continued` on, where it is not npos, stand on the next line of the file
// (the rest of a word that a string line broke off at a hyphen, which the
// next line's text then leaves out); their columns are that line's.
//
// Marking a file is a pure function of its bytes and the tool's settings:
// marking it twice gives the same lines, byte for byte. The report cycle
// rests on that: it marks the file once to send the text and once more to
// pair the checker's answers with it.
struct marked_line {
  std::string_view text = {};
  std::string_view known = {};
  // The text the line translates, where there is one (a catalogue's
  // msgid): a word that stands there too is copied, not mistyped.
  std::string_view source = {};
  const size_t* columns = nullptr;
  size_t continued = std::string_view::npos;
};

// A tool's way of telling which bytes of its lines a spell checker is to
// check, bound to the tool's settings. A tool's mark function reads its
// input and calls `line` once for each line, in order from the first; it
// may stop before the end when no later line holds text, and it closes the
// input.
struct check_sink {
  void (*line)(void* context, const marked_line& line);
  void* context;
};

// Character classes of UTF-8 text, one set for every layer. A character
// beyond ASCII is a letter of some script but for those whose first byte
// is 0xc2 (U+0080 to U+00BF: « » ° ·, the no-break space) or 0xe2 (U+2000
// to U+2FFF: dashes, “ ” ‘ ’ „, arrows), which are punctuation.

// The blanks that separate the words of marked text.
inline bool is_blank(char c) {
  return c == ' ' || c == '\t';
}

constexpr bool is_ascii_letter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

constexpr bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

// Whether `c` continues a UTF-8 character that an earlier byte started.
constexpr bool continues_character(char c) {
  return (static_cast<unsigned char>(c) & 0xc0) == 0x80;
}

// Whether `lead`, the first byte of a character beyond ASCII, starts
// punctuation: « » “ ” – and their kin.
constexpr bool starts_punctuation_beyond_ascii(char lead) {
  const unsigned char u = static_cast<unsigned char>(lead);
  return u == 0xc2 || u == 0xe2;
}

// Whether `c` starts a letter of any script: an ASCII letter or the first
// byte of a UTF-8 letter.
constexpr bool starts_letter(char c) {
  const unsigned char u = static_cast<unsigned char>(c);
  return is_ascii_letter(c) ||
         (u >= 0xc3 && !starts_punctuation_beyond_ascii(c));
}

// The start of the character before byte `at` of `text`.
inline size_t previous_character(std::string_view text, size_t at) {
  while (at > 0 && continues_character(text[--at])) {
  }
  return at;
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
// Names that are no words: options (-x, --long-name), $NAME, file names and
// paths (login.defs, /etc/passwd), roff escapes (\fB, \*(XT), identifiers
// with a _ that the source text writes as they are (fnmatch_init,
// PASS_MAX_DAYS).
inline constexpr unsigned MARK_NAMES = 1 << 9;
// name at example.org, name at example dot org: as list archives hide them
inline constexpr unsigned MARK_ARCHIVED_ADDRESSES = 1 << 10;
// Not a kind but a fact of the text: it marks accelerators with _, so a _
// inside a word (Dru_cken) need not make it an identifier.
inline constexpr unsigned MARK_UNDERSCORE_ACCELERATOR = 1 << 11;

// Markup that one line of a string leaves open for the next.
struct markup_state {
  bool in_tag = false;
  int pod_depth = 0;         // POD codes open
  int pod_brackets[8] = {};  // the number of < of each
};

// The kinds of markup that a source text (a msgid) uses.
unsigned markup_marks(std::string_view source);

// Blanks, in the `size` bytes at `text`, everything of the kinds in
// `marks`, then every hyphen that joins a word to what is no word, as in
// »%s«-Dateien or C++-Symbol. A tag, a single-dash option and an
// identifier in small letters count only where `source`, the text that
// `text` translates (empty where there is none), writes them so. `state`
// carries markup from one line of a string to the next; start each string
// with a fresh one.
void blank_non_text(char* text, size_t size, unsigned marks,
                    std::string_view source, markup_state* state);

// The conversion of lines in a charset to UTF-8, each byte of the result
// with the column of the byte it came from.
struct charset_conversion {
  void* iconv = nullptr;  // the iconv_t; null for UTF-8 itself
  char name[128] = "";
  char* text = nullptr;  // the last line converted
  size_t* columns = nullptr;
  size_t capacity = 0;
};

// Sets up the conversion from the charset `name` (as a header names it:
// none for UTF-8, for an empty name and for a template's "CHARSET"). Ends
// the run where the system cannot convert it.
void open_conversion(std::string_view name, charset_conversion* c);
// Converts `line` to UTF-8: returns the line itself where no conversion is
// set up, else its conversion in c->text with c->columns filled in. Ends
// the run, naming line `number`, where the line is not in the charset.
std::string_view convert_line(std::string_view line, unsigned long number,
                              charset_conversion* c);
void close_conversion(charset_conversion* c);

#endif  // TEXTMEND_MARKING_MARKING_H

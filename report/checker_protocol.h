// The wire format between the report cycle and a spell checker, shared by
// the sending and the pairing of the text: what each line sent holds, and
// the checker's answers in either protocol. Internal to the report layer.
#ifndef TEXTMEND_REPORT_CHECKER_PROTOCOL_H
#define TEXTMEND_REPORT_CHECKER_PROTOCOL_H

#include <stddef.h>
#include <stdio.h>

#include <string_view>

#include "marking.h"
#include "support.h"

// Each piece of text goes as one line: this prefix, the piece, and where
// the piece is not plain, a blank and an end word. The ^ keeps a checker
// of the pipe protocol from taking the text for a command; the blanks
// after it keep the checker from reading the first word as part of it
// (aspell skips a word after "^'" or "^."), and there are two so that
// aspell's filters treat the first word alike whether the ^ is read (the
// list protocol) or taken away (the pipe protocol).
inline constexpr std::string_view piece_prefix = "^  ";

// The part of `text` from `*at` on that is sent to the checker as one line:
// leading blanks skipped, at most max_piece bytes, cut at a blank where the
// rest is longer. Moves `*at` past it; returns false when only blanks are
// left.
inline constexpr size_t max_piece = 4000;
bool next_piece(std::string_view text, size_t* at, std::string_view* piece);

// Made-up words that no dictionary knows. A piece that is not plain is
// sent with one of them after it, the first that the piece does not hold,
// so that in the list protocol the words listed before it are those of
// that piece.
inline constexpr std::string_view end_words[] = {"xqzvjk", "zvjxqk"};
// A made-up word with a letter beyond ASCII, which a checker of the list
// protocol lists whole only if it reads UTF-8.
inline constexpr std::string_view utf8_probe = "\xc3\xa4xqzvjk";
std::string_view end_word_for(std::string_view piece);

// Whether every word of `piece` is letters of ASCII or Latin-1 alone, with
// punctuation before and after them but no digit, and nothing between
// them: a checker then reads each as the word it is wherever it stands,
// which lets the list protocol do without an end word.
bool is_plain(std::string_view piece);

// Whether the end word after `piece` goes on a line of its own: aspell
// reads no further on a line than a combining mark (U+0300 to U+036F, as
// in Du\u0303ya) that its alphabet lacks, which would lose the end word.
// Then the pipe protocol answers the piece and the end word's line apart.
bool ends_apart(std::string_view piece);

// Sends what opens the text: a line "@word" for each end word, which a
// checker of the pipe protocol takes as a word to accept for the run (so
// that it costs it no suggestions) and one of the list protocol lists,
// then the UTF-8 probe and the second end word as a line of text.
void send_prelude(FILE* work);
// Sends the pieces of a marked line's text.
void send_pieces(std::string_view text, FILE* work);

// One line of the pipe protocol's answer to a piece.
struct answer_line {
  enum kind_t { end, ok, flagged, malformed } kind = malformed;
  std::string_view word;         // flagged: the word as the checker read it
  size_t offset = 0;             // where it stands in the line sent
  std::string_view suggestions;  // "a, b, c", or empty
};
// Reads `line`, without its newline: "" ends a piece's answer; "*", "+ root"
// and "-" accept a word; "& word count offset: suggestions", "? word count
// offset: guesses" and "# word offset" flag one; anything else is malformed.
answer_line parse_answer_line(std::string_view line);

enum class checker_protocol { unknown, pipe, list };
// What the offsets of the pipe protocol count, as far as known.
enum class offset_unit { unknown, bytes, characters };

// The checker's output, read while the lines it answers are read again.
// For each word the checker flags in the line being paired, `flagged` is
// called with its offset in the line's text, the word as it stands there
// and the checker's suggestions ("a, b, c"; empty in the list protocol).
// The word is whole: from its first letter to its last, without the
// punctuation some checkers take into it, and with the letters beside it
// that a checker whose alphabet lacks one of them left out (GRÖ of GRÖẞE).
// A flag without a letter, or with a digit, is dropped, and a word is
// handed out once however many pieces of it are flagged.
struct checker_answers {
  const char* program = nullptr;
  line_reader reader = {};
  checker_protocol protocol = checker_protocol::unknown;
  offset_unit offsets = offset_unit::unknown;
  void (*flagged)(void* context, size_t at, std::string_view word,
                  std::string_view suggestions) = nullptr;
  void* context = nullptr;
  std::string_view held;  // list protocol: a word read but not yet paired
  unsigned long held_line = 0;  // the line `held` was read for
  bool reads_utf8 = true;  // list protocol: lists the UTF-8 probe whole
  unsigned long line_number = 0;  // of the line being paired, from 1
  std::string_view line;          // its text
  size_t handed_end = 0;  // where the last word handed out in it ends
};

// Pairs the checker's answers to the pieces of `text`, a marked line's
// text, with it. Ends the run when the answers do not fit the text sent.
void pair_answers(checker_answers* a, std::string_view text);
// Once every line is paired: ends the run if the checker said anything
// more than empty lines.
void finish_answers(checker_answers* a);

// Where `word` stands as a whole word in `text` from `from` on: not
// preceded or followed by an ASCII letter where its own first or last byte
// is one, or a hyphen or an apostrophe. Returns npos when it does not.
size_t find_whole_word(std::string_view text, std::string_view word,
                       size_t from = 0);

#endif  // TEXTMEND_REPORT_CHECKER_PROTOCOL_H

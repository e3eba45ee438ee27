// Sending text to a spell checker: the prelude, and each marked line as
// pieces, with an end word after a piece that is not plain.
#include <stdint.h>
#include <string.h>

#include <array>

#include "checker_protocol.h"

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

std::string_view end_word_for(std::string_view piece) {
  for (const std::string_view word : end_words) {
    if (piece.find(word) == std::string_view::npos) {
      return word;
    }
  }
  // Only a text made to hold both does; the pairing then refuses what it
  // cannot tell apart rather than misplace a word.
  return end_words[0];
}

void send_prelude(FILE* work) {
  for (const std::string_view word : end_words) {
    put_bytes("@", 1, work);
    put_bytes(word.data(), word.size(), work);
    put_bytes("\n", 1, work);
  }
  // Checked as text: a checker that reads bytes may refuse it as a word
  // to accept.
  put_bytes(piece_prefix.data(), piece_prefix.size(), work);
  put_bytes(utf8_probe.data(), utf8_probe.size(), work);
  put_bytes(" ", 1, work);
  put_bytes(end_words[1].data(), end_words[1].size(), work);
  put_bytes("\n", 1, work);
}

namespace {

// How is_plain sees a character: a letter, punctuation that may stand
// before or after the letters of a word, or anything else.
enum class glyph { letter, edge, other };

// The class of each ASCII byte. Not digits, which checkers read with
// letters in many ways, nor what makes aspell take a word for part of an
// address: . / @ : (a full stop only after the letters).
constexpr std::array<glyph, 128> ascii_glyphs = [] {
  std::array<glyph, 128> glyphs{};
  for (size_t c = 0; c < glyphs.size(); c++) {
    glyphs[c] = is_ascii_letter(static_cast<char>(c)) ? glyph::letter
                                                      : glyph::other;
  }
  for (const char c : std::string_view("!\"#$%&'()*+,;<=>?[]^_`{|}~-")) {
    glyphs[static_cast<size_t>(c)] = glyph::edge;
  }
  return glyphs;
}();

}  // namespace

namespace {

// is_plain as an automaton over bytes: where it is in a word, by the class
// of each byte. A byte that continues a UTF-8 character leaves it where
// the character's first byte took it.
enum plain_state : unsigned char { outside, before, letters, after, mixed };
enum byte_class : unsigned char { blank, letter, edge, stop, other, further };

constexpr std::array<byte_class, 256> byte_classes = [] {
  std::array<byte_class, 256> classes{};
  for (size_t c = 0; c < classes.size(); c++) {
    if (c < 0x80) {
      const glyph g = ascii_glyphs[c];
      classes[c] = g == glyph::letter ? letter
                   : g == glyph::edge ? edge
                                      : other;
    } else if (c < 0xc0) {
      classes[c] = further;
    } else {
      // Letters beyond Latin-1 make a piece that is not plain: a checker
      // whose alphabet lacks one (ẞ, ł) breaks the word there and lists a
      // piece of it, which only the end word keeps on its line.
      classes[c] = c == 0xc2 || c == 0xe2 ? edge : c == 0xc3 ? letter : other;
    }
  }
  classes[' '] = classes['\t'] = blank;
  classes['.'] = stop;
  return classes;
}();

constexpr plain_state next_state[4][6] = {
    // blank    letter   edge    stop    other  further
    {outside, letters, before, mixed, mixed, outside},  // outside
    {outside, letters, before, mixed, mixed, before},   // before
    {outside, letters, after, after, mixed, letters},   // letters
    {outside, mixed, after, after, mixed, after},       // after
};

// Whether each of the 8 bytes of `word` is an ASCII letter, a space or a
// byte of a UTF-8 letter of Latin-1 (its lead byte 0xc3, or a byte that
// continues a character), found for all 8 at once.
bool letters_or_spaces(uint64_t word) {
  constexpr uint64_t ones = 0x0101010101010101;
  constexpr uint64_t high = 0x8080808080808080;
  constexpr uint64_t low = ~high;
  // The bytes that are 0 in `y`, exactly.
  const auto zero_bytes = [](uint64_t y) {
    return ~(((y & low) + low) | y) & high;
  };
  // Lead bytes (0xc0 and above) have their two high bits set.
  const uint64_t leads = word & (word << 1) & high;
  if ((leads & ~zero_bytes(word ^ (ones * 0xc3))) != 0) {
    return false;
  }
  // Lower case, so that an ASCII letter is a byte between 0x60 and 0x7b; a
  // space stays 0x20, which no letter becomes.
  const uint64_t x = word | (ones * 0x20);
  const uint64_t letters = (ones * (127 + 0x7b) - (x & low)) & ~x &
                           ((x & low) + ones * (127 - 0x60)) & high;
  const uint64_t spaces = zero_bytes(x ^ (ones * 0x20));
  return (letters | spaces | (word & high)) == high;
}

}  // namespace

bool ends_apart(std::string_view piece) {
  for (const char c : piece) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (u == 0xcc || u == 0xcd) {
      return true;
    }
  }
  return false;
}

bool is_plain(std::string_view piece) {
  plain_state state = outside;
  size_t at = 0;
  while (at < piece.size()) {
    // Runs of letters and spaces, most of a text, 8 bytes at a time;
    // the rest byte by byte up to the next blank.
    uint64_t word;
    if (piece.size() - at >= 8 && (state != after || piece[at] == ' ') &&
        (memcpy(&word, piece.data() + at, 8), letters_or_spaces(word))) {
      state = piece[at + 7] == ' ' ? outside : letters;
      at += 8;
      continue;
    }
    do {
      const unsigned char c = static_cast<unsigned char>(piece[at++]);
      state = next_state[state][byte_classes[c]];
      if (state == mixed) {
        return false;
      }
    } while (at < piece.size() && state != outside);
  }
  return true;
}

void send_pieces(std::string_view text, FILE* work) {
  size_t at = 0;
  std::string_view piece;
  while (next_piece(text, &at, &piece)) {
    put_bytes(piece_prefix.data(), piece_prefix.size(), work);
    put_bytes(piece.data(), piece.size(), work);
    if (!is_plain(piece)) {
      const std::string_view end = end_word_for(piece);
      if (ends_apart(piece)) {
        put_bytes("\n", 1, work);
        put_bytes(piece_prefix.data(), piece_prefix.size(), work);
      } else {
        put_bytes(" ", 1, work);
      }
      put_bytes(end.data(), end.size(), work);
    }
    put_bytes("\n", 1, work);
  }
}


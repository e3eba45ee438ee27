// The body tool: its settings, header fields and the bodyfile conversions.
#ifndef TEXTMEND_POSTPROOF_POSTPROOF_H
#define TEXTMEND_POSTPROOF_POSTPROOF_H

#include <stddef.h>
#include <stdio.h>

#include <string_view>

#include "report.h"
#include "support.h"

// The header names given with -k, the last one first.
struct kept_header {
  const char* name;
  kept_header* next;
};

struct body_options {
  bool quotes = false;                  // -q
  bool signature = false;               // -s
  bool filter = false;                  // -f
  bool keep_whole_header = false;       // -h
  kept_header* kept_headers = nullptr;  // -k, once per occurrence
  report_settings shared;  // -n (the messages), -p, -r, -t, -w, -j, --format
};

// A project run's knowledge of messages (project_files.cc).
extern const project_tool body_project_tool;

// What the conversions need of the options.
struct body_settings {
  bool strip_header;  // the header is separated from the body
  bool quotes;        // quoted lines become a marker
  bool signature;     // the signature is left out
  const kept_header* kept_headers;
};

// Reads the options into `*options` and returns the child's argument vector.
// Answers -v and a bad command line itself, ending the process.
char** parse_body_command_line(int argc, char** argv, body_options* options);

// Like read_line, but returns a whole header field: its first line with all
// the continuation lines (those beginning with a space or a tab) after it.
// An empty line is returned alone.
char* read_header_line(char* buffer, size_t* capacity, FILE* stream);
// The same, also setting `*length` to the field's length.
char* read_header_line(char* buffer, size_t* capacity, FILE* stream,
                       size_t* length);

// Whether `line` is the signature separator: "-- " alone on its line.
inline bool is_separator(std::string_view line) {
  return line == "-- \n";
}

// Whether the field `line` is named in `kept_headers`, ignoring the case of
// ASCII letters; the name must be followed directly by a colon.
bool is_kept_header(std::string_view line, const kept_header* kept_headers);

// Writes the bodyfile for the message in `input`: the kept header fields and
// an empty line, then the body, with quoted lines as a marker and without
// the signature as `settings` say. Copies every line read to `copy` when
// given. Closes `input` (unless it is standard input), `copy` and
// `bodyfile`.
void extract_body(FILE* input, FILE* copy, FILE* bodyfile,
                  const body_settings& settings);

// Rebuilds the message from the untouched `message` and the edited
// `bodyfile`, writing it to `output`; closes all three.
void merge_body(FILE* message, FILE* bodyfile, FILE* output,
                const body_settings& settings);

// Whether `line` begins with `name` followed by a colon, with the case of
// ASCII letters ignored and every other byte compared as it is.
bool names_field(std::string_view line, const char* name);

// Hands the text of each line of the message in `input` to `sink`: the
// lines the bodyfile would hold, with the name and colon of a kept header
// field blanked; quoted lines and the signature give nothing, as `settings`
// say. Nor does the structure of the mail: MIME boundaries, part headers
// and parts that are not text/plain, patches, PGP armour. A
// quoted-printable part is decoded; a word that a soft line break cuts is
// handed whole on the line where it starts. Closes `input`.
void mark_body(FILE* input, const body_settings& settings,
               const check_sink& sink);

// What a message's or a MIME part's Content-Type and
// Content-Transfer-Encoding fields say, as far as report mode needs it.
enum class part_kind : unsigned char { text, multipart, other };
enum class transfer_encoding : unsigned char {
  identity,
  quoted_printable,
  base64
};
inline constexpr size_t max_boundary = 70;  // RFC 2046's limit
struct part_fields {
  part_kind kind = part_kind::text;  // text/plain, as where no field says
  transfer_encoding encoding = transfer_encoding::identity;
  char boundary[max_boundary] = {};
  size_t boundary_size = 0;
  unsigned char in_field = 0;  // the field that continuation lines go on
};
// Takes what `line`, a line of a header without its line end, says of the
// part into `*fields`: a Content-Type or Content-Transfer-Encoding field
// or a continuation line of one.
void read_part_field(std::string_view line, part_fields* fields);

// Where a line of a body stands among the MIME parts: boundaries and part
// headers are structure, so is every line of a part that is no text/plain
// (or is base64), of a preamble and of an epilogue.
enum class mime_role : unsigned char {
  structure,
  part_start,  // a boundary line that begins a part
  text,
  quoted_printable,  // text to be decoded
};
inline constexpr int max_mime_depth = 8;  // deeper parts are not checked
struct mime_state {
  struct level {
    char boundary[max_boundary];
    size_t size;
  };
  level levels[max_mime_depth] = {};
  int depth = 0;  // multiparts open
  enum class place : unsigned char {
    body,
    part_header,
    skipped
  } at = place::body;
  part_fields part;  // of the part being read
};
// Sets up `*m` for the body of a message whose header says `top`.
void begin_mime_body(const part_fields& top, mime_state* m);
// The role of `line`, a line of the body without its line end.
mime_role mime_line(std::string_view line, mime_state* m);

// Decodes `line`, a line of quoted-printable text without its line end,
// into `out` and gives each byte written the column of the file's byte it
// came from in `columns` (both at least line.size() long). Returns the
// size written; `*soft` tells whether the line ends in a soft line break.
size_t decode_quoted_printable(std::string_view line, char* out,
                               size_t* columns, bool* soft);

// The text of a body line by line: patches (a diff line or a ---/+++
// header pair, their hunks counted by the @@ ranges) and PGP armour are
// structure, as are the header lines of a signed message; a dash escape in
// the signed text is no text.
struct body_text_state {
  enum class place : unsigned char {
    text,
    signed_header,
    armour,
    patch_header,
    hunk
  } at = place::text;
  bool in_signed = false;  // in the text of a PGP signed message
  bool candidate = false;  // the last line may begin a patch header
  bool counted = false;    // the hunk's lines are counted
  unsigned long old_left = 0;
  unsigned long new_left = 0;
};
struct body_line_class {
  bool text = false;            // the line is for the checker
  size_t skip = 0;              // bytes at its start that are no text
  bool hold = false;            // whether it is depends on the next line
  bool held_was_patch = false;  // the line held before began a patch
};
// Classifies `line`, a logical line of body text without its line end.
// A line that `hold`s is text unless the next call says
// `held_was_patch`.
body_line_class classify_body_line(std::string_view line, body_text_state* s);

#endif  // TEXTMEND_POSTPROOF_POSTPROOF_H

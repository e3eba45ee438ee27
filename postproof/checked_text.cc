// The text of a message that the bodyfile would hold, for a spell checker
// to check in place.
#include <stdlib.h>
#include <string.h>

#include "postproof.h"
#include "support.h"

namespace {

// `line` without its line end.
std::string_view without_line_end(std::string_view line) {
  if (line.ends_with('\n')) {
    line.remove_suffix(1);
  }
  if (line.ends_with('\r')) {
    line.remove_suffix(1);
  }
  return line;
}

// What the checker never sees of a mail's text: URLs and addresses, also
// those that list archives write as "name at example.org", and names that
// are no words (options, paths, identifiers).
constexpr unsigned mail_marks =
    MARK_ADDRESSES | MARK_ARCHIVED_ADDRESSES | MARK_NAMES;

// Where the writer's text of a header field starts, from `from` (after the
// field's name): past the tags that lists and patches put before a subject
// ("[PATCH v2 3/7]", "[notmuch]"), the prefixes of replies ("Re:",
// "AW:") and those that name the part of a program a patch is about
// ("cifs:", "drivers/xen:"), which are in small letters, digits and
// / . _ -.
size_t subject_start(std::string_view field, size_t from) {
  size_t at = from;
  for (;;) {
    while (at < field.size() && is_blank(field[at])) {
      at++;
    }
    if (at < field.size() && field[at] == '[') {
      const size_t close = field.find(']', at);
      if (close == std::string_view::npos) {
        return at;
      }
      at = close + 1;
      continue;
    }
    size_t end = at;
    while (end < field.size() && end < at + 4 && is_ascii_letter(field[end])) {
      end++;  // a reply's or forward's "Re:", "AW:", "Fwd:"
    }
    if (end == field.size() || field[end] != ':') {
      end = at;
    }
    while (end < field.size() &&
           ((field[end] >= 'a' && field[end] <= 'z') || is_digit(field[end]) ||
            field[end] == '/' || field[end] == '.' || field[end] == '_' ||
            field[end] == '-')) {
      end++;
    }
    if (end == at || end + 1 >= field.size() || field[end] != ':' ||
        !is_blank(field[end + 1])) {
      return at;
    }
    at = end + 1;
  }
}

// Hands `shown`, a line of text, to the sink with the URLs and e-mail
// addresses in it blanked; `skip` bytes at its start are no text.
void hand_over(std::string_view shown, size_t skip, char** text,
               size_t* capacity, const check_sink& sink) {
  grow_text(text, capacity, shown.size());
  memcpy(*text, shown.data(), shown.size());
  memset(*text, ' ', skip);
  markup_state markup;
  blank_non_text(*text, shown.size(), mail_marks, {}, &markup);
  sink.line(sink.context, {.text = {*text, shown.size()}});
}

// A line of text on its way to the sink. It is held back while the next
// line may add to it (the rest of a word that a soft line break cuts) or
// decide whether it is text at all (a line that may begin a patch header);
// the lines that meanwhile give nothing are counted, to follow it.
struct pending_line {
  char* text = nullptr;
  size_t* columns = nullptr;
  size_t capacity = 0;
  size_t size = 0;
  bool mapped = false;     // `columns` maps the text to the file's columns
  bool held = false;       // a line waits
  bool soft = false;       // it ends in a soft line break
  bool candidate = false;  // it may begin a patch header
  unsigned long owed = 0;  // lines after it that give nothing
};

void reserve(pending_line* p, size_t size) {
  grow_text(&p->text, &p->capacity, size, &p->columns);
}

// Holds `text`, a line's text with its columns (null: its own offsets),
// its first `skip` bytes blanked.
void hold(std::string_view text, const size_t* columns, size_t skip,
          pending_line* p) {
  reserve(p, text.size());
  memcpy(p->text, text.data(), text.size());
  memset(p->text, ' ', skip);
  p->mapped = columns != nullptr;
  if (p->mapped) {
    memcpy(p->columns, columns, text.size() * sizeof(size_t));
  }
  p->size = text.size();
  p->held = true;
}

// Hands the held line to the sink, marked, or as giving nothing where it
// is no `text`, then the lines owed after it.
void flush(bool text, pending_line* p, const check_sink& sink) {
  if (!p->held) {
    return;
  }
  if (text) {
    markup_state markup;
    blank_non_text(p->text, p->size, mail_marks, {}, &markup);
    sink.line(sink.context, {.text = {p->text, p->size},
                             .columns = p->mapped ? p->columns : nullptr});
  } else {
    sink.line(sink.context, {});
  }
  for (; p->owed > 0; p->owed--) {
    sink.line(sink.context, {});
  }
  p->held = false;
  p->size = 0;
  p->soft = false;
  p->candidate = false;
}

// The body's reading: where its lines stand, and the line held back.
struct body_reading {
  mime_state mime;
  body_text_state structure;
  pending_line pending;
  bool soft_before = false;   // the last line ended in a soft line break
  bool logical_text = false;  // the line it began is text
  // The decoded line, with the file's column of each of its bytes.
  char* decoded = nullptr;
  size_t* columns = nullptr;
  size_t capacity = 0;
};

// Goes on with the text of a line that a soft line break broke: the rest
// of a word cut there joins the held line, which is handed on once a
// line holds more than that rest.
void continue_line(char* text, const size_t* columns, size_t size, bool soft,
                   body_reading* b, const check_sink& sink) {
  pending_line* p = &b->pending;
  if (!b->logical_text) {
    sink.line(sink.context, {});
    return;
  }
  p->candidate = false;  // a patch header line is no broken line
  b->structure.candidate = false;
  size_t run = 0;
  if (p->size > 0 && !is_blank(p->text[p->size - 1])) {
    while (run < size && !is_blank(text[run])) {
      run++;
    }
    reserve(p, p->size + run);
    memcpy(p->text + p->size, text, run);
    memcpy(p->columns + p->size, columns, run * sizeof(size_t));
    p->size += run;
    memset(text, ' ', run);
  }
  if (run > 0 && run == size) {
    p->owed++;
  } else {
    flush(true, p, sink);
    hold({text, size}, columns, 0, p);
  }
  p->soft = soft;
  if (!soft) {
    flush(true, p, sink);
  }
}

// Reads a line of the body; returns false at the signature separator
// where the signature is left out.
bool read_body_line(std::string_view line, const body_settings& settings,
                    body_reading* b, const check_sink& sink) {
  const std::string_view shown = without_line_end(line);
  pending_line* p = &b->pending;
  const mime_role role = mime_line(shown, &b->mime);
  if (role == mime_role::structure || role == mime_role::part_start) {
    flush(true, p, sink);
    b->structure.candidate = false;
    if (role == mime_role::part_start) {
      b->structure = body_text_state();
    }
    b->soft_before = false;
    sink.line(sink.context, {});
    return true;
  }
  std::string_view text = shown;
  const size_t* columns = nullptr;
  bool soft = false;
  if (role == mime_role::quoted_printable) {
    grow_text(&b->decoded, &b->capacity, shown.size(), &b->columns);
    text = {b->decoded,
            decode_quoted_printable(shown, b->decoded, b->columns, &soft)};
    columns = b->columns;
    if (b->soft_before) {
      b->soft_before = soft;
      continue_line(b->decoded, columns, text.size(), soft, b, sink);
      return true;
    }
  }
  b->soft_before = soft;
  const body_line_class c = classify_body_line(text, &b->structure);
  flush(!c.held_was_patch, p, sink);
  const std::string_view rest = slice(text, c.skip);
  b->logical_text = c.text && !(settings.quotes && rest.starts_with('>'));
  if (!b->logical_text) {
    sink.line(sink.context, {});
    return true;
  }
  if (settings.signature && !soft && (is_separator(line) || rest == "-- ")) {
    return false;
  }
  hold(text, columns, c.skip, p);
  p->soft = soft;
  p->candidate = c.hold;
  if (!soft && !c.hold) {
    flush(true, p, sink);
  }
  return true;
}

}  // namespace

void mark_body(FILE* input, const body_settings& settings,
               const check_sink& sink) {
  line_reader reader = {input};
  char* text = nullptr;
  size_t capacity = 0;
  bool in_header = settings.strip_header;
  bool kept = false;  // the current header field is kept
  part_fields top;    // what the header says of the body
  body_reading body;
  for (std::string_view line; !(line = next_line(&reader)).empty();) {
    const std::string_view shown = without_line_end(line);
    if (!in_header) {
      if (!read_body_line(line, settings, &body, sink)) {
        break;
      }
      continue;
    }
    if (line[0] == '\n') {
      in_header = false;
      begin_mime_body(top, &body.mime);
      sink.line(sink.context, {});
      continue;
    }
    read_part_field(shown, &top);
    if ((line[0] == ' ' || line[0] == '\t') && kept) {
      hand_over(shown, 0, &text, &capacity, sink);
    } else if (line[0] != ' ' && line[0] != '\t' &&
               (kept = is_kept_header(line, settings.kept_headers))) {
      // The field's name is no text of the writer's, nor the tags and
      // prefixes that lists and patches put before a subject.
      hand_over(shown, subject_start(shown, line.find(':') + 1), &text,
                &capacity, sink);
    } else {
      sink.line(sink.context, {});
    }
  }
  flush(true, &body.pending, sink);
  release_reader(&reader);
  free(text);
  free(body.pending.text);
  free(body.pending.columns);
  free(body.decoded);
  free(body.columns);
  close_stream(input);
}

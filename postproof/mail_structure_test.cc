// Tests of the structure of a mail body: header fields of MIME parts,
// quoted-printable decoding, and which lines are text.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "postproof.h"

namespace {

// The lines of `text`, without their newlines.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  size_t from = 0;
  // Splits at each newline. Bytes after the last newline are not returned, so "a\nb" gives only
  // "a" and an empty text gives no lines; that is why every case ends its last line with a
  // newline.
  for (size_t end; (end = text.find('\n', from)) != std::string::npos;
       from = end + 1) {
    lines.push_back(text.substr(from, end - from));
  }
  return lines;
}

}  // namespace

TEST(ReadPartField, TakesTypeBoundaryAndEncodingFromFoldedFields) {
  struct Case {
    const char* header;
    part_kind kind;
    const char* boundary;
    transfer_encoding encoding;
  };
  // The empty header gives no lines, so the defaults stand: text, no boundary, identity. Names and
  // values match in any case. A quoted boundary keeps its blanks, while an unquoted one ends at
  // the semicolon, giving "plain". A boundary= outside Content-Type is ignored, and text/html and
  // application/pgp-signature both count as other.
  const Case cases[] = {
      {"", part_kind::text, "", transfer_encoding::identity},
      {"Content-Type: text/plain; charset=utf-8\n"
       "Content-Transfer-Encoding: quoted-printable\n",
       part_kind::text, "", transfer_encoding::quoted_printable},
      {"content-type: TEXT/PLAIN\ncontent-transfer-encoding: BASE64\n",
       part_kind::text, "", transfer_encoding::base64},
      {"Content-Type: multipart/signed; micalg=pgp-sha256;\n"
       " protocol=\"application/pgp-signature\";\n"
       "\tboundary=\"=-=-= a b\"\n",
       part_kind::multipart, "=-=-= a b", transfer_encoding::identity},
      {"Content-Type:\n multipart/mixed; boundary=plain;x=1\n",
       part_kind::multipart, "plain", transfer_encoding::identity},
      // A parameter whose name only ends in "boundary=" is another one.
      {"Content-Type: multipart/mixed; xboundary=no\n", part_kind::multipart,
       "", transfer_encoding::identity},
      {"Content-Type: text/html\nX-Other: boundary=no\n", part_kind::other, "",
       transfer_encoding::identity},
      {"Content-Type: application/pgp-signature\n", part_kind::other, "",
       transfer_encoding::identity},
  };
  for (const Case& c : cases) {
    part_fields f;
    for (const std::string& line : lines_of(c.header)) {
      read_part_field(line, &f);
    }
    EXPECT_EQ(c.kind, f.kind) << c.header;
    // The boundary is compared through boundary_size, not read as a C string.
    EXPECT_EQ(c.boundary, std::string(f.boundary, f.boundary_size)) << c.header;
    EXPECT_EQ(c.encoding, f.encoding) << c.header;
  }
}

// The columns trace the source. In "Gr=C3=BC=c3=9fe" the escapes start at 2, 5, 8 and 11 and the
// final e is at 14, so each decoded byte gets the column of its escape's equals sign. Lower-case
// hex digits decode too.
TEST(DecodeQuotedPrintable, GivesEachByteItsColumn) {
  struct Case {
    const char* line;
    const char* want;
    std::vector<size_t> columns;
    bool soft;
  };
  // A trailing equals sign is a soft break and gives no byte, as does one followed only by blanks
  // ("x=\t "). "=4" and "=G" are not full escapes, so their bytes are copied with their own
  // columns.
  const Case cases[] = {
      {"Gr=C3=BC=c3=9fe",
       "Gr\xc3\xbc\xc3\x9f"
       "e",
       {0, 1, 2, 5, 8, 11, 14},
       false},
      {"a=3Db =", "a=b ", {0, 1, 4, 5}, true},
      {"-- =20", "--  ", {0, 1, 2, 3}, false},  // the blank is transport's
      {"x=\t ", "x", {0}, true},
      {"=4=G=", "=4=G", {0, 1, 2, 3}, true},  // no escapes: kept as they are
      {"", "", {}, false},
  };
  for (const Case& c : cases) {
    const std::string line = c.line;
    // Decoding never writes more bytes than it reads, so buffers the size of the line suffice, as
    // the header requires. Both are cut to the returned size afterwards.
    std::string out(line.size(), '\0');
    std::vector<size_t> columns(line.size());
    // soft starts uninitialised, so the empty-line case checks that the decoder sets it even when
    // there is nothing to decode.
    bool soft;
    const size_t size =
        decode_quoted_printable(line, out.data(), columns.data(), &soft);
    out.resize(size);
    columns.resize(size);
    EXPECT_EQ(c.want, out) << c.line;
    EXPECT_EQ(c.columns, columns) << c.line;
    EXPECT_EQ(c.soft, soft) << c.line;
  }
}

TEST(ClassifyBodyLine, TellsTextFromPatchesAndArmour) {
  // In `want`, a letter for each line: t text, . structure, h held (text
  // unless the next line says otherwise), p structure that makes the held
  // line before it structure too, e text after a dash escape.
  struct Case {
    const char* name;
    const char* lines;
    const char* want;
  };
  // In the first case "@@ -1,3 +1,3 @@" takes the blank line as context. Once the second hunk's
  // counts (old 1, new 2) are used up by -a, +b and +c, the blank line and "-- " after it are text
  // again. In the third case "+++ new.c" turns the held "--- old.c" into a patch header. "--- snip
  // ---" is followed by "Text", so it stays text, and a lone "+++ x" is text.
  const Case cases[] = {
      {"a git patch, its hunks counted, a blank context line",
       "See:\n"
       "diff --git a/x.c b/x.c\n"
       "index 1..2 100644\n"
       "--- a/x.c\n"
       "+++ b/x.c\n"
       "@@ -1,3 +1,3 @@ int main(void)\n"
       " int fd;\n"
       "\n"
       "-fd = open(p);\n"
       "+fd = open(path);\n"
       "\\ No newline at end of file\n"
       "@@ -9 +9,2 @@\n"
       "-a\n"
       "+b\n"
       "+c\n"
       "\n"
       "-- \n",
       "t..............tt"},
      {"a diffstat before the patch; a line with a bar in prose is text",
       "Changes:\n"
       " fs/cifs/fscache.c | 68 +++++++---\n"
       " doc/icon.png      | Bin 0 -> 1234 bytes\n"
       " 2 files changed, 60 insertions(+), 8 deletions(-)\n"
       " a | b is true\n",
       "t...t"},
      {"a header pair without a diff line; a --- line alone is text",
       "--- old.c\t2024-01-01\n+++ new.c\n@@ -1 +1 @@\n-a\n+b\nThanks\n"
       "--- snip ---\nText\n+++ x\n",
       "hp...thtt"},
      {"counts that run out early end the hunk",
       "diff -u a b\n--- a\n+++ b\n@@ -1,2 +1,2 @@\n a\n-b\nText\n", "......t"},
      {"a hunk with counts that cannot be read goes on while lines fit",
       "diff -u a b\n@@ -x +y @@\n+a\n-b\n c\nText\n+d\n", ".....tt"},
      {"a hunk without its file's header, while its counts fit",
       "@@ -1 +1 @@\n-a\n+b\nText\n@@ -x +y @@\n+a\n", "...ttt"},
      {"PGP armour and a signed message with dash escapes",
       "-----BEGIN PGP SIGNED MESSAGE-----\n"
       "Hash: SHA256\n"
       "\n"
       "Signed text\n"
       "- -- \n"
       "- --- a/x\n"
       "+++ b/x\n"
       "@@ -1 +1 @@\n"
       "- -a\n"
       "+b\n"
       "Text\n"
       "-----BEGIN PGP SIGNATURE-----\n"
       "\n"
       "iQIzBAEBCAAdFiEE\n"
       "-----END PGP SIGNATURE-----\n"
       "After\n"
       "-----BEGIN PGP PUBLIC KEY BLOCK-----\n"
       "mQINBF\n"
       "-----END PGP PUBLIC KEY BLOCK-----\n"
       "- item\n",
       "...te"
       "hp...t"
       "....t"
       "...t"},
  };
  for (const Case& c : cases) {
    body_text_state s;
    std::string got;
    for (const std::string& line : lines_of(c.lines)) {
      const body_line_class k = classify_body_line(line, &s);
      // held_was_patch is tested first, so the line that turns the held line into a patch header
      // shows p rather than its own class. In the PGP case "- --- a/x" is held after its dash
      // escape. "- -- " shows e, and "- item" after the armour has ended is plain text.
      got += k.held_was_patch ? 'p'
             : !k.text        ? '.'
             : k.hold         ? 'h'
             : k.skip > 0     ? 'e'
                              : 't';
    }
    EXPECT_EQ(c.want, got) << c.name;
  }
}

TEST(MimeLine, FindsTheTextOfNestedParts) {
  const std::string body =
      "preamble\n"                                             // .
      "--outer\n"                                              // s
      "Content-Type: multipart/alternative; boundary=inner\n"  // .
      "\n"                                                     // .
      "--inner\n"                                              // s
      "Content-Type: text/plain; charset=utf-8\n"              // .
      "Content-Transfer-Encoding: quoted-printable\n"          // .
      "\n"                                                     // .
      "Gr=C3=BC=C3=9Fe\n"                                      // q
      "--inner \n"                                             // s
      "Content-Type: text/html\n"                              // .
      "\n"                                                     // .
      "<p>Hi</p>\n"                                            // .
      "--inner--\n"                                            // .
      "inner epilogue\n"                                       // .
      "--outer\n"                                              // s
      "\n"                                                     // .
      "default text/plain\n"                                   // t
      "--outerx\n"                                             // t
      "--outer\n"                                              // s
      "Content-Type: text/plain\n"                             // .
      "Content-Transfer-Encoding: base64\n"                    // .
      "\n"                                                     // .
      "SGVsbG8K\n"                                             // .
      "--outer--\n"                                            // .
      "epilogue\n";                                            // .
  // A boundary line with trailing blanks ("--inner ") still starts a part, but "--outerx" is no
  // boundary and stays text. A part without a header is text/plain. After "--inner--" closes the
  // inner multipart, its epilogue is structure, and the next "--outer" starts a part of the outer
  // one again.
  const std::string want = ".s..s...qs.....s.tts......";
  part_fields top;
  // The top header's field is given without a line end and with its boundary quoted, so the
  // preamble before the first "--outer" is structure.
  read_part_field("Content-Type: multipart/mixed; boundary=\"outer\"", &top);
  mime_state m;
  begin_mime_body(top, &m);
  std::string got;
  for (const std::string& line : lines_of(body)) {
    const mime_role r = mime_line(line, &m);
    got += r == mime_role::part_start         ? 's'
           : r == mime_role::text             ? 't'
           : r == mime_role::quoted_printable ? 'q'
                                              : '.';
  }
  EXPECT_EQ(want, got);
}

TEST(MimeLine, ABodyOfOneKindIsTextOrNot) {
  struct Case {
    const char* header;
    mime_role want;
  };
  const Case cases[] = {
      {"", mime_role::text},
      {"Content-Transfer-Encoding: quoted-printable",
       mime_role::quoted_printable},
      {"Content-Transfer-Encoding: base64", mime_role::structure},
      {"Content-Type: text/html", mime_role::structure},
      {"Content-Type: multipart/mixed", mime_role::text},  // no boundary
  };
  for (const Case& c : cases) {
    part_fields top;
    read_part_field(c.header, &top);
    mime_state m;
    begin_mime_body(top, &m);
    // With no boundary set, "--x" is an ordinary body line, so its role shows only what the top
    // part's kind and encoding give. A multipart header without a boundary leaves the body text.
    EXPECT_EQ(c.want, mime_line("--x", &m)) << c.header;
  }
}

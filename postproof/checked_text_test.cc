// Tests of the text of a message as marked for a spell checker: a sink
// call for each line, the words at their columns of the file.
#include <string>

#include <gtest/gtest.h>

#include "postproof.h"
#include "report.h"
#include "test_files.h"

namespace {

struct Collected {
  int calls = 0;
  std::string words;
};

// Notes the words (runs of other bytes than blanks) of each line that has
// any, as "LINE: COLUMN:WORD ...", the column from 1 in the file.
void collect(void* context, const marked_line& line) {
  auto* c = static_cast<Collected*>(context);
  c->calls++;
  std::string words;
  const std::string_view t = line.text;
  for (size_t at = 0; at < t.size();) {
    if (t[at] == ' ') {
      at++;
      continue;
    }
    size_t end = at;
    while (end < t.size() && t[end] != ' ') {
      end++;
    }
    const size_t column = line.columns != nullptr ? line.columns[at] : at;
    words += " " + std::to_string(column + 1) + ":" +
             std::string(t.substr(at, end - at));
    at = end;
  }
  if (!words.empty()) {
    c->words += std::to_string(c->calls) + ":" + words + "\n";
  }
}

std::string marked(const std::string& message, const char* flags) {
  const std::string f = flags;
  const body_settings s = {.strip_header = f.find('h') == std::string::npos,
                           .quotes = f.find('q') != std::string::npos,
                           .signature = f.find('s') != std::string::npos,
                           .kept_headers = nullptr};
  Collected c;
  mark_body(read_from(message), s, {collect, &c});
  return c.words + "calls: " + std::to_string(c.calls) + "\n";
}

}  // namespace

TEST(MarkBody, HandsOnlyTheWritersTextAtItsColumns) {
  struct Case {
    const char* name;
    const char* flags;
    const char* message;
    const char* want;
  };
  const Case cases[] = {
      {"a signed multipart: the quoted-printable text alone, decoded, a "
       "word cut by a soft line break whole on its first line",
       "qs",
       "From: a@example.org\n"
       "Content-Type: multipart/signed; micalg=pgp-sha256;\n"
       " protocol=\"application/pgp-signature\"; boundary=\"b1\"\n"
       "\n"
       "This is an OpenPGP/MIME signed message\n"
       "--b1\n"
       "Content-Type: text/plain; charset=utf-8\n"
       "Content-Transfer-Encoding: quoted-printable\n"
       "\n"
       "Gr=C3=BC=C3=9Fe aus K=C3=B6ln, mid=\n"  // 10
       "dle of a=\n"
       "=20word wi=\n"
       "th\n"
       "--b1\n"
       "Content-Type: application/pgp-signature; name=\"signature.asc\"\n"
       "\n"
       "-----BEGIN PGP SIGNATURE-----\n"
       "iQIzBAEBCAAdFiEE\n"
       "-----END PGP SIGNATURE-----\n"
       "--b1--\n",
       "10: 1:Gr\xc3\xbc\xc3\x9f"
       "e 17:aus 21:K\xc3\xb6ln, 32:middle\n"
       "11: 5:of 8:a\n"
       "12: 4:word 9:with\n"
       "calls: 20\n"},
      {"a patch, a quote, an archived address, the signature", "qs",
       "Subject: [PATCH] fix\n"
       "\n"
       "Thsi fixes it.\n"
       "diff --git a/x.c b/x.c\n"
       "index 1..2 100644\n"
       "--- a/x.c\n"
       "+++ b/x.c\n"
       "@@ -1,2 +1,2 @@\n"
       " int fd;\n"
       "-fd = open(p);\n"
       "+fd = open(path);\n"
       "> quoted Tset\n"
       "Mail bob at example dot org\n"
       "-- \n"
       "2.39.2\n",
       "3: 1:Thsi 6:fixes 12:it.\n"
       "13: 1:Mail\n"
       "calls: 13\n"},
      {"a quoted line broken by a soft line break, a signature separator "
       "in quoted-printable",
       "qs",
       "Content-Type: text/plain; charset=utf-8\n"
       "Content-Transfer-Encoding: quoted-printable\n"
       "\n"
       "> a quoted line that is so long that it breaks=\n"
       " here\n"
       "Stra=C3=9Fe=\n"
       "\n"
       "--=20\n"
       "Sig\n",
       "6: 1:Stra\xc3\x9f"
       "e\n"
       "calls: 7\n"},
      {"a line that may begin a patch header, at the end", "",
       "Subject: x\n\n--- Tset\n",
       "3: 5:Tset\n"
       "calls: 3\n"},
      {"a line that may begin a patch header, at a boundary", "",
       "Content-Type: multipart/mixed; boundary=b\n\n--b\n\n--- Tset\n--b--\n",
       "5: 5:Tset\n"
       "calls: 6\n"},
      {"with -h the header is text and says nothing of the body", "h",
       "Content-Type: text/html\n\n<p>Tset\n",
       "1: 1:Content-Type: 15:text/html\n"
       "3: 1:<p>Tset\n"
       "calls: 3\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.want, marked(c.message, c.flags)) << c.name;
  }
}

// End-to-end tests of postproof's report mode on the structure of real
// list mail: each kind of structure beside a misspelt word that must still
// be reported, with aspell and hunspell in both protocols.
#include <stdlib.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "run.h"
#include "test_files.h"

namespace {

// A spell checker run in one of its protocols, with the suggestions it
// gives for the misspelt word that every fixture holds.
struct Checker {
  // argv of the checker, program name first; the rest is passed after "--".
  std::vector<std::string> program;
  const char* dictionary_check;  // fails where the dictionary is missing
  const char* suggestions;       // after the word; empty: list protocol
};

// aspell and hunspell each run once in list mode (empty suggestions) and once with -a. Both runs
// of a program share one dictionary check.
const Checker checkers[] = {
    {{"aspell", "--lang=en", "--encoding=utf-8", "list"},
     "echo | aspell --lang=en -a",
     ""},
    {{"aspell", "--lang=en", "--encoding=utf-8", "-a"},
     "echo | aspell --lang=en -a",
     "; suggestions: receive, receiver, relieve, Recife, received"},
    {{"hunspell", "-d", "en_US", "-i", "utf-8", "-l"},
     "echo | hunspell -d en_US -a",
     ""},
    {{"hunspell", "-d", "en_US", "-i", "utf-8", "-a"},
     "echo | hunspell -d en_US -a",
     "; suggestions: receive, relieve, reverie"},
};

// A message with one kind of structure, every word of which a checker
// would flag were it checked, and the places (line, column) of the
// misspelt word "recieve" in its text.
struct Fixture {
  const char* name;
  std::vector<std::string> flags;
  const char* message;
  std::vector<std::pair<int, int>> misspelt;
};

const Fixture fixtures[] = {
    {"a patch after a diff line, its hunk counted",
     {},
     "Subject: [PATCH] mm: fix it\n"
     "\n"
     "This makes the kernel recieve the flags.\n"
     "\n"
     "diff --git a/mm/slab.c b/mm/slab.c\n"
     "index 3c4f2a1..9be2d0c 100644\n"
     "--- a/mm/slab.c\n"
     "+++ b/mm/slab.c\n"
     "@@ -10,4 +10,4 @@ static void *kmalloc_nxt(size_t sz)\n"
     " \tvoid *ptr;\n"
     "\n"
     "-\tptr = krealloc(p, sz, GFP_KRNL);\n"
     "+\tptr = kzalloc(sz, GFP_KRNL);\n"
     " \treturn ptr;\n"
     "\n"
     "They recieve it.\n",
     {{3, 23}, {16, 6}}},
    {"a patch from its header pair, a --- line that begins none",
     {},
     "Subject: x\n"
     "\n"
     "Does it recieve them?\n"
     "--- lib/strbuf.c.orig\n"
     "+++ lib/strbuf.c\n"
     "@@ -1 +1,2 @@\n"
     "-strbuf_init(&sb, 0);\n"
     "+strbuf_init(&sb, 64);\n"
     "+strbuf_grow(&sb, nr);\n"
     "--- recieve\n"
     "They recieve it.\n",
     {{3, 9}, {10, 5}, {11, 6}}},
    {"a signed message and PGP armour",
     {},
     "Subject: x\n"
     "\n"
     "-----BEGIN PGP SIGNED MESSAGE-----\n"
     "Hash: SHA256\n"
     "\n"
     "Did you recieve the key?\n"
     "- --- recieve\n"
     "-----BEGIN PGP SIGNATURE-----\n"
     "\n"
     "iQIzBAEBCAAdFiEEkH9aR0Z3qLkD5xWcUXwq\n"
     "=Xk3p\n"
     "-----END PGP SIGNATURE-----\n"
     "I recieve it:\n"
     "-----BEGIN PGP PUBLIC KEY BLOCK-----\n"
     "\n"
     "mQINBFzq8xkBEADKx\n"
     "-----END PGP PUBLIC KEY BLOCK-----\n",
     {{6, 9}, {7, 7}, {13, 3}}},
    {"a signed multipart, its text quoted-printable",
     {"-q", "-s", "-k", "Subject"},
     "From: jo@example.org\n"
     "Subject: Did you recieve it?\n"
     "MIME-Version: 1.0\n"
     "Content-Type: multipart/signed; micalg=pgp-sha256;\n"
     "\tprotocol=\"application/pgp-signature\";\n"
     "\tboundary=\"=-=-=Zq8xK\"\n"
     "\n"
     "This is an OpenPGP/MIME signed message (RFC 4880 and 3156)\n"
     "--=-=-=Zq8xK\n"
     "Content-Type: text/plain; charset=utf-8\n"
     "Content-Transfer-Encoding: quoted-printable\n"
     "\n"
     "=46rom now on we put it to=\n"
     "gether. Did you recieve it? The word cut in two is rec=\n"
     "ieve, and recie=\n"
     "ve=3D\n"
     "--=20\n"
     "Jo Xqzlbrt\n"
     "--=-=-=Zq8xK\n"
     "Content-Type: application/pgp-signature; name=\"signature.asc\"\n"
     "\n"
     "-----BEGIN PGP SIGNATURE-----\n"
     "iQIzBAEBCAAdFiEE\n"
     "-----END PGP SIGNATURE-----\n"
     "--=-=-=Zq8xK--\n",
     {{2, 18}, {14, 17}, {14, 52}, {15, 11}}},
    {"nested multiparts: html, an attachment, an epilogue",
     {},
     "Subject: x\n"
     "Content-Type: multipart/mixed; boundary=\"outer\"\n"
     "\n"
     "--outer\n"
     "Content-Type: multipart/alternative; boundary=\"inner\"\n"
     "\n"
     "--inner\n"
     "Content-Type: text/plain; charset=us-ascii\n"
     "\n"
     "Did you recieve the logs?\n"
     "--inner\n"
     "Content-Type: text/html; charset=us-ascii\n"
     "\n"
     "<p>Did you recieve the <tt>dmesg</tt> logs?</p>\n"
     "--inner--\n"
     "--outer\n"
     "Content-Type: application/octet-stream; name=\"dmesg.txt\"\n"
     "Content-Transfer-Encoding: base64\n"
     "\n"
     "W3N5c3RlbWRdIHN0YXJ0ZWQK\n"
     "--outer\n"
     "\n"
     "I did not recieve them.\n"
     "--outer--\n"
     "Xqzlbrt\n",
     {{10, 9}, {23, 11}}},
    {"addresses as list archives write them",
     {},
     "Subject: x\n"
     "\n"
     "On Monday, jdoe at lists.example.org wrote:\n"
     "Write to kdev at kernelnewbies dot org if you recieve it.\n",
     {{4, 47}}},
};

}  // namespace

// Each checker whose dictionary check fails is skipped and noted; every fixture is run with the
// others. The test is marked skipped at the end, after the available checkers have been tested.
TEST(PostproofReport, MailStructureIsNotCheckedAndAMisspeltWordBesideIt) {
  std::string missing;
  for (const Checker& c : checkers) {
    // system() returns non-zero when the check pipeline fails; its output is discarded.
    if (system(
            (std::string(c.dictionary_check) + " >/dev/null 2>&1").c_str()) !=
        0) {
      missing += " " + c.program[0];
      continue;
    }
    std::string checker_name;
    for (const std::string& part : c.program) {
      checker_name += " " + part;
    }
    for (const Fixture& f : fixtures) {
      ScratchDir dir;
      const std::string path = dir / "m";
      write_file(path, f.message);
      // The fixture flags come before -p. The checker's own options come after "--", so options
      // such as "--lang=en" reach the checker and are not parsed by postproof.
      const std::vector<std::string> argv =
          std::vector<std::string>{POSTPROOF, "-r", "-n", path} + f.flags +
          std::vector<std::string>{"-p", c.program[0], "--"} +
          std::vector<std::string>(c.program.begin() + 1, c.program.end());
      const RunResult r = run(argv);
      std::string want;
      // One line is expected per misspelt place, in fixture order, each ending with the checker's
      // suggestions.
      for (const auto& [line, column] : f.misspelt) {
        want += path + ":" + std::to_string(line) + ":" +
                std::to_string(column) + ": unknown word \"recieve\"" +
                c.suggestions + "\n";
      }
      EXPECT_EQ(want, r.out) << f.name << " with" << checker_name;
      EXPECT_EQ("", r.err) << f.name << " with" << checker_name;
      // Every fixture holds at least one misspelt word, so every run is expected to exit with 2.
      EXPECT_EQ(2, r.status) << f.name << " with" << checker_name;
    }
  }
  if (!missing.empty()) {
    GTEST_SKIP() << "needs the English dictionaries of" << missing
                 << " (aspell-en, hunspell-en-us)";
  }
}

// Report mode over a whole project of catalogues or of messages:
// directories, languages, jobs, the failures of single files and the
// output formats.
#include <stdlib.h>

#include <string>

#include <gtest/gtest.h>

#include "run.h"
#include "test_files.h"

namespace {

// A fake checker of the list protocol for the language given as its
// argument (%l): it flags Dtaei and Fehlr, and has no dictionary for xx.
const std::string checker =
    " -p sh -- -c 'test \"$0\" != xx || { echo no xx >&2; exit 1; }; "
    "exec awk -v \"words=Dtaei Fehlr\" -f " FLAG_WORDS "' %l";

std::string po(const std::string& language, const std::string& text) {
  return "msgid \"\"\nmsgstr \"\"\n\"Content-Type: text/plain; "
         "charset=UTF-8\\n\"\n" +
         (language.empty() ? "" : "\"Language: " + language + "\\n\"\n") +
         "\nmsgid \"File\"\nmsgstr \"" + text + "\"\n";
}

// A project in the GNU layout (po/LL.po) and the KDE one (LL/app.po),
// with a language the checker lacks and a catalogue of no language.
void make_project(const ScratchDir& dir) {
  EXPECT_EQ(0, system(("mkdir -p '" + dir.path + "/p/po' '" + dir.path +
                       "/p/kde/de' '" + dir.path + "/p/kde/xx' '" + dir.path +
                       "/p/misc' '" + dir.path + "/p/.git'")
                          .c_str()));
  write_file(dir / "p/po/de.po", po("de", "Dtaei öffnen"));
  write_file(dir / "p/po/fr.po", po("fr", "Fichier Fehlr"));
  write_file(dir / "p/po/textmend.pot", po("", "Dtaei"));
  write_file(dir / "p/kde/de/app.po", po("", "Fehlr und Dtaei"));
  write_file(dir / "p/kde/xx/app.po", po("", "Dtaei"));
  write_file(dir / "p/misc/notes.po", po("", "Dtaei"));
  write_file(dir / "p/.git/de.po", po("de", "Dtaei"));
}

// Runs `tool` in `dir` with `options`; returns standard output, then the
// exit status on a line, then standard error.
std::string run_tool_in(const ScratchDir& dir, const std::string& tool,
                        const std::string& options) {
  const std::string command = "cd '" + dir.path + "' && " + tool + " -r " +
                              options + " > out 2> err; echo $? >> out";
  EXPECT_NE(-1, system(command.c_str()));
  return read_file(dir / "out") + read_file(dir / "err");
}

std::string run_in(const ScratchDir& dir, const std::string& options) {
  return run_tool_in(dir, MSGPROOF, options);
}

TEST(Project, ChecksEveryCatalogueWithItsLanguage) {
  ScratchDir dir;
  make_project(dir);
  const std::string want =
      "p/kde/de/app.po:6:9: unknown word \"Fehlr\"\n"
      "p/kde/de/app.po:6:19: unknown word \"Dtaei\"\n"
      "p/po/de.po:7:9: unknown word \"Dtaei\"\n"
      "p/po/fr.po:7:17: unknown word \"Fehlr\"\n"
      "1\n"
      "msgproof: error: p/misc/notes.po: the file's language cannot be "
      "found.\n"
      "msgproof: sh has no dictionary for the language xx: its files are "
      "skipped\n"
      "msgproof: files: 3 checked, 1 skipped, 1 failed; words: 4 reported, "
      "2 distinct\n";
  EXPECT_EQ(want, run_in(dir, "-n p" + checker));
  // The same bytes whatever the number of jobs.
  EXPECT_EQ(want, run_in(dir, "-j1 -n p" + checker));
  EXPECT_EQ(want, run_in(dir, "-j3 -n p" + checker));
  // Files in the order given, a directory's in sorted order.
  EXPECT_EQ(
      "p/po/fr.po:7:17: unknown word \"Fehlr\"\n"
      "p/po/de.po:7:9: unknown word \"Dtaei\"\n"
      "2\n"
      "msgproof: files: 2 checked, 0 skipped, 0 failed; words: 2 reported, "
      "2 distinct\n",
      run_in(dir, "-j2 -n p/po/fr.po -n p/po/de.po" + checker));
  // Only languages without a dictionary: nothing could be checked.
  EXPECT_EQ(
      "1\nmsgproof: sh has no dictionary for the language xx: its files are "
      "skipped\nmsgproof: error: no file could be checked.\n",
      run_in(dir, "-n p/kde/xx" + checker));
}

TEST(Project, ASingleFileTakesItsLanguageToo) {
  ScratchDir dir;
  make_project(dir);
  write_file(dir / "words-fr.txt", "Fehlr\n");
  const std::pair<const char*, std::string> cases[] = {
      // The list of its language accepts the word.
      {"-w words-%l.txt -n p/po/fr.po", "0\n"},
      // The checker has no dictionary for its language.
      {"-n p/kde/xx/app.po",
       "1\nmsgproof: sh has no dictionary for the language xx: its files are "
       "skipped\nmsgproof: error: no file could be checked.\n"},
  };
  for (const auto& [options, want] : cases) {
    EXPECT_EQ(want, run_in(dir, options + checker)) << options;
  }
}

TEST(Project, ChecksEveryMessageWithItsLanguage) {
  ScratchDir dir;
  EXPECT_EQ(0, system(("mkdir '" + dir.path + "/box'").c_str()));
  // The language is the first of the field, in any case of its name, and
  // only the header names it; the header of a message checked after
  // another is left out as well.
  write_file(dir / "box/1",
             "From: ann@example.org\nContent-Language: de\n\n"
             "Die Dtaei und Fehlr da\n");
  write_file(dir / "box/2",
             "Subject: Hallo\ncontent-language: fr, de\n\n"
             "Le Fehlr et Dtaei la\n");
  write_file(dir / "box/3", "From: bob@example.org\n\nNo Dtaei here\n");
  write_file(dir / "box/4", "From: x\n\nContent-Language: de\nDtaei\n");
  write_file(dir / "box/5", "Content-Language: xx\n\nDtaei\n");
  write_file(dir / "box/6",
             "Content-Language: de\nFrom: Dtaei <y@example.org>\n\n"
             "noch ein Dtaei da\n");
  // A checker that flags a word of its own in each language (%l).
  const std::string by_language =
      " -p sh -- -c 'case $0 in de) w=Dtaei;; fr) w=Fehlr;; *) exit 1;; esac; "
      "exec awk -v \"words=$w\" -f " FLAG_WORDS "' %l";
  const std::string want =
      "box/1:4:5: unknown word \"Dtaei\"\n"
      "box/2:4:4: unknown word \"Fehlr\"\n"
      "box/6:4:10: unknown word \"Dtaei\"\n"
      "1\n"
      "postproof: error: box/3: the file's language cannot be found.\n"
      "postproof: error: box/4: the file's language cannot be found.\n"
      "postproof: sh has no dictionary for the language xx: its files are "
      "skipped\n"
      "postproof: files: 3 checked, 1 skipped, 2 failed; words: 3 reported, "
      "2 distinct\n";
  for (const char* jobs : {"-j1", "-j3"}) {
    EXPECT_EQ(want, run_tool_in(dir, POSTPROOF,
                                std::string(jobs) + " -n box" + by_language))
        << jobs;
  }
}

TEST(Project, AFailingFileStopsNoOther) {
  ScratchDir dir;
  make_project(dir);
  write_file(dir / "p/po/es.po", po("es", "Dtaei") + "bogus line\n");
  const std::string list =
      " -p awk -- -v words=Dtaei -f " FLAG_WORDS;
  const std::string want =
      "p/kde/de/app.po:6:19: unknown word \"Dtaei\"\n"
      "p/misc/notes.po:6:9: unknown word \"Dtaei\"\n"
      "p/po/de.po:7:9: unknown word \"Dtaei\"\n"
      "1\n";
  for (const char* jobs : {"-j1", "-j2"}) {
    const std::string got =
        run_in(dir, std::string(jobs) + " -s -n p/kde/de -n p/misc -n p/po" +
                        list);
    EXPECT_EQ(0u, got.find(want))
        << jobs << "\n" << got;
    EXPECT_NE(std::string::npos, got.find("msgproof: error: p/po/es.po: "))
        << got;
    EXPECT_NE(std::string::npos,
              got.find("msgproof: files: 4 checked, 0 skipped, 1 failed; "
                       "words: 3 reported, 1 distinct\n"))
        << got;
  }
}

TEST(Project, WritesEachFormat) {
  ScratchDir dir;
  make_project(dir);
  EXPECT_EQ(
      "{\"file\":\"p/kde/de/app.po\",\"line\":6,\"column\":9,"
      "\"character_column\":9,\"end_line\":6,\"end_column\":14,"
      "\"end_character_column\":14,\"word\":\"Fehlr\",\"suggestions\":[],"
      "\"msgctxt\":null,\"msgid\":\"File\",\"language\":\"de\","
      "\"kind\":\"unknown-word\"}\n"
      "{\"file\":\"p/kde/de/app.po\",\"line\":6,\"column\":19,"
      "\"character_column\":19,\"end_line\":6,\"end_column\":24,"
      "\"end_character_column\":24,\"word\":\"Dtaei\",\"suggestions\":[],"
      "\"msgctxt\":null,\"msgid\":\"File\",\"language\":\"de\","
      "\"kind\":\"unknown-word\"}\n"
      "2\n",
      run_in(dir, "--format=json -n p/kde/de" + checker));
  // Character columns count characters; byte columns bytes.
  write_file(dir / "p/po/de.po", po("de", "Öl Dtaei"));
  const std::string json = run_in(dir, "--format=json -n p/po/de.po" + checker);
  EXPECT_NE(std::string::npos,
            json.find("\"column\":13,\"character_column\":12,"))
      << json;

  EXPECT_EQ("Dtaei\nFehlr\n2\nmsgproof: files: 3 checked, 0 skipped, 0 "
            "failed; words: 4 reported, 2 distinct\n",
            run_in(dir, "--format=words -n p/po -n p/kde/de" + checker));
  write_file(dir / "words.txt", "Dtaei\nFehlr\n");
  EXPECT_EQ("0\nmsgproof: files: 3 checked, 0 skipped, 0 failed; words: 0 "
            "reported, 0 distinct\n",
            run_in(dir, "-w words.txt -n p/po -n p/kde/de" + checker));
}

TEST(Project, SarifPassesTheValidator) {
  // The validator as npm installs it: on the PATH, or known to npx.
  std::string validator = "sarif-multitool";
  if (system("command -v sarif-multitool >/dev/null") != 0) {
    validator = "npx --no-install @microsoft/sarif-multitool";
    if (system((validator + " --version >/dev/null 2>&1").c_str()) != 0) {
      GTEST_SKIP() << "@microsoft/sarif-multitool is not installed (npm)";
    }
  }
  ScratchDir dir;
  make_project(dir);
  // A likely typo too, whose rule is the second.
  write_file(dir / "p/kde/de/typo.po", po("de", "Fehler, Fehler, Fehlr"));
  EXPECT_EQ(0, system(("cd '" + dir.path + "' && " MSGPROOF
                       " -r --format=sarif -n p/po -n p/kde/de" + checker +
                       " > log.sarif; test $? = 2")
                          .c_str()));
  const std::string sarif = read_file(dir / "log.sarif");
  EXPECT_NE(std::string::npos,
            sarif.find("{\"ruleId\":\"likely-typo\",\"ruleIndex\":1,"
                       "\"level\":\"warning\",\"message\":{\"text\":"
                       "\"likely typo \\\"Fehlr\\\" for \\\"Fehler\\\" (2 times "
                       "in this file)\"}"))
      << sarif;
  EXPECT_NE(std::string::npos,
            sarif.find("\"region\":{\"startLine\":6,\"startColumn\":9,"
                       "\"endLine\":6,\"endColumn\":14,\"byteOffset\":"))
      << sarif;
  // The validator's status says nothing of the log: its findings do.
  EXPECT_EQ(0, system(("cd '" + dir.path + "' && " + validator +
                       " validate log.sarif > validate.out 2>&1")
                          .c_str()));
  const std::string findings = read_file(dir / "validate.out");
  EXPECT_NE(std::string::npos, findings.find("1 files scanned")) << findings;
  EXPECT_EQ(std::string::npos, findings.find(": error ")) << findings;
}

}  // namespace

// Tests of what a PO file's marking hands a spell checker: a catalogue in,
// the text of each line out, everything that is no word blanked.
#include <stdio.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "msgproof.h"
#include "test_files.h"

namespace {

// A marked line as the tests show it: its text with each run of blanks
// one space and none at the ends, the part that stands on the next line
// in [brackets]; "" for a line without text.
void record(void* context, const marked_line& line) {
  // The context is the caller's vector, which collects one shown string for each line that is
  // handed over.
  auto* lines = static_cast<std::vector<std::string>*>(context);
  std::string shown;
  for (size_t i = 0; i < line.text.size(); i++) {
    // The '[' goes right before the first byte that stands on the next line. npos never equals an
    // index, so a line without a continued part gets no bracket.
    if (i == line.continued) {
      shown += '[';
    }
    const char c = line.text[i];
    // A blank is added only after a byte that is not one, so blanks at the start and runs of
    // blanks shrink: "  a\t b" shows as "a b".
    if (c != ' ' && c != '\t') {
      shown += c;
    } else if (!shown.empty() && shown.back() != ' ') {
      shown += ' ';
    }
  }
  // Trailing blanks are trimmed before the closing ']', so a continued part that ends in blanks
  // still shows as "[kette]".
  while (!shown.empty() && shown.back() == ' ') {
    shown.pop_back();
  }
  if (line.continued != std::string_view::npos) {
    shown += ']';
  }
  lines->push_back(shown);
}

// The marked text of the msgstr lines of `po`, one entry each, in order;
// every other line must be handed over empty.
std::vector<std::string> marked(const std::string& po,
                                const mark_settings& settings = {}) {
  // Lines whose shown text is empty are dropped, so the result lists, in order, only the lines
  // that carried text after marking.
  std::vector<std::string> lines;
  mark_translations(read_from(po), settings, {record, &lines});
  std::vector<std::string> texts;
  for (const std::string& line : lines) {
    if (!line.empty()) {
      texts.push_back(line);
    }
  }
  return texts;
}

std::string entry(const std::string& msgid, const std::string& msgstr,
                  const std::string& comments = "") {
  // The msgid and msgstr are pasted in raw, so a case must write PO escapes itself ("\\\"" for an
  // escaped quote). The comments go first, e.g. "#, fuzzy\n".
  return comments + "msgid \"" + msgid + "\"\nmsgstr \"" + msgstr + "\"\n\n";
}

}  // namespace

TEST(MarkTranslations, LeavesOutWhatIsNoWordAndKeepsTheWordsBesideIt) {
  struct Case {
    const char* name;
    std::string po;
    std::string want;
  };
  // Every msgstr ends with Dtaei and every want keeps it, so each case also shows that the plain
  // word after the removed parts still reaches the checker.
  const Case cases[] = {
      {"an accelerator in a short label",
       entry("_Print", "Dru_cken Dtaei"), "Drucken Dtaei"},
      {"an identifier the msgid writes, in other quotation",
       entry("ignoring 'POSIXLY_CORRECT' and fnmatch_init",
             "ignoriere \xc2\xbbPOSIXLY_CORRECT\xc2\xab und fnmatch_init Dtaei"),
       "ignoriere \xc2\xbb \xc2\xab und Dtaei"},
      {"an identifier in capitals and a marker between capitals",
       entry("PASS_MAX_DAYS at AT&T", "PASS_MAX_DAYS bei AT&T Dtaei"),
       "bei AT&T Dtaei"},
      {"an emphasis is no accelerator",
       entry("see _this_ here", "siehe _das_ hier Dtaei"),
       "siehe _das_ hier Dtaei"},
      {"a marker the msgid uses in a sentence is no accelerator, and a name "
       "with a _ is an identifier",
       entry("Use the_file, which is longer than any label that a menu "
             "would hold",
             "Nimm die_datei Dtaei"),
       "Nimm Dtaei"},
      {"a name with a _ where the msgid marks accelerators with _",
       entry("_Print", "Dru_cken, Zeilen_ende Dtaei"),
       "Drucken, Zeilenende Dtaei"},
      {"values, keys and lists the msgid writes, option values, paths, "
       "scoped names",
       entry("Use [scrolllock|numlock], dist=NUM, --format=xz in "
             "debian/control and std::string",
             "Nimm [scrolllock|numlock], dist=NUM, --format=xz in "
             "debian/control, fs/cifs/file.c, drivers/scsi/lpfc, "
             "std::string und/oder Dtaei"),
       "Nimm [ | ], = , in , , , und/oder Dtaei"},
      {"literals in quotation marks the msgid writes",
       entry("PATTERN is \\\"default\\\" or 'zeros', not 'ones'",
             "MUSTER ist \\\"default\\\", \xc2\xbbzeros\xc2\xab, nicht "
             "\xe2\x80\x9e" "eins\xe2\x80\x9c Dtaei"),
       "MUSTER ist \" \" , \xc2\xbb \xc2\xab, nicht \xe2\x80\x9e" "eins\xe2\x80\x9c Dtaei"},
      {"a key in parentheses",
       entry("(C)omment or (Q)uit", "(K)ommentar oder (B)eenden Dtaei"),
       "Kommentar oder Beenden Dtaei"},
      {"options bare, in markup and in quotation",
       entry("Use B<--read-rc> or -u or -type", "Nimm B<--read-rc>, "
             "\xc2\xab -u \xc2\xbb, -type, -Dateien Dtaei"),
       "Nimm , \xc2\xab \xc2\xbb, , -Dateien Dtaei"},
      {"variables, file names and paths, not abbreviations",
       entry("$HOME in login.defs", "$HOME in login.defs, /etc/login.defs, "
             "Exemple.txt, z.B. d.h. usw. Dtaei"),
       "in , , , z.B. d.h. usw. Dtaei"},
      {"roff escapes and requests",
       entry("See E<.MT a@b.org> here E<.ME> \\\\*(XT \\\\fBbold\\\\fR",
             "Siehe E<.MT a@b.org> hier E<.ME> \\\\*(XT \\\\fBfett\\\\fR Dtaei"),
       "Siehe hier fett Dtaei"},
      {"codes and elements whose text the msgid writes the same",
       entry("Run B<dpkg>(1) with CW<--force> and <option>-x</option> or "
             "<command>ls</command>",
             "Rufe B<dpkg>(1) mit CW<--force> und <option>-x</option>, "
             "<command>ls</command> B<Dtaei>"),
       "Rufe ( ) mit und , Dtaei"},
      {"manual pages, suffixes, negated options, names shaped as no word",
       entry("See dpkg(1) for .deb files, --[no-]check, KDGETLED, "
             "editorExec and LZMA2",
             "Siehe dpkg(1) zu .deb-Dateien, --[no-]check, KDGETLED, "
             "editorExec und LZMA2 Dtaei"),
       "Siehe zu Dateien, , , und Dtaei"},
      {"a name in escaped quotation, and the hyphen after it",
       entry("the \\\"auto-key-locate\\\"-list",
             "die \\\"auto-key-locate\\\"-Liste Dtaei"),
       "die \" \" Liste Dtaei"},
  };
  // Wrapping want in a one-element vector demands that exactly one line of each entry carried
  // text.
  for (const Case& c : cases) {
    const std::vector<std::string> want = {c.want};
    EXPECT_EQ(want, marked(c.po)) << c.name;
  }
}

TEST(MarkTranslations, LeavesOutFuzzyEntriesUnlessAskedAndExamples) {
  // The middle entry is a verbatim example. It has no output in either call, while the fuzzy entry
  // shows up only with check_fuzzy.
  const std::string po =
      entry("Old", "Alte Dtaei", "#, fuzzy, c-format\n") +
      entry(" dpkg -i foo.deb", " dpkg -i foo.deb", "#. type: verbatim\n") +
      entry("New", "Neue Dtaei", "#, c-format\n");
  EXPECT_EQ(std::vector<std::string>{"Neue Dtaei"}, marked(po));
  const std::vector<std::string> both = {"Alte Dtaei", "Neue Dtaei"};
  EXPECT_EQ(both, marked(po, {.check_fuzzy = true}));
}

TEST(MarkTranslations, SendsAWordBrokenAtAHyphenWithTheLineItStartsOn) {
  const std::string po =
      "msgid \"that is, --allow-change-held-packages\"\n"
      "msgstr \"\"\n"
      "\"c'est-\xc3\xa0-\"\n"
      "\"dire, --allow-change-\"\n"
      "\"held-packages, mal-\"\n"
      "\"\xc3\xa9" "crit, fin -\"\n"
      "\"- Zeichen-\"\n"
      "\"  kette\"\n"
      "\"\xc2\xbbx\xc2\xab-\"\n"
      "\"Datei, siehe https://bugs.debian.\"\n"
      "\"org/x Dtaei\"\n";
  // A line ending in a word and a hyphen gets the next line's first word in brackets. A lone
  // hyphen ("fin -", "- Zeichen"), a hyphen after a closing quotation mark, and a URL broken over
  // two lines are not joined; the option split over lines leaves nothing.
  const std::vector<std::string> want = {
      "c'est-\xc3\xa0-[dire,]",
      "mal-[\xc3\xa9" "crit,]",
      "fin",
      "Zeichen-[kette]",
      "\xc2\xbbx\xc2\xab",
      "Datei, siehe",
      "Dtaei",
  };
  EXPECT_EQ(want, marked(po));
  // The continued part keeps the columns of the line it stands on.
  struct columns_seen {
    std::vector<size_t> columns;
  } seen;
  // A second pass with a sink that records only lines with a continued part, taking the column of
  // the continued part's first byte.
  mark_translations(
      read_from(po), {},
      {[](void* context, const marked_line& line) {
         if (line.continued != std::string_view::npos) {
           static_cast<columns_seen*>(context)->columns.push_back(
               line.columns[line.continued]);
         }
       },
       &seen});
  // Columns count from the start of the continuing line: "dire," and "écrit" start at 1, right
  // after the quote, and "  kette" starts at 3, after the quote and two blanks.
  const std::vector<size_t> first_columns = {1, 1, 3};
  EXPECT_EQ(first_columns, seen.columns);
}

TEST(FormatMarks, GivesTheDirectivesOfAFormatFlag) {
  EXPECT_EQ(MARK_C_FORMAT, format_marks("c-format"));
  EXPECT_EQ(MARK_PYTHON_FORMAT, format_marks("python-format"));
  EXPECT_EQ(MARK_NUMBERED_FORMAT, format_marks("kde-format"));
  // A negated flag is not in the table and so calls for no directive.
  EXPECT_EQ(0u, format_marks("no-c-format"));
}

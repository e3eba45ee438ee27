// Tests of what marking blanks: each kind of non-text beside ordinary text
// that must stay text.
#include <algorithm>
#include <string>

#include <gtest/gtest.h>

#include "marking.h"

namespace {

// `text` marked with `marks` for an entry whose msgid is `msgid`, one line
// after another of the same string, joined by "|".
std::string blanked(const std::string& text, unsigned marks,
                    const std::string& msgid = "") {
  markup_state state;
  std::string out;
  size_t from = 0;
  for (;;) {
    size_t bar = text.find('|', from);
    std::string line = text.substr(from, bar - from);
    blank_non_text(line.data(), line.size(), marks, msgid, &state);
    out += line;
    if (bar == std::string::npos) {
      return out;
    }
    out += "|";
    from = bar + 1;
  }
}

}  // namespace

TEST(BlankNonText, LeavesOnlyTextForEachKind) {
  const unsigned c = MARK_C_FORMAT | MARK_ADDRESSES;
  struct Case {
    const char* text;
    unsigned marks;
    const char* msgid;
    const char* want;
  };
  // In `want`, # stands for a blanked byte.
  const Case cases[] = {
      // Format directives, by the entry's flag.
      {"%lu Dtaei, %1$s und %.250s Dtaei", c, "",
       "### Dtaei, #### und ###### Dtaei"},
      {"%<PRIu64> Dtaei 100%% Dtaei", c, "", "######### Dtaei 100## Dtaei"},
      {"Stadt %serobern%s", c, "", "Stadt ##erobern##"},
      {"100 % Dtaei", MARK_ADDRESSES, "", "100 % Dtaei"},  // no flag
      {"%(name)s Dtaei %d", MARK_PYTHON_FORMAT, "", "######## Dtaei ##"},
      {"{name} Dtaei {0:.2f} {{", MARK_BRACE_FORMAT, "",
       "###### Dtaei ####### ##"},
      {"%1 Dtaei %L2", MARK_NUMBERED_FORMAT, "", "## Dtaei ###"},
      {"$HOME Dtaei ${PATH}", MARK_SHELL_FORMAT, "", "##### Dtaei #######"},
      // Markup of the kinds the msgid uses.
      {"<b>Dtaei</b> <a href=\"x\">Dtaei</a>", MARK_TAGS, "<b>x</b> <a>",
       "###Dtaei#### ############Dtaei####"},
      {"<Verz.> Dtaei <Verz>", MARK_TAGS, "<dir>", "<Verz.> Dtaei <Verz>"},
      {"<a|href=\"x\">Dtaei</a>", MARK_TAGS, "<a>", "##|#########Dtaei####"},
      {"&amp; Dtaei &#8230; &gt;Dtaei", MARK_ENTITIES, "",
       "##### Dtaei ####### ####Dtaei"},
      {"Lesen & Dtaei", MARK_ENTITIES, "", "Lesen & Dtaei"},
      {"I<Pfadname>.B<distrib> Dtaei", MARK_POD, "",
       "##Pfadname#.##distrib# Dtaei"},
      {"E<lt>leerE<gt> B<< Dtaei >>", MARK_POD, "",
       "#####leer##### ### Dtaei ##"},
      {"B<Dtaei|Dtaei> Dtaei", MARK_POD, "", "##Dtaei|Dtaei# Dtaei"},
      // Addresses, whatever the entry.
      {"Siehe http://example.org/Dtaei/x.html und www.example.org Dtaei",
       MARK_ADDRESSES, "",
       "Siehe ############################### und ############### Dtaei"},
      {"smb://serveur/répertoire. « http://x.org/é » Dtaei", MARK_ADDRESSES,
       "", "########################## « ############### » Dtaei"},
      {"an hans.tsett@example.org, mailto:x Dtaei", MARK_ADDRESSES, "",
       "an ######################, ######## Dtaei"},
      {"Dtaei@ und Tset@home", MARK_ADDRESSES, "", "Dtaei@ und Tset@home"},
      // Addresses as list archives write them, in mail alone.
      {"<jo.doe at example.org> and ann at lists dot example dot org Dtaei",
       MARK_ARCHIVED_ADDRESSES, "",
       "<#####################> and ################################ Dtaei"},
      {"Dtaei at example.org.", MARK_ADDRESSES, "", "Dtaei at example.org."},
      {"look at the dot product, meet at 10.30, at example.org Dtaei",
       MARK_ARCHIVED_ADDRESSES, "",
       "look at the dot product, meet at 10.30, at example.org Dtaei"},
      {"Dtaei at example.org2 Dtaei at x", MARK_ARCHIVED_ADDRESSES, "",
       "Dtaei at example.org2 Dtaei at x"},
      // A hyphen that joins a word to what is no word.
      {"\xc2\xbb%s\xc2\xab-Dateien, C++-Symbol, E-Mail-Dtaei", c, "",
       "\xc2\xbb##\xc2\xab#Dateien, C++#Symbol, E-Mail-Dtaei"},
      {"B<.deb>-Format \xe2\x80\x9e..\xe2\x80\x9c-Komponenten", MARK_POD, "",
       "##.deb##Format \xe2\x80\x9e..\xe2\x80\x9c#Komponenten"},
      {"Option -type, --help, 100-Dtaei", c, "", "Option -type, --help, 100#Dtaei"},
      {"Job - oder \xc2\xbbw\xc2\xab- und Stra\xc3\x9f" "e- und B<-", MARK_POD, "",
       "Job # oder \xc2\xbbw\xc2\xab# und Stra\xc3\x9f" "e- und ###"},
  };
  for (const Case& k : cases) {
    std::string want = k.want;
    std::replace(want.begin(), want.end(), '#', ' ');
    EXPECT_EQ(want, blanked(k.text, k.marks, k.msgid)) << k.text;
  }
}

TEST(MarkupMarks, TellsTheKindsOfMarkupAMsgidUses) {
  EXPECT_EQ(MARK_TAGS, markup_marks("Click <b>here</b>"));
  EXPECT_EQ(MARK_ENTITIES, markup_marks("Tom &amp; Jerry"));
  EXPECT_EQ(MARK_POD, markup_marks("See B<dpkg>(1)"));
  EXPECT_EQ(0u, markup_marks("Save & quit, 3 < 4, BIG<x"));
}

TEST(StartsLetter, TakesTheLettersOfEveryScriptButNotPunctuationBeyondAscii) {
  // The first byte of each character: 0xc2 and 0xe2 start « » ° and
  // – “ ” „, punctuation; the rest beyond ASCII start letters.
  const std::pair<const char*, bool> cases[] = {
      {"a", true},          {"Z", true},         {"1", false},
      {"-", false},         {"\xc3\xa4", true},  {"\xc5\x82", true},
      {"\xce\xb1", true},   {"\xd0\xb6", true},  {"\xe1\xba\x9e", true},
      {"\xe4\xb8\xad", true}, {"\xc2\xab", false}, {"\xc2\xbb", false},
      {"\xc2\xb0", false},  {"\xe2\x80\x93", false},
      {"\xe2\x80\x9c", false},
  };
  for (const auto& [character, want] : cases) {
    EXPECT_EQ(want, starts_letter(character[0])) << character;
    EXPECT_FALSE(character[1] != '\0' && starts_letter(character[1]))
        << character;
  }
}

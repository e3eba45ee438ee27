// The PO tool's command line.
#include <locale.h>
#include <stdlib.h>
#include <unistd.h>

#include "msgproof.h"
#include "support.h"

const char tool_name[] = "msgproof";

namespace {

// Hands the whole help text to print_usage along with whether the user asked for it. Being
// [[noreturn]], it ends the process, which is why it can be passed as the callback to
// reject_option and finish_command_line.
[[noreturn]] void usage(bool asked) {
  // The usage text is no format: its %f and %% are shown as they are.
  print_usage(
      // xgettext:no-c-format
      _("Usage: msgproof [-fsv] [-l language] -n pofile -p program\n"
        "       [-- [program-arguments...]]\n"
        "       msgproof -r [-istz] [-j jobs] [-l language]\n"
        "       [-w wordfile]... [--format=FORMAT] -n pofile... -p program\n"
        "       [-- [program-arguments...]]\n"
        "\n"
        "Copies all translated strings from `pofile' to a temporary\n"
        "file (the `spellfile') and then calls the program `program'\n"
        "(typically a spell checker) with all `program-arguments'.\n"
        "Afterwards the possibly changed translation is copied back\n"
        "into the `pofile'.\n"
        "\n"
        "If `pofile' is specified as `-', msgproof will use its standard\n"
        "input and standard output.\n"
        "\n"
        "`%f' in the `program arguments' will be expanded to the name of\n"
        "the `spellfile'. Use `%%' for a real `%' character.\n"
        "\n"
        "With -r, -n may be given more than once, and a directory stands\n"
        "for every `*.po' file below it, in sorted order. `%l' in the\n"
        "`program-arguments' and in a `wordfile' name stands for each\n"
        "file's language: its header's `Language:', else the name of its\n"
        "directory (`de/app.po') or its own (`de.po'). The files of a\n"
        "language that the spell checker has no dictionary for are\n"
        "skipped with a notice; a file that fails is named and the\n"
        "others are checked. A summary line on the standard error ends\n"
        "a run of more than one file.\n"
        "\n"
        "The flags mean:\n"
        " -f: The called program is a filter so don't make a temporary\n"
        "     file, but pipe `spellfile' to the standard input of the\n"
        "     `program' and later read it back from its standard output.\n"
        " -i: With -r, don't report a word that also stands in the\n"
        "     entry's msgid or msgid_plural.\n"
        " -j jobs: With -r, run at most `jobs' spell checkers at a time\n"
        "     (default: one for each processor); the report stays the\n"
        "     same.\n"
        " -l language: Only translations with the indicated language code\n"
        "     are copied to the `spellfile'.\n"
        " -r: Don't change the `pofile', but report every word that the\n"
        "     spell checker `program' flags in the translations, one line\n"
        "     each: `pofile:line:column: message'. Exit status: 0 when\n"
        "     nothing was reported, 2 when a word was, 1 after a failure.\n"
        " -s: quit with an error message if the `pofile' or `spellfile'\n"
        "     have unrecognized formats.\n"
        " -t: With -r, report only the likely typos: flagged words\n"
        "     one edit away from a word accepted elsewhere in the\n"
        "     file. Exit status: 0 when there were none, 2 when there\n"
        "     were, 1 after a failure.\n"
        " -v: Print version and exit.\n"
        " -w wordfile: With -r, don't report a word listed in\n"
        "     `wordfile', one word a line (`#' starts a comment).\n"
        "     (Multiple -w flags are allowed).\n"
        " -z: With -r, check fuzzy entries too, which are left out\n"
        "     otherwise.\n"
        " --format=FORMAT: With -r, write the report as `text' (the\n"
        "     lines above, the default), `json' (JSON Lines, an object\n"
        "     for each word), `sarif' (a SARIF 2.1.0 log) or `words'\n"
        "     (the distinct words, one a line, as in a `wordfile').\n"),
      asked);
}

}  // namespace

char** parse_po_command_line(int argc, char** argv, po_options* options) {
  // The locale and the textmend domain are set before the first option is read, so that every _()
  // text below (the fatal message for a second -l, the -i and -z mistakes, the usage text) comes
  // out translated.
  setlocale(LC_ALL, "");
  bindtextdomain("textmend", TEXTMEND_LOCALEDIR);
  textdomain("textmend");

  // The leading + keeps getopt from reordering: everything from the first
  // non-option on belongs to the program.
  report_settings* shared = &options->shared;
  // Readies the shared project settings before the loop, because the default branch hands every
  // letter without a case of its own to take_project_option, which fills them.
  prepare_project_options(argc, &shared->project);
  int option;
  // The letters j, n and w take an argument but have no case here: they reach default, where
  // take_project_option claims them into shared->project.
  while ((option = next_option(argc, argv, "+fij:l:n:p:rstvw:z")) != -1) {
    switch (option) {
    case 'f':
      options->filter = true;
      break;
    case 'i':
      options->skip_msgid_words = true;
      break;
    case 'l':
      // A second -l is fatal rather than replacing the first, since a run selects a single
      // language.
      if (options->language != nullptr) {
        fatal(0, _("only one -l option is allowed"));
      }
      // optarg points into argv, so the language string lives as long as the process and needs no
      // copy.
      options->language = optarg;
      break;
    case 'p':
      shared->program = optarg;
      break;
    case 'r':
      shared->report = true;
      break;
    case 's':
      options->strict = true;
      break;
    case 't':
      shared->typos_only = true;
      break;
    case 'z':
      options->check_fuzzy = true;
      break;
    // There is no break: parse_po_command_line's contract says -v is answered here and ends the
    // process, so control is not meant to reach default.
    case 'v':
      print_version();
    default:
      // Only when the project options decline a letter is it rejected, with the usage text as the
      // way out.
      if (!take_project_option(option, optarg, &shared->project)) {
        reject_option(option, usage);
      }
    }
  }
  // Holds the first misuse found, or stays null. -i is checked before -z, so "msgproof -i -z -n
  // x.po -p aspell" reports only "-i is allowed only with -r".
  const char* mistake = nullptr;
  if (options->skip_msgid_words && !shared->report) {
    mistake = _("-i is allowed only with -r");
  } else if (options->check_fuzzy && !shared->report) {
    mistake = _("-z is allowed only with -r");
  }
  // After the loop, optind indexes the first argument that is not an option. finish_command_line
  // receives it together with the mistake, and the child's argument vector it returns becomes this
  // function's result.
  return finish_command_line(argc, argv, optind, mistake, usage, shared);
}

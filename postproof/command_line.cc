// The body tool's command line.
#include <locale.h>
#include <stdlib.h>
#include <unistd.h>

#include "postproof.h"
#include "support.h"

const char tool_name[] = "postproof";

namespace {

[[noreturn]] void usage(bool asked) {
  // The usage text is no format: its %f and %% are shown as they are.
  print_usage(
      // xgettext:no-c-format
      _("Usage: postproof [-fhqsv] [-k headername] -n message -p program\n"
        "       [-- [program-arguments...]]\n"
        "       postproof -r [-hqst] [-j jobs] [-k headername]\n"
        "       [-w wordfile]... [--format=FORMAT] -n message... -p program\n"
        "       [-- [program-arguments...]]\n"
        "\n"
        "Copies the body of the e-mail or usenet message in `message'\n"
        "to a temporary file (the `bodyfile') and then calls the program\n"
        "`program' (e.g. a spell checker) with all `program-arguments'.\n"
        "Afterwards the possibly changed `bodyfile' is copied back into\n"
        "the `message'.\n"
        "\n"
        "If `message' is specified as `-', postproof will use its\n"
        "standard input and standard output.\n"
        "\n"
        "`%f' in the `program arguments' will be expanded to the name of\n"
        "the `bodyfile'. Use `%%' for a real `%' character.\n"
        "\n"
        "With -r, -n may be given more than once, and a directory stands\n"
        "for every regular file below it, in sorted order. `%l' in the\n"
        "`program-arguments' and in a `wordfile' name stands for each\n"
        "message's language, from its `Content-Language:' header. The\n"
        "messages of a language that the spell checker has no\n"
        "dictionary for are skipped with a notice; a message that fails\n"
        "is named and the others are checked. A summary line on the\n"
        "standard error ends a run of more than one message.\n"
        "\n"
        "The flags mean:\n"
        " -f: The called program is a filter so don't make a temporary\n"
        "     file, but pipe `bodyfile' to the standard input of the\n"
        "     `program' and later read it back from its standard output.\n"
        " -h: keep the entire header. This flag should also be used\n"
        "     if 'message' doesn't have a header at all.\n"
        " -j jobs: With -r, run at most `jobs' spell checkers at a time\n"
        "     (default: one for each processor); the report stays the\n"
        "     same.\n"
        " -k headername: keep these header lines in the `bodyfile'.\n"
        "     (Multiple -k flags are allowed).\n"
        " -q: Also remove quotes from the `bodyfile'.\n"
        "     Lines starting with `>' are considered quotes.\n"
        " -r: Don't change the `message', but report every word that the\n"
        "     spell checker `program' flags in the `bodyfile' text, one\n"
        "     line each: `message:line:column: text'. Exit status: 0\n"
        "     when nothing was reported, 2 when a word was, 1 after a\n"
        "     failure.\n"
        " -s: Also remove signature from the `bodyfile'.\n"
        "     The signature is all lines from the first signature "
        "separator\n"
        "     (i.e. `-- ') to the bottom of the message.\n"
        " -t: With -r, report only the likely typos: flagged words\n"
        "     one edit away from a word accepted elsewhere in the\n"
        "     file. Exit status: 0 when there were none, 2 when there\n"
        "     were, 1 after a failure.\n"
        " -v: Print version and exit.\n"
        " -w wordfile: With -r, don't report a word listed in\n"
        "     `wordfile', one word a line (`#' starts a comment).\n"
        "     (Multiple -w flags are allowed).\n"
        " --format=FORMAT: With -r, write the report as `text' (the\n"
        "     lines above, the default), `json' (JSON Lines, an object\n"
        "     for each word), `sarif' (a SARIF 2.1.0 log) or `words'\n"
        "     (the distinct words, one a line, as in a `wordfile').\n"),
      asked);
}

}  // namespace

char** parse_body_command_line(int argc, char** argv, body_options* options) {
  // Only the messages follow the locale: header names are compared in
  // ASCII whatever it is.
  setlocale(LC_ALL, "");
  bindtextdomain("textmend", TEXTMEND_LOCALEDIR);
  textdomain("textmend");

  // The leading + keeps getopt from reordering: everything from the first
  // non-option on belongs to the program.
  report_settings* shared = &options->shared;
  prepare_project_options(argc, &shared->project);
  int option;
  while ((option = next_option(argc, argv, "+qsfhj:n:p:k:rtvw:")) != -1) {
    switch (option) {
    case 'q':
      options->quotes = true;
      break;
    case 'r':
      shared->report = true;
      break;
    case 's':
      options->signature = true;
      break;
    case 'f':
      options->filter = true;
      break;
    case 'h':
      options->keep_whole_header = true;
      break;
    case 'p':
      shared->program = optarg;
      break;
    case 'k': {
      auto* node = static_cast<kept_header*>(alloc_or_die(sizeof(kept_header)));
      *node = {optarg, options->kept_headers};
      options->kept_headers = node;
      break;
    }
    case 't':
      shared->typos_only = true;
      break;
    case 'v':
      print_version();
    default:
      if (!take_project_option(option, optarg, &shared->project)) {
        reject_option(option, usage);
      }
    }
  }
  return finish_command_line(argc, argv, optind, nullptr, usage, shared);
}

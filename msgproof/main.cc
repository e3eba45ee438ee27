// Entry point of msgproof: hands the translations of a PO file to a program.
#include "edit.h"
#include "msgproof.h"
#include "report.h"
#include "support.h"

namespace {

// The bound_ adapters let the generic edit and report code call the PO conversions through a void*
// settings pointer. That pointer must be a po_options, which main supplies as &options.
void bound_extract(const void* settings, FILE* input, FILE* copy, FILE* work) {
  const auto& o = *static_cast<const po_options*>(settings);
  extract_translations(input, copy, work, o.strict, o.language);
}

// merge_translations must see the same strict and language as the extraction did. Both adapters
// read them from the same po_options, so the two always agree.
void bound_merge(const void* settings, FILE* reread, FILE* work, FILE* output) {
  const auto& o = *static_cast<const po_options*>(settings);
  merge_translations(reread, work, output, o.strict, o.language);
}

void bound_mark(const void* settings, FILE* input, const check_sink& sink) {
  const auto& o = *static_cast<const po_options*>(settings);
  mark_translations(input,
                    {.strict = o.strict,
                     .language = o.language,
                     .skip_msgid_words = o.skip_msgid_words,
                     .check_fuzzy = o.check_fuzzy},
                    sink);
}

}  // namespace

int main(int argc, char** argv) {
  po_options options;
  char** child_argv = parse_po_command_line(argc, argv, &options);
  // With -r the PO file is never rewritten: only bound_mark is handed on, and main returns
  // whatever status run_report gives.
  if (options.shared.report) {
    return run_report(options.shared, child_argv,
                      {.mark = bound_mark, .settings = &options}, po_project_tool);
  }
  // options lives in main's frame for the whole edit cycle, so the settings pointer stays valid
  // through both the extraction and the merge.
  const edit_ops ops = {
      .extract = bound_extract, .merge = bound_merge, .settings = &options};
  run_edit_cycle(options.shared.target, child_argv, options.filter, ops);
  return 0;
}

// Entry point of postproof: hands the body of a message to a program.
#include "edit.h"
#include "postproof.h"
#include "report.h"
#include "support.h"

namespace {

// These adapt the conversions to the callbacks' untyped settings pointer, which main points at its
// local body_settings. That object lives until main returns, after every callback.
void bound_extract(const void* settings, FILE* input, FILE* copy, FILE* work) {
  extract_body(input, copy, work, *static_cast<const body_settings*>(settings));
}

void bound_merge(const void* settings, FILE* reread, FILE* work, FILE* output) {
  merge_body(reread, work, output,
             *static_cast<const body_settings*>(settings));
}

void bound_mark(const void* settings, FILE* input, const check_sink& sink) {
  mark_body(input, *static_cast<const body_settings*>(settings), sink);
}

}  // namespace

int main(int argc, char** argv) {
  body_options options;
  char** child_argv = parse_body_command_line(argc, argv, &options);
  // -h keeps the whole header, so the header is separated from the body only without it.
  const body_settings settings = {.strip_header = !options.keep_whole_header,
                                  .quotes = options.quotes,
                                  .signature = options.signature,
                                  .kept_headers = options.kept_headers};
  // In report mode the messages are only checked, and the report's result becomes the exit status;
  // otherwise the edit cycle runs with the extract and merge callbacks.
  if (options.shared.report) {
    return run_report(options.shared, child_argv,
                      {.mark = bound_mark, .settings = &settings}, body_project_tool);
  }
  const edit_ops ops = {
      .extract = bound_extract, .merge = bound_merge, .settings = &settings};
  run_edit_cycle(options.shared.target, child_argv, options.filter, ops);
  return 0;
}

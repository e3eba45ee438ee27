// Entry point of postproof: hands the body of a message to a program.
#include "edit.h"
#include "postproof.h"
#include "report.h"
#include "support.h"

namespace {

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
  const body_settings settings = {.strip_header = !options.keep_whole_header,
                                  .quotes = options.quotes,
                                  .signature = options.signature,
                                  .kept_headers = options.kept_headers};
  if (options.shared.report) {
    const report_ops ops = {.mark = bound_mark,
                            .settings = &settings,
                            .accepted = &options.shared.accepted,
                            .typos_only = options.shared.typos_only};
    if (is_project_run(options.shared.project, child_argv)) {
      return run_project_report(options.shared.project, child_argv, ops,
                                body_project_tool);
    }
    return run_report_cycle(options.shared.target, child_argv, ops) ? 2 : 0;
  }
  const edit_ops ops = {
      .extract = bound_extract, .merge = bound_merge, .settings = &settings};
  run_edit_cycle(options.shared.target, child_argv, options.filter, ops);
  return 0;
}

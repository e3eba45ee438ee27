// The directives that gettext's format flags call for.
#include "msgproof.h"

// Scans a fixed table of 23 flags in order and compares each exactly, so "no-c-format", "C-format"
// or a flag with a trailing blank all give 0.
unsigned format_marks(std::string_view flag) {
  struct format {
    const char* flag;
    unsigned marks;
  };
  // Each flag maps to exactly one kind. Many languages share the printf-style MARK_C_FORMAT, while
  // Python's % style has its own MARK_PYTHON_FORMAT.
  constexpr format formats[] = {
      {"c-format", MARK_C_FORMAT},
      {"objc-format", MARK_C_FORMAT},
      {"c++-format", MARK_BRACE_FORMAT},
      {"gcc-internal-format", MARK_C_FORMAT},
      {"gfc-internal-format", MARK_C_FORMAT},
      {"php-format", MARK_C_FORMAT},
      {"perl-format", MARK_C_FORMAT},
      {"awk-format", MARK_C_FORMAT},
      {"lua-format", MARK_C_FORMAT},
      {"javascript-format", MARK_C_FORMAT},
      {"object-pascal-format", MARK_C_FORMAT},
      {"java-printf-format", MARK_C_FORMAT},
      {"python-format", MARK_PYTHON_FORMAT},
      {"python-brace-format", MARK_BRACE_FORMAT},
      {"perl-brace-format", MARK_BRACE_FORMAT},
      {"java-format", MARK_BRACE_FORMAT},
      {"csharp-format", MARK_BRACE_FORMAT},
      {"qt-format", MARK_NUMBERED_FORMAT},
      {"qt-plural-format", MARK_NUMBERED_FORMAT},
      {"kde-format", MARK_NUMBERED_FORMAT},
      {"kde-kuit-format", MARK_NUMBERED_FORMAT},
      {"ycp-format", MARK_NUMBERED_FORMAT},
      {"sh-format", MARK_SHELL_FORMAT},
  };
  for (const format& f : formats) {
    if (flag == f.flag) {
      return f.marks;
    }
  }
  // Any unlisted flag, a negated one included, gives 0: no directive kind applies.
  return 0;
}

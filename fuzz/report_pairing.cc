// Properties: whatever a spell checker answers, in either protocol, to
// whatever lines were sent to it, the pairing ends either through fatal or
// having handed out only words that stand in their line at the offset
// given; and marking any line for the checker only ever blanks bytes.
// First byte: how many of the lines that follow are the marked lines; the
// rest of the input is the checker's output.
#include <stdint.h>
#include <string.h>

#include <string>
#include <vector>

#include "harness.h"
#include "checker_protocol.h"

const char tool_name[] = "msgproof";

namespace {

struct line_check {
  const std::string* line = nullptr;
  const std::string* input = nullptr;
};

void check_flagged(void* context, size_t at, std::string_view word,
                   std::string_view) {
  const auto& c = *static_cast<const line_check*>(context);
  if (word.empty() || at > c.line->size() ||
      c.line->size() - at < word.size() ||
      memcmp(c.line->data() + at, word.data(), word.size()) != 0) {
    broken("a word handed out where the line does not hold it", *c.input,
           std::string(word), c.line->substr(std::min(at, c.line->size())));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) {
    return 0;
  }
  const std::string input(reinterpret_cast<const char*>(data) + 1, size - 1);
  std::vector<std::string> lines;
  size_t at = 0;
  for (int n = data[0]; n > 0 && at <= input.size(); n--) {
    size_t end = input.find('\n', at);
    if (end == std::string::npos) {
      end = input.size();
    }
    lines.push_back(input.substr(at, end - at));
    at = end + 1;
  }
  const std::string answers = at < input.size() ? input.substr(at) : "";
  markup_state markup;
  for (const std::string& line : lines) {
    std::string marked = line;
    blank_non_text(marked.data(), marked.size(), ~0u, line, &markup);
    for (size_t i = 0; i < line.size(); i++) {
      if (marked[i] != line[i] && marked[i] != ' ') {
        broken("marking changed a byte into another than a blank", input,
               line, marked);
      }
    }
  }
  MemoryStreams streams;
  line_check check = {nullptr, &input};
  survives(&streams, [&](MemoryStreams* s) {
    checker_answers a;
    a.program = "checker";
    a.reader.stream = s->input(answers);
    a.flagged = check_flagged;
    a.context = &check;
    for (const std::string& line : lines) {
      check.line = &line;
      pair_answers(&a, line);
    }
    finish_answers(&a);
    release_reader(&a.reader);
    fclose(a.reader.stream);
  });
  return 0;
}

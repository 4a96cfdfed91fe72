// The small talk of the demo folder: short exchanges between two sides (or,
// for the group, several speakers), some only fitting certain months.
#pragma once

#include <string>
#include <vector>

namespace quorvel::demo {

struct Line {
  int speaker;  // 0 opens the exchange, 1 answers
  std::string text;
};

struct Exchange {
  std::vector<Line> lines;
  std::vector<int> months;  // empty: any month
};

const std::vector<Exchange>& friendExchanges();
const std::vector<Exchange>& dadExchanges();
const std::vector<Exchange>& groupExchanges();

}  // namespace quorvel::demo

// quorvel-bench open|list|load|work FOLDER [--repeat N]
// Times one library operation on a Messages folder and prints, on one line,
// the fastest of N runs in seconds and the process's peak resident memory:
//   open  constructing MessagesLibrary (copy, SHA-256, first queries)
//   list  conversations()
//   load  load() of the conversation with the most messages
//   work  every statement the library runs on the folder (the listing, then
//         the owner lookup and the load of every conversation): the most
//         steps one statement took beside the budget each statement has
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <string>

#include "QuorvelKit/MessagesLibrary.h"

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

long peakRSSKiB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

int usage() {
  std::fprintf(stderr, "usage: quorvel-bench open|list|load|work FOLDER [--repeat N]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 && argc != 5) return usage();
  const std::string operation = argv[1];
  const std::filesystem::path folder = argv[2];
  int repeat = 3;
  if (argc == 5) {
    if (std::string(argv[3]) != "--repeat" || (repeat = std::atoi(argv[4])) < 1) return usage();
  }
  if (operation != "open" && operation != "list" && operation != "load" && operation != "work") return usage();

  try {
    double best = 1e300;
    std::string detail;
    if (operation == "open") {
      for (int i = 0; i < repeat; ++i) {
        const auto start = Clock::now();
        auto library = std::make_unique<quorvel::MessagesLibrary>(folder);
        best = std::min(best, secondsSince(start));
        detail = "sha256=" + library->databaseSHA256();
      }
    } else {
      const quorvel::MessagesLibrary library(folder);
      if (operation == "list") {
        for (int i = 0; i < repeat; ++i) {
          const auto start = Clock::now();
          const auto conversations = library.conversations();
          best = std::min(best, secondsSince(start));
          detail = "conversations=" + std::to_string(conversations.size());
        }
      } else if (operation == "work") {
        const auto start = Clock::now();
        const auto conversations = library.conversations();
        const auto listing = library.statementWork();
        std::size_t messages = 0;
        for (const auto& conversation : conversations) {
          library.ownerIdentifier(conversation);
          messages += library.load(conversation).messages.size();
        }
        best = secondsSince(start);
        const auto work = library.statementWork();
        char ratio[32];
        std::snprintf(ratio, sizeof ratio, "%.4f",
                      static_cast<double>(work.mostSteps) / static_cast<double>(work.budget));
        detail = "conversations=" + std::to_string(conversations.size()) + " messages=" + std::to_string(messages) +
                 " most_steps=" + std::to_string(work.mostSteps) +
                 " most_steps_opening_and_listing=" + std::to_string(listing.mostSteps) +
                 " budget=" + std::to_string(work.budget) + " share=" + ratio;
      } else {
        const auto conversations = library.conversations();
        if (conversations.empty()) throw std::runtime_error("the folder has no conversations");
        const auto largest =
            *std::max_element(conversations.begin(), conversations.end(),
                              [](const auto& a, const auto& b) { return a.messageCount < b.messageCount; });
        std::string chats;
        for (auto id : largest.chatRowIDs) chats += (chats.empty() ? "" : ",") + std::to_string(id);
        for (int i = 0; i < repeat; ++i) {
          const auto start = Clock::now();
          const auto load = library.load(largest);
          best = std::min(best, secondsSince(start));
          detail = "chats=" + chats + " messages=" + std::to_string(load.messages.size()) +
                   " skipped=" + std::to_string(load.skippedRows) +
                   " attachments=" + std::to_string(load.attachmentCount);
        }
      }
    }
    std::printf("seconds=%.4f peak_rss_kib=%ld %s\n", best, peakRSSKiB(), detail.c_str());
  } catch (const std::exception& error) {
    std::fprintf(stderr, "quorvel-bench: %s\n", error.what());
    return 1;
  }
  return 0;
}

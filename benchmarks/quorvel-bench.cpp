// quorvel-bench open|list|load|work|rsmf FOLDER [--repeat N] [--out DIR]
// Times one library operation on a Messages folder and prints, on one line,
// the fastest of N runs in seconds and the process's peak resident memory:
//   open  constructing MessagesLibrary (copy, SHA-256, first queries)
//   list  conversations()
//   load  load() of the conversation with the most messages
//   work  every statement the library runs on the folder (the listing, then
//         the owner lookup and the load of every conversation): the most
//         steps one statement took beside the budget each statement has
//   rsmf  the RSMF files of the conversation with the most messages written
//         into DIR (emptied before each run): the attachments' fates planned
//         and RSMF::write, with pages of 20 messages in place of a rendering
//         (the Bates numbers only name things; their values cost nothing)
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <memory>
#include <string>

#include "QuorvelKit/AttachmentCopies.h"
#include "QuorvelKit/MessagesLibrary.h"
#include "QuorvelKit/RSMFWriter.h"

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

long peakRSSKiB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

int usage() {
  std::fprintf(stderr, "usage: quorvel-bench open|list|load|work|rsmf FOLDER [--repeat N] [--out DIR]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3 || argc % 2 == 0) return usage();
  const std::string operation = argv[1];
  const std::filesystem::path folder = argv[2];
  int repeat = 3;
  std::filesystem::path out;
  for (int i = 3; i + 1 < argc; i += 2) {
    const std::string flag = argv[i];
    if (flag == "--repeat") {
      if ((repeat = std::atoi(argv[i + 1])) < 1) return usage();
    } else if (flag == "--out") {
      out = argv[i + 1];
    } else {
      return usage();
    }
  }
  if (operation != "open" && operation != "list" && operation != "load" && operation != "work" && operation != "rsmf") {
    return usage();
  }
  if ((operation == "rsmf") != !out.empty()) return usage();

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
        if (operation == "rsmf") {
          const auto load = library.load(largest);
          quorvel::ExportResult pages;
          for (std::size_t i = 0; i < load.messages.size(); ++i)
            pages.pageForMessage[load.messages[i].id] = 1 + static_cast<int>(i / 20);
          const quorvel::ExportOptions options;
          const quorvel::SourceInfo source(library);
          for (int i = 0; i < repeat; ++i) {
            std::filesystem::remove_all(out);
            std::filesystem::create_directories(out);
            const auto start = Clock::now();
            const auto copies = quorvel::planAttachmentCopies(load.messages, pages, options, source.messagesFolder);
            const auto written =
                quorvel::RSMF::write(largest, load.messages, pages, options, copies, source, out / "production.rsmf");
            best = std::min(best, secondsSince(start));
            std::uintmax_t bytes = 0;
            for (const auto& file : written) bytes += std::filesystem::file_size(file);
            detail = "messages=" + std::to_string(load.messages.size()) + " files=" + std::to_string(written.size()) +
                     " bytes=" + std::to_string(bytes);
          }
          std::printf("seconds=%.4f peak_rss_kib=%ld %s\n", best, peakRSSKiB(), detail.c_str());
          return 0;
        }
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

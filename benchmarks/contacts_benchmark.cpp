// Reading 100,000 contacts (two numbers and one address each) from a vCard 3.0
// file and from a Mac Contacts database, the sizes a large address book has.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "AddressBookWriter.h"
#include "QuorvelKit/Contacts.h"

namespace {

namespace fs = std::filesystem;

constexpr int kContacts = 100000;

std::string number(int i, int which) {
  // For i = 42 and which = 1 this gives "+1 (555) 101-" plus "1000042".substr(3), that is "+1
  // (555) 101-0042".
  return "+1 (555) " + std::to_string(100 + which) + "-" + std::to_string(1000000 + i).substr(3);
}

const fs::path& dataFolder() {
  // The static lambda builds both files once per process, before the first timed loop that asks
  // for them, so writing them is never timed.
  static const fs::path folder = [] {
    std::string pattern = (fs::temp_directory_path() / "quorvel-contacts-bench-XXXXXX").string();
    // mkdtemp fills in the XXXXXX of pattern in place, so pattern then names the created folder;
    // without it no data can be written.
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    const fs::path dir = pattern;
    std::ofstream vcf(dir / "contacts.vcf", std::ios::binary);
    quorvel::fixtures::AddressBookWriter writer(dir / "AddressBook-v22.abcddb");
    writer.begin();
    for (int i = 0; i < kContacts; ++i) {
      const std::string first = "Given" + std::to_string(i);
      // i % 977 makes many contacts share one family name.
      const std::string last = "Family" + std::to_string(i % 977);
      const std::string email = first + "@Example.com";
      vcf << "BEGIN:VCARD\r\nVERSION:3.0\r\nN:" << last << ";" << first << ";;;\r\nFN:" << first << " " << last
          << "\r\nitem1.TEL;type=CELL;type=pref:" << number(i, 0) << "\r\nTEL;type=HOME:" << number(i, 1)
          << "\r\nEMAIL;type=INTERNET:" << email << "\r\nEND:VCARD\r\n";
      // Each contact goes to both files with the same names, numbers and address, so the two
      // benchmarks read equal data.
      writer.add({first, std::nullopt, last, std::nullopt, {number(i, 0), number(i, 1)}, {email}});
    }
    writer.commit();
    return dir;
  }();
  return folder;
}

void BM_LoadVCard(benchmark::State& state) {
  const fs::path file = dataFolder() / "contacts.vcf";
  for (auto _ : state) benchmark::DoNotOptimize(quorvel::Contacts::loadNames(file));
  state.counters["contacts"] = kContacts;
}
BENCHMARK(BM_LoadVCard)->Unit(benchmark::kMillisecond);

void BM_LoadDatabase(benchmark::State& state) {
  const fs::path file = dataFolder() / "AddressBook-v22.abcddb";
  // Only the path differs from the vCard benchmark; both call loadNames.
  for (auto _ : state) benchmark::DoNotOptimize(quorvel::Contacts::loadNames(file));
  state.counters["contacts"] = kContacts;
}
BENCHMARK(BM_LoadDatabase)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::error_code ignored;
  // Calling dataFolder() here builds the folder if no benchmark ran, then removes it; the
  // error_code overload keeps a failed removal from throwing.
  fs::remove_all(dataFolder(), ignored);
  return 0;
}

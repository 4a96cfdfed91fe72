// The tagged structure of the transcript PDF as qpdf reads it: one Sect per
// day, also a day that runs over pages, opened by the day's H2, the conversation's
// paragraphs, sender labels and photos inside, each photo described by its
// attachment's name and row id, and the page chrome outside every element.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "AlternatingMessages.h"
#include "QuorvelKit/PDFExporter.h"
#include "ShellCommands.h"
#include "TempDir.h"
#include "TestImages.h"

namespace quorvel {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// 2024-01-15 12:00:00 UTC as an instant.
constexpr Instant kJan15 = 1705320000.0 - kReferenceDateUnixOffset;

struct Element {
  std::string role;
  std::string alt;
  std::vector<Element> children;
};

// The structure elements under `value` (a reference, array or dictionary),
// in the tree's order; marked-content references are left out.
std::vector<Element> elements(const json& objects, const json& value) {
  if (value.is_array()) {
    std::vector<Element> all;
    for (const json& item : value) {
      std::vector<Element> more = elements(objects, item);
      all.insert(all.end(), more.begin(), more.end());
    }
    return all;
  }
  const json node = value.is_string() && objects.contains("obj:" + value.get<std::string>())
                        ? objects["obj:" + value.get<std::string>()]["value"]
                        : value;
  if (!node.is_object() || !node.contains("/S")) return {};
  // qpdf's JSON marks a text string with "u:".
  std::string alt = node.value("/Alt", std::string());
  if (alt.rfind("u:", 0) == 0) alt.erase(0, 2);
  Element element{node["/S"].get<std::string>(), alt, {}};
  if (node.contains("/K")) element.children = elements(objects, node["/K"]);
  return {element};
}

void flatten(const std::vector<Element>& tree, std::vector<const Element*>& all) {
  for (const Element& element : tree) {
    all.push_back(&element);
    flatten(element.children, all);
  }
}

// The transcript PDF of `messages`, written to `file`, as qpdf reads it.
struct Tagged {
  int pageCount = 0;
  bool marked = false;  // the catalog's /MarkInfo says so
  bool hasTree = false;
  bool oneDocument = false;   // the tree's root holds one Document element
  std::vector<Element> tree;  // under it
};

Tagged structureOf(const std::vector<Message>& messages, const fs::path& file) {
  ExportOptions options;
  options.timeZone = "UTC";
  PDFExporter made(testing::withAlice(), messages, options,
                   SourceInfo(kJan15, std::string(64, 'a'), kJan15, "here", "me"));
  made.clock = [] { return kJan15; };
  const ExportResult result = made.renderOrThrow();
  std::ofstream(file, std::ios::binary)
      .write(reinterpret_cast<const char*>(result.pdf.data()), static_cast<std::streamsize>(result.pdf.size()));
  Tagged tagged;
  tagged.pageCount = result.pageCount;
  const json objects =
      json::parse(testing::runCommand("qpdf --json --json-key=qpdf " + testing::quoted(file)))["qpdf"][1];
  const json root = objects["obj:" + objects["trailer"]["value"]["/Root"].get<std::string>()]["value"];
  tagged.marked = root.contains("/MarkInfo") && root["/MarkInfo"]["/Marked"] == true;
  tagged.hasTree = root.contains("/StructTreeRoot");
  if (!tagged.hasTree) return tagged;
  const json treeRoot = objects["obj:" + root["/StructTreeRoot"].get<std::string>()]["value"];
  tagged.tree = elements(objects, treeRoot["/K"]);
  tagged.oneDocument = tagged.tree.size() == 1 && tagged.tree.front().role == "/Document";
  if (tagged.oneDocument) tagged.tree = std::vector<Element>(tagged.tree.front().children);
  return tagged;
}

TEST(StructureTreeTest, DaysHeadingsParagraphsAndDescribedPhotosInDrawingOrder) {
  if (!testing::haveTools("qpdf")) GTEST_SKIP() << "qpdf is missing";
  testing::TempDir dir;
  std::vector<Message> messages;
  // Two days, the first running over more than one page, with photos on both.
  for (int i = 0; i < 40; ++i) {
    Message message = testing::alternatingMessage(i + 1, kJan15 + i * 600.0 + (i >= 30 ? 86400.0 : 0.0),
                                                  "Message " + std::to_string(i + 1));
    if (i % 10 == 3) {
      const fs::path photo = dir / ("photo" + std::to_string(i) + ".jpg");
      testing::writeImage(photo, 200, 150, "jpeg");
      message.attachments = {Attachment{500 + i, photo, photo.filename().string(), "image/jpeg", "public.jpeg", 1}};
    }
    messages.push_back(std::move(message));
  }
  const Tagged tagged = structureOf(messages, dir / "transcript.pdf");
  ASSERT_GT(tagged.pageCount, 2);
  EXPECT_TRUE(tagged.marked);
  ASSERT_TRUE(tagged.hasTree);
  EXPECT_TRUE(tagged.oneDocument) << "readers want one element at the top";
  const std::vector<Element>& tree = tagged.tree;

  ASSERT_EQ(tree.size(), 2U) << "one section for each day, the first of which runs over pages";
  for (const Element& element : tree) {
    EXPECT_EQ(element.role, "/Sect") << "only day sections sit at the top";
    ASSERT_FALSE(element.children.empty());
    EXPECT_EQ(element.children.front().role, "/H2") << "a day's heading opens its section";
    for (std::size_t i = 1; i < element.children.size(); ++i) {
      EXPECT_NE(element.children[i].role, "/H2") << "a day has one heading";
    }
  }
  // 30 messages on the first day, 10 on the second, each a sender label and a
  // paragraph or photo.
  EXPECT_GE(tree[0].children.size(), 60U);
  EXPECT_GE(tree[1].children.size(), 20U);
  EXPECT_LT(tree[1].children.size(), 40U);

  std::vector<const Element*> all;
  flatten(tree, all);
  std::vector<std::string> alts;
  int paragraphs = 0;
  for (const Element* element : all) {
    if (element->role == "/Figure") alts.push_back(element->alt);
    if (element->role == "/P") ++paragraphs;
  }
  EXPECT_GE(paragraphs, 40);
  EXPECT_EQ(alts, (std::vector<std::string>{"photo3.jpg (attachment 503)", "photo13.jpg (attachment 513)",
                                            "photo23.jpg (attachment 523)", "photo33.jpg (attachment 533)"}));
}

TEST(StructureTreeTest, ABubbleOfManyLinesIsOneParagraph) {
  if (!testing::haveTools("qpdf")) GTEST_SKIP() << "qpdf is missing";
  testing::TempDir dir;
  std::string text;
  for (int i = 0; i < 6; ++i) text += "Every line of this bubble belongs to one and the same paragraph. ";
  const Tagged tagged = structureOf({testing::alternatingMessage(1, kJan15, text)}, dir / "transcript.pdf");
  std::vector<const Element*> all;
  flatten(tagged.tree, all);
  EXPECT_EQ(std::count_if(all.begin(), all.end(), [](const Element* element) { return element->role == "/P"; }), 1)
      << "the bubble's six or so lines make one paragraph";
}

}  // namespace
}  // namespace quorvel

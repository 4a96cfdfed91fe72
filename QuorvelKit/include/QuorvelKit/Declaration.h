// declaration.txt: a certificate of the collection, ready for the person who
// made it to complete and sign (a declaration under penalty of perjury in
// support of self-authenticating electronic records and copied data). The
// wording is a template among the library's resources (declaration.txt),
// built into the library, with named fields such as {{conversation}} filled
// from the export's facts; blanks are left for what only the signer can state.
// Stateless; may be called from any thread.
#pragma once

#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "QuorvelKit/ExportOptions.h"

namespace quorvel::ExportBundle {

// The name of the declaration in the export folder.
inline constexpr std::string_view kDeclarationName = "declaration.txt";

// A template that names a field no one fills, or a "{{" without its "}}".
// what() names it.
class TemplateError : public std::invalid_argument {
 public:
  using std::invalid_argument::invalid_argument;
};

// What the declaration states of one export.
struct DeclarationFacts {
  std::string caseTitle;     // blank in the text when empty
  std::string exhibitLabel;  // blank in the text when empty
  std::string conversationTitle;
  // How every party is named, the owner of the Messages folder included.
  std::vector<std::string> participants;
  // The date filter of the export; absent: none.
  std::optional<Instant> rangeStart;
  std::optional<Instant> rangeEnd;
  // IANA identifier; every date is written in it.
  std::string timeZone;
  std::string appVersion;
  SourceInfo source;
  int pageCount = 0;
  std::string firstBates;
  std::string lastBates;
  int messageCount = 0;
  int copiedAttachments = 0;
  int unavailableAttachments = 0;
  int recentlyDeletedShown = 0;
  // SHA-256 of verification.txt, lowercase hex.
  std::string reportSHA256;

  bool operator==(const DeclarationFacts&) const = default;
};

// `text` with every "{{name}}" replaced by fields[name], in one pass (a value
// holding "{{" is put in as it is). Throws TemplateError for a name `fields`
// lacks or a "{{" that is never closed.
std::string fillTemplate(std::string_view text, const std::map<std::string, std::string>& fields);

// The built-in template (QuorvelKit/resources/declaration.txt) as it was
// when the library was built.
std::string_view declarationTemplate();

// The declaration of an export: the built-in template filled from `facts`,
// dates as "yyyy-MM-dd HH:mm:ss zzz" in the facts' time zone. Throws
// TemplateError when the template names a field this version does not know.
std::string declarationText(const DeclarationFacts& facts);

}  // namespace quorvel::ExportBundle

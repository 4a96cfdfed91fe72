#include "source/TypedStream.h"

#include <cstdint>
#include <vector>

namespace quorvel::detail {

namespace {

// Head bytes, read as signed 8-bit values. Heads from kFirstTag to kLastTag are
// reserved for tags; any other head is a one-byte integer or reference number.
constexpr int kTagInteger2 = -127;       // 0x81: a 16-bit integer follows
constexpr int kTagInteger4 = -126;       // 0x82: a 32-bit integer follows
constexpr int kTagFloatingPoint = -125;  // 0x83: a float or double follows
constexpr int kTagNew = -124;            // 0x84: a new object, class, C string or shared string
constexpr int kTagNil = -123;            // 0x85: nil
constexpr int kTagEndOfObject = -122;    // 0x86: end of an object's contents
constexpr int kTagInteger8 = -121;       // 0x87: a 64-bit integer follows
constexpr int kFirstTag = -128;
constexpr int kLastTag = -111;
// Reference number of the first entry of the shared-string and object tables
// (head 0x92); later entries count up from it.
constexpr std::int64_t kFirstReference = kLastTag + 1;

constexpr int kStreamerVersion = 4;
constexpr std::string_view kLittleEndianSignature = "streamtyped";
constexpr std::string_view kBigEndianSignature = "typedstream";

// Objects within objects and types within types. Real message bodies nest
// four or five levels; the cap keeps the recursion bounded on hostile input.
constexpr int kMaxDepth = 64;

// Type qualifiers (const, in, inout, out, bycopy, byref, oneway) that may lead
// a type encoding and do not change how the value is stored.
constexpr std::string_view kQualifiers = "rnNoORV";

// Thrown inside the reader when the bytes do not form a valid archive; caught
// by archivedRootText, which then answers absent.
struct Malformed {};

bool isTag(int head) { return head >= kFirstTag && head <= kLastTag; }

// One entry of the object table. Objects, classes and C strings share the
// table and its reference numbers.
struct Entry {
  enum class Kind { object, objectClass, cString };
  Kind kind;
  std::string_view name;          // class name, or the characters of a C string
  std::int64_t superclass = -1;   // classes: table index of the superclass, -1 for none
  std::int64_t objectClass = -1;  // objects: table index of the class
  // Objects: the first value of the contents when it is counted bytes ("+")
  // or an object ("@", -1 for nil). A string keeps its characters as counted
  // bytes; an attributed string begins with its string object.
  std::optional<std::string_view> firstBytes;
  std::optional<std::int64_t> firstObject;
};

class Reader {
 public:
  explicit Reader(std::string_view bytes) : bytes_(bytes), budget_(16 * bytes.size() + 4096) {}

  std::optional<std::string_view> rootText() {
    readHeader();
    const std::optional<std::string_view> rootType = readSharedString(nextHead());
    if (rootType != "@") return std::nullopt;
    const std::int64_t root = readObject(nextHead(), 1);
    if (root < 0 || entry(root).kind != Entry::Kind::object) return std::nullopt;

    const Entry& object = entry(root);
    if (isKindOf(object.objectClass, "NSAttributedString")) {
      if (!object.firstObject || *object.firstObject < 0) return std::nullopt;
      const Entry& string = entry(*object.firstObject);
      if (string.kind != Entry::Kind::object || !isKindOf(string.objectClass, "NSString")) return std::nullopt;
      return string.firstBytes;
    }
    if (isKindOf(object.objectClass, "NSString")) return object.firstBytes;
    return std::nullopt;
  }

 private:
  // --- Bytes ---

  // Every step of the decoder spends one unit; a budget linear in the input
  // size stops inputs that describe huge amounts of empty values.
  void spend() {
    if (budget_ == 0) throw Malformed{};
    --budget_;
  }

  std::string_view take(std::uint64_t count) {
    if (count > bytes_.size() - position_) throw Malformed{};
    const std::string_view result = bytes_.substr(position_, static_cast<std::size_t>(count));
    position_ += static_cast<std::size_t>(count);
    return result;
  }

  int nextHead() { return static_cast<std::int8_t>(static_cast<std::uint8_t>(take(1)[0])); }

  std::uint64_t fixedWidth(std::size_t width) {
    const std::string_view raw = take(width);
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < width; ++i) {
      const auto byte = static_cast<std::uint8_t>(raw[bigEndian_ ? i : width - 1 - i]);
      value = (value << 8) | byte;
    }
    return value;
  }

  // An integer whose head byte has been read: the head itself, or a wider
  // value after one of the integer tags. The wide forms are read with the
  // signedness of the value's type.
  std::int64_t readSigned(int head) {
    if (!isTag(head)) return head;
    switch (head) {
      case kTagInteger2: return static_cast<std::int16_t>(fixedWidth(2));
      case kTagInteger4: return static_cast<std::int32_t>(fixedWidth(4));
      case kTagInteger8: return static_cast<std::int64_t>(fixedWidth(8));
      default: throw Malformed{};
    }
  }

  std::uint64_t readUnsigned(int head) {
    if (!isTag(head)) return static_cast<std::uint8_t>(head);
    switch (head) {
      case kTagInteger2: return fixedWidth(2);
      case kTagInteger4: return fixedWidth(4);
      case kTagInteger8: return fixedWidth(8);
      default: throw Malformed{};
    }
  }

  void readHeader() {
    if (nextHead() != kStreamerVersion) throw Malformed{};
    const std::string_view signature = take(readUnsigned(nextHead()));
    if (signature == kLittleEndianSignature) {
      bigEndian_ = false;
    } else if (signature == kBigEndianSignature) {
      bigEndian_ = true;
    } else {
      throw Malformed{};
    }
    readUnsigned(nextHead());  // system version; any value is accepted
  }

  // --- Strings and the tables ---

  Entry& entry(std::int64_t index) { return objects_[static_cast<std::size_t>(index)]; }

  std::int64_t tableIndex(int head, std::size_t tableSize) {
    const std::int64_t number = readSigned(head);
    if (number < kFirstReference || number >= kFirstReference + static_cast<std::int64_t>(tableSize)) {
      throw Malformed{};
    }
    return number - kFirstReference;
  }

  std::int64_t objectReference(int head, bool (*accepts)(Entry::Kind)) {
    const std::int64_t index = tableIndex(head, objects_.size());
    if (!accepts(entry(index).kind)) throw Malformed{};
    return index;
  }

  std::int64_t append(Entry::Kind kind, std::string_view name = {}) {
    Entry value{};
    value.kind = kind;
    value.name = name;
    objects_.push_back(value);
    return static_cast<std::int64_t>(objects_.size()) - 1;
  }

  std::optional<std::string_view> readUnsharedString(int head) {
    if (head == kTagNil) return std::nullopt;
    return take(readUnsigned(head));
  }

  std::optional<std::string_view> readSharedString(int head) {
    spend();
    if (head == kTagNil) return std::nullopt;
    if (head == kTagNew) {
      const std::optional<std::string_view> string = readUnsharedString(nextHead());
      if (!string) throw Malformed{};
      sharedStrings_.push_back(*string);
      return string;
    }
    return sharedStrings_[static_cast<std::size_t>(tableIndex(head, sharedStrings_.size()))];
  }

  std::string_view readNonNilSharedString(int head) {
    const std::optional<std::string_view> string = readSharedString(head);
    if (!string) throw Malformed{};
    return *string;
  }

  void readCString(int head) {
    if (head == kTagNil) return;
    if (head == kTagNew) {
      append(Entry::Kind::cString, readNonNilSharedString(nextHead()));
      return;
    }
    objectReference(head, [](Entry::Kind kind) { return kind == Entry::Kind::cString; });
  }

  // A class: a chain of new classes (name, version), each followed by its
  // superclass, ending in nil or a reference to a class read before. Returns
  // the table index of the first class, or -1 for nil.
  std::int64_t readClass(int head) {
    std::int64_t first = -1;
    std::int64_t previous = -1;
    while (head == kTagNew) {
      spend();
      const std::string_view name = readNonNilSharedString(nextHead());
      readSigned(nextHead());  // class version
      const std::int64_t index = append(Entry::Kind::objectClass, name);
      if (previous >= 0) entry(previous).superclass = index;
      if (first < 0) first = index;
      previous = index;
      head = nextHead();
    }
    std::int64_t last = -1;
    if (head != kTagNil) {
      last = objectReference(head, [](Entry::Kind kind) { return kind == Entry::Kind::objectClass; });
    }
    if (previous >= 0) entry(previous).superclass = last;
    return first >= 0 ? first : last;
  }

  bool isKindOf(std::int64_t objectClass, std::string_view name) {
    // A hostile chain can refer back into itself; a walk longer than the
    // table has visited some class twice.
    for (std::size_t steps = 0; objectClass >= 0 && steps < objects_.size(); ++steps) {
      const Entry& candidate = entry(objectClass);
      if (candidate.kind != Entry::Kind::objectClass) return false;
      if (candidate.name == name) return true;
      objectClass = candidate.superclass;
    }
    return false;
  }

  // --- Objects and typed values ---

  // An object: nil, a reference to an object read before, or a new object
  // (its class, then groups of typed values up to the end tag). Returns the
  // table index, or -1 for nil.
  std::int64_t readObject(int head, int depth) {
    if (depth > kMaxDepth) throw Malformed{};
    spend();
    if (head == kTagNil) return -1;
    if (head != kTagNew) {
      return objectReference(head, [](Entry::Kind kind) { return kind != Entry::Kind::cString; });
    }
    // The object takes its table entry before its class does.
    const std::int64_t index = append(Entry::Kind::object);
    const std::int64_t objectClass = readClass(nextHead());
    if (objectClass < 0) throw Malformed{};
    entry(index).objectClass = objectClass;

    bool first = true;
    for (int next = nextHead(); next != kTagEndOfObject; next = nextHead()) {
      readTypedValues(next, depth, first ? index : -1);
      first = false;
    }
    return index;
  }

  // A group of values: a type encoding (a shared string that may list several
  // types), then one value of each type. When `owner` is an object index, the
  // first value is recorded in that object.
  void readTypedValues(int head, int depth, std::int64_t owner) {
    std::string_view types = readNonNilSharedString(head);
    if (types.empty()) throw Malformed{};
    while (!types.empty()) {
      const std::size_t length = typeLength(types, depth);
      readValue(types.substr(0, length), depth, owner);
      owner = -1;
      types.remove_prefix(length);
    }
  }

  static std::string_view withoutQualifiers(std::string_view type) {
    const std::size_t start = type.find_first_not_of(kQualifiers);
    return start == std::string_view::npos ? std::string_view{} : type.substr(start);
  }

  // Length of the first complete type at the front of `types`.
  std::size_t typeLength(std::string_view types, int depth) {
    if (depth > kMaxDepth) throw Malformed{};
    spend();
    const std::size_t qualifiers = types.size() - withoutQualifiers(types).size();
    std::size_t at = qualifiers;
    if (at >= types.size()) throw Malformed{};
    switch (types[at]) {
      case '[': {
        at = types.find_first_not_of("0123456789", at + 1);
        if (at == std::string_view::npos) throw Malformed{};
        at += typeLength(types.substr(at), depth + 1);
        if (at >= types.size() || types[at] != ']') throw Malformed{};
        return at + 1;
      }
      case '{': {
        at = types.find_first_of("={}", at + 1);
        if (at == std::string_view::npos || types[at] == '{') throw Malformed{};
        if (types[at] == '=') {
          ++at;
          while (at < types.size() && types[at] != '}') at += typeLength(types.substr(at), depth + 1);
        }
        if (at >= types.size()) throw Malformed{};
        return at + 1;
      }
      default:
        if (std::string_view("cCBsSiIlLqQfd*%:+#@!").find(types[at]) == std::string_view::npos) {
          throw Malformed{};
        }
        return at + 1;
    }
  }

  // Count of an array type "[<count><element>]", and its element type.
  std::pair<std::uint64_t, std::string_view> arrayShape(std::string_view type) {
    std::uint64_t count = 0;
    std::size_t at = 1;
    for (; at < type.size() && type[at] >= '0' && type[at] <= '9'; ++at) {
      count = count * 10 + static_cast<std::uint64_t>(type[at] - '0');
      if (count > UINT32_MAX) throw Malformed{};
    }
    return {count, type.substr(at, type.size() - at - 1)};
  }

  // One value of `type`, a single complete type as measured by typeLength.
  void readValue(std::string_view type, int depth, std::int64_t owner) {
    spend();
    type = withoutQualifiers(type);
    switch (type[0]) {
      case 'c':
      case 'C':
      case 'B':
        take(1);  // characters and booleans are stored as one plain byte
        return;
      case 's':
      case 'i':
      case 'l':
      case 'q': readSigned(nextHead()); return;
      case 'S':
      case 'I':
      case 'L':
      case 'Q': readUnsigned(nextHead()); return;
      case 'f':
      case 'd': {
        const int first = nextHead();
        if (first == kTagFloatingPoint) {
          take(type[0] == 'f' ? 4 : 8);
        } else {
          readSigned(first);
        }
        return;
      }
      case '*': readCString(nextHead()); return;
      case '%':
      case ':': readSharedString(nextHead()); return;
      case '+': {
        const std::optional<std::string_view> bytes = readUnsharedString(nextHead());
        if (owner >= 0 && bytes) entry(owner).firstBytes = bytes;
        return;
      }
      case '#': readClass(nextHead()); return;
      case '@': {
        const std::int64_t object = readObject(nextHead(), depth + 1);
        if (owner >= 0) entry(owner).firstObject = object;
        return;
      }
      case '!': return;  // an ignored field: the type is stored, no value
      case '[': {
        const auto [count, element] = arrayShape(type);
        const std::string_view elementType = withoutQualifiers(element);
        if (elementType == "c" || elementType == "C") {
          take(count);  // byte arrays are stored as plain bytes
          return;
        }
        for (std::uint64_t i = 0; i < count; ++i) readValue(element, depth + 1, -1);
        return;
      }
      case '{': {
        std::size_t at = type.find_first_of("=}");
        if (type[at] == '}') return;
        std::string_view fields = type.substr(at + 1, type.size() - at - 2);
        while (!fields.empty()) {
          const std::size_t length = typeLength(fields, depth + 1);
          readValue(fields.substr(0, length), depth + 1, -1);
          fields.remove_prefix(length);
        }
        return;
      }
      default: throw Malformed{};
    }
  }

  std::string_view bytes_;
  std::size_t position_ = 0;
  std::size_t budget_;
  bool bigEndian_ = false;
  std::vector<std::string_view> sharedStrings_;
  std::vector<Entry> objects_;
};

}  // namespace

std::optional<std::string_view> archivedRootText(std::string_view archive) {
  try {
    return Reader(archive).rootText();
  } catch (const Malformed&) {
    return std::nullopt;
  }
}

}  // namespace quorvel::detail

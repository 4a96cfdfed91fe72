/*
 * Lists the derived images (grid, overlay and identity items) of a HEIF file with their output
 * size, their number of components and whether any component is itself derived, reading the file
 * only through the caller's `read` function. metaBox steps over top-level box headers to load only
 * the `meta` payload; boxesIn splits it, and itemTypes, itemLocations and derivationReferences
 * turn `iinf`, `iloc` and `iref` into maps keyed by item ID. For each grid or overlay, itemStart
 * fetches the first bytes of its data and fromHeader reads the size from them. Any cut-off or
 * malformed structure makes the whole answer nullopt, never a partial list.
 */
#include "transcript/pictures/HeifDerivedImages.h"

#include <algorithm>
#include <map>
#include <string>
#include <string_view>

namespace quorvel::pdf {

namespace {

// Far more than the item descriptions of any photo take.
constexpr std::uint64_t kLargestMetaBox = 16u << 20;
// Top-level boxes looked through for `meta`; a photo has a handful.
constexpr int kMostTopLevelBoxes = 4096;

// Reads big-endian numbers and slices from bytes held in memory, never past
// their end.
class Cursor {
 public:
  explicit Cursor(std::string_view bytes) : bytes_(bytes) {}

  bool empty() const { return at_ == bytes_.size(); }
  std::string_view rest() const { return bytes_.substr(at_); }

  // A number of `width` bytes (0 to 8; 0 reads as 0).
  std::optional<std::uint64_t> number(std::size_t width) {
    // at_ never passes bytes_.size(), so the subtraction cannot wrap; a width of 0 leaves the
    // value 0 and the cursor where it was.
    if (width > 8 || bytes_.size() - at_ < width) return std::nullopt;
    std::uint64_t value = 0;
    // Big-endian fold: bytes 0x01 0x02 give 0x0102, that is 258.
    for (std::size_t i = 0; i < width; ++i) value = (value << 8) | static_cast<unsigned char>(bytes_[at_ + i]);
    at_ += width;
    return value;
  }

  std::optional<std::string_view> take(std::size_t length) {
    if (bytes_.size() - at_ < length) return std::nullopt;
    const std::string_view taken = bytes_.substr(at_, length);
    at_ += length;
    return taken;
  }

 private:
  std::string_view bytes_;
  std::size_t at_ = 0;
};

struct Box {
  std::string_view type;
  std::string_view payload;
};

// The boxes that fill `bytes`; nothing when one is cut off.
std::optional<std::vector<Box>> boxesIn(std::string_view bytes) {
  std::vector<Box> boxes;
  Cursor cursor(bytes);
  while (!cursor.empty()) {
    const std::string_view start = cursor.rest();
    const auto size = cursor.number(4);
    const auto type = cursor.take(4);
    if (!size || !type) return std::nullopt;
    std::uint64_t length = *size;
    std::size_t header = 8;
    // A size of 1 means a 64-bit size follows the type, so the header is 16 bytes; a size of 0
    // means the box runs to the end of `bytes`.
    if (length == 1) {
      const auto large = cursor.number(8);
      if (!large) return std::nullopt;
      length = *large;
      header = 16;
    } else if (length == 0) {
      length = start.size();
    }
    // The size counts the header too: a box of size 20 and type `iinf` has a 12-byte payload, and
    // one claiming more than what is left is refused.
    if (length < header || length > start.size()) return std::nullopt;
    boxes.push_back({*type, start.substr(header, length - header)});
    if (!cursor.take(length - header)) return std::nullopt;
  }
  return boxes;
}

const Box* find(const std::vector<Box>& boxes, std::string_view type) {
  for (const Box& box : boxes) {
    if (box.type == type) return &box;
  }
  return nullptr;
}

// Where an item's data lies (the `iloc` entry).
struct ItemLocation {
  std::uint64_t method = 0;  // 0: in the file, 1: in `idat`
  std::uint64_t baseOffset = 0;
  std::vector<std::pair<std::uint64_t, std::uint64_t>> extents;  // offset, length (0: to the end)
};

std::optional<std::map<std::uint32_t, ItemLocation>> itemLocations(std::string_view payload) {
  Cursor cursor(payload);
  const auto version = cursor.number(1);
  if (!version || *version > 2 || !cursor.take(3)) return std::nullopt;
  const auto sizes = cursor.number(2);  // offset, length, base offset and index sizes, four bits each
  if (!sizes) return std::nullopt;
  // Each size is a nibble of the 16-bit field: 0x4440 gives 4-byte offsets, lengths and base
  // offsets and no index.
  const std::size_t offsetSize = (*sizes >> 12) & 0xF;
  const std::size_t lengthSize = (*sizes >> 8) & 0xF;
  const std::size_t baseOffsetSize = (*sizes >> 4) & 0xF;
  // Only versions 1 and 2 carry an extent index size; in version 0 the low nibble is ignored.
  const std::size_t indexSize = *version >= 1 ? *sizes & 0xF : 0;
  // Version 2 widens the item count and item IDs from 2 to 4 bytes.
  const auto count = cursor.number(*version < 2 ? 2 : 4);
  if (!count) return std::nullopt;
  std::map<std::uint32_t, ItemLocation> locations;
  for (std::uint64_t i = 0; i < *count; ++i) {
    const auto id = cursor.number(*version < 2 ? 2 : 4);
    // Version 0 has no construction method field, so its items count as stored in the file (method
    // 0).
    const auto method = *version >= 1 ? cursor.number(2) : std::optional<std::uint64_t>(0);
    const auto reference = cursor.number(2);
    const auto base = cursor.number(baseOffsetSize);
    const auto extents = cursor.number(2);
    if (!id || !method || !reference || !base || !extents) return std::nullopt;
    // Only the low four bits of the method field hold the construction method.
    ItemLocation location{*method & 0xF, *base, {}};
    for (std::uint64_t e = 0; e < *extents; ++e) {
      // With an index size of 0 the read always succeeds, so only a cut-off entry fails here.
      const bool indexed = cursor.number(indexSize).has_value();
      const auto offset = cursor.number(offsetSize);
      const auto length = cursor.number(lengthSize);
      if (!indexed || !offset || !length) return std::nullopt;
      location.extents.emplace_back(*offset, *length);
    }
    // Data in another file is not this file's to read.
    if (*reference == 0) locations.emplace(static_cast<std::uint32_t>(*id), std::move(location));
  }
  return locations;
}

// Item types by item ID, from `iinf`; items without a type (`infe` before
// version 2) are left out.
std::optional<std::map<std::uint32_t, std::string>> itemTypes(std::string_view payload) {
  Cursor cursor(payload);
  const auto version = cursor.number(1);
  // Skips flags and the entry count (2 bytes in version 0, 4 after); the entries are taken from
  // the boxes that follow, whatever the count says.
  if (!version || !cursor.take(3) || !cursor.number(*version == 0 ? 2 : 4)) return std::nullopt;
  const auto entries = boxesIn(cursor.rest());
  if (!entries) return std::nullopt;
  std::map<std::uint32_t, std::string> types;
  for (const Box& entry : *entries) {
    if (entry.type != "infe") continue;
    Cursor infe(entry.payload);
    const auto entryVersion = infe.number(1);
    if (!entryVersion || !infe.take(3)) return std::nullopt;
    // Earlier `infe` versions carry no item type, so they are skipped rather than failing.
    if (*entryVersion < 2) continue;
    // Version 2 entries have 2-byte IDs, version 3 and later 4-byte ones.
    const auto id = infe.number(*entryVersion == 2 ? 2 : 4);
    // The protection index is read only to reach the item type.
    const bool protection = infe.number(2).has_value();
    const auto type = infe.take(4);
    if (!id || !protection || !type) return std::nullopt;
    types.emplace(static_cast<std::uint32_t>(*id), std::string(*type));
  }
  return types;
}

// The images each derived image is made of, from the `dimg` references.
std::optional<std::map<std::uint32_t, std::vector<std::uint32_t>>> derivationReferences(std::string_view payload) {
  Cursor cursor(payload);
  const auto version = cursor.number(1);
  if (!version || !cursor.take(3)) return std::nullopt;
  // Reference IDs are 2 bytes in version 0 and 4 bytes otherwise.
  const std::size_t idSize = *version == 0 ? 2 : 4;
  const auto references = boxesIn(cursor.rest());
  if (!references) return std::nullopt;
  std::map<std::uint32_t, std::vector<std::uint32_t>> made;
  for (const Box& reference : *references) {
    if (reference.type != "dimg") continue;
    Cursor entry(reference.payload);
    const auto from = entry.number(idSize);
    const auto count = entry.number(2);
    if (!from || !count) return std::nullopt;
    // Several `dimg` boxes from the same item append to one list rather than replacing it.
    auto& targets = made[static_cast<std::uint32_t>(*from)];
    for (std::uint64_t i = 0; i < *count; ++i) {
      const auto to = entry.number(idSize);
      if (!to) return std::nullopt;
      targets.push_back(static_cast<std::uint32_t>(*to));
    }
  }
  return made;
}

bool isDerived(std::string_view type) { return type == "grid" || type == "iovl" || type == "iden"; }

// The first `length` bytes of an item's data (fewer when it is shorter).
std::optional<std::string> itemStart(const ItemLocation& location, std::string_view idat, const ReadFileBytes& read,
                                     std::uint64_t fileSize, std::size_t length) {
  std::string data;
  for (const auto& [offset, extentLength] : location.extents) {
    // Extents are joined in order until `length` bytes are gathered.
    if (data.size() >= length) break;
    const std::uint64_t start = location.baseOffset + offset;
    const std::uint64_t available = location.method == 0 ? fileSize : idat.size();
    // A sum smaller than baseOffset means the addition wrapped, and a start past the file or
    // `idat` is refused.
    if (start < location.baseOffset || start > available) return std::nullopt;
    // An extent length of 0 reaches to the end of the file or of `idat`.
    const std::uint64_t wanted = extentLength == 0 ? available - start : extentLength;
    if (wanted > available - start) return std::nullopt;
    // With length 18 and extents of 10 and 20 bytes, this takes 10, then 8.
    const auto take = static_cast<std::size_t>(std::min<std::uint64_t>(wanted, length - data.size()));
    if (location.method == 1) {
      data += idat.substr(static_cast<std::size_t>(start), take);
    } else if (location.method == 0) {
      std::string part(take, '\0');
      if (!read(start, part.data(), take)) return std::nullopt;
      data += part;
    } else {
      // Methods other than 0 and 1 make the whole item unreadable.
      return std::nullopt;  // data made from another item's
    }
  }
  return data;
}

// The output size a grid or overlay header gives, with a grid's tile count.
std::optional<DerivedImage> fromHeader(std::string_view type, std::string_view header) {
  Cursor cursor(header);
  const auto version = cursor.number(1);
  const auto flags = cursor.number(1);
  if (!version || *version != 0 || !flags) return std::nullopt;
  DerivedImage image;
  if (type == "grid") {
    const auto rows = cursor.number(1);
    const auto columns = cursor.number(1);
    if (!rows || !columns) return std::nullopt;
    // The two bytes hold rows and columns minus one: values 1 and 2 give 2 × 3 = 6 tiles.
    image.components = static_cast<std::size_t>((*rows + 1) * (*columns + 1));
  } else if (!cursor.take(8)) {  // an overlay's fill colour
    return std::nullopt;
  }
  // Bit 0 of the flags selects 4-byte output sizes; otherwise they are 2 bytes.
  const std::size_t width = (*flags & 1) != 0 ? 4 : 2;
  const auto outputWidth = cursor.number(width);
  const auto outputHeight = cursor.number(width);
  if (!outputWidth || !outputHeight) return std::nullopt;
  image.width = *outputWidth;
  image.height = *outputHeight;
  return image;
}

// The `meta` box's payload (past its version and flags).
std::optional<std::string> metaBox(const ReadFileBytes& read, std::uint64_t fileSize) {
  std::uint64_t at = 0;
  // at never passes fileSize, since each box is checked to fit, so the remaining count cannot
  // wrap; the loop stops when fewer than 8 bytes are left or after kMostTopLevelBoxes boxes.
  for (int box = 0; box < kMostTopLevelBoxes && fileSize - at >= 8; ++box) {
    unsigned char header[16];
    if (!read(at, header, 8)) return std::nullopt;
    Cursor cursor(std::string_view(reinterpret_cast<const char*>(header), 8));
    // The cursor holds exactly the 8 bytes read, so neither read can fail and dereferencing is
    // sound.
    std::uint64_t length = *cursor.number(4);
    const std::string_view type = *cursor.take(4);
    std::uint64_t headerLength = 8;
    if (length == 1) {
      if (fileSize - at < 16 || !read(at + 8, header + 8, 8)) return std::nullopt;
      length = *Cursor(std::string_view(reinterpret_cast<const char*>(header + 8), 8)).number(8);
      headerLength = 16;
    } else if (length == 0) {
      length = fileSize - at;
    }
    if (length < headerLength || length > fileSize - at) return std::nullopt;
    if (type == "meta") {
      // The 4 bytes skipped past the header are the box's version and flags, so a `meta` box needs
      // at least that much.
      if (length > kLargestMetaBox || length < headerLength + 4) return std::nullopt;
      std::string payload(static_cast<std::size_t>(length - headerLength - 4), '\0');
      if (!read(at + headerLength + 4, payload.data(), payload.size())) return std::nullopt;
      return payload;
    }
    at += length;
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::vector<DerivedImage>> readDerivedImages(const ReadFileBytes& read, std::uint64_t fileSize) {
  const std::optional<std::string> meta = metaBox(read, fileSize);
  if (!meta) return std::nullopt;
  const auto boxes = boxesIn(*meta);
  if (!boxes) return std::nullopt;
  const Box* iinf = find(*boxes, "iinf");
  // A missing box gives an empty map and so no items of that kind, while a malformed one gives
  // nullopt and fails the whole read below.
  const auto types = iinf ? itemTypes(iinf->payload) : std::map<std::uint32_t, std::string>();
  const Box* iloc = find(*boxes, "iloc");
  const auto locations = iloc ? itemLocations(iloc->payload) : std::map<std::uint32_t, ItemLocation>();
  const Box* iref = find(*boxes, "iref");
  const auto references =
      iref ? derivationReferences(iref->payload) : std::map<std::uint32_t, std::vector<std::uint32_t>>();
  if (!types || !locations || !references) return std::nullopt;
  const Box* idat = find(*boxes, "idat");

  std::vector<DerivedImage> images;
  for (const auto& [id, type] : *types) {
    if (!isDerived(type)) continue;
    DerivedImage image;
    // An identity item has no header of its own, so its size stays at DerivedImage's defaults.
    if (type != "iden") {
      const auto location = locations->find(id);
      if (location == locations->end()) return std::nullopt;
      // A grid's header takes at most 12 bytes, an overlay's 18 before its offsets.
      const auto header = itemStart(location->second, idat ? idat->payload : std::string_view(), read, fileSize, 18);
      const auto described = header ? fromHeader(type, *header) : std::nullopt;
      if (!described) return std::nullopt;
      image = *described;
    }
    const auto made = references->find(id);
    if (made != references->end()) {
      // A grid keeps the tile count from its header; overlays and identity items count their
      // references instead.
      if (type != "grid") image.components = made->second.size();
      for (const std::uint32_t component : made->second) {
        const auto componentType = types->find(component);
        // A component whose type is unknown or not derived does not set the flag.
        if (componentType != types->end() && isDerived(componentType->second)) image.ofDerivedImages = true;
      }
    }
    images.push_back(image);
  }
  return images;
}

}  // namespace quorvel::pdf

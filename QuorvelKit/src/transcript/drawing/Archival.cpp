/*
 * Turns the information dictionary of a cairo-written PDF into an XMP packet and adds it, with an
 * sRGB output intent, to the catalog so that the document claims PDF/A-2b. claimArchival edits
 * only the catalog and makes its new objects through the NewObjects it is given. makeArchival does
 * the same for a whole loaded document and then removes interpolation from every stream. xmpDate
 * converts the PDF dates for the packet.
 */
#include "transcript/drawing/Archival.h"

#include <qpdf/Buffer.hh>
#include <qpdf/QPDFObjectHandle.hh>

#include <cctype>
#include <cstddef>

#include "transcript/drawing/NewObjects.h"
#include "transcript/drawing/QpdfDocuments.h"

namespace quorvel {
extern const unsigned char kSrgbProfile[];
extern const std::size_t kSrgbProfile_SIZE;
}  // namespace quorvel

namespace quorvel::pdf {

namespace {

// Escapes the four characters that would break the packet's markup or a quoted attribute; every
// other byte, including UTF-8 sequences, is copied unchanged.
std::string xmlEscaped(const std::string& text) {
  std::string escaped;
  for (const char c : text) {
    switch (c) {
      case '&': escaped += "&amp;"; break;
      case '<': escaped += "&lt;"; break;
      case '>': escaped += "&gt;"; break;
      case '"': escaped += "&quot;"; break;
      default: escaped += c;
    }
  }
  return escaped;
}

// Returns empty when the dictionary is missing or the entry is absent or not a string, so
// metadataPacket leaves that property out.
std::string infoText(QPDFObjectHandle info, const char* key) {
  if (!info.isDictionary()) return {};
  QPDFObjectHandle value = info.getKey(key);
  return value.isString() ? value.getUTF8Value() : std::string();
}

// The XMP packet of the information entries. Entries the dictionary lacks are
// left out, as a reader compares only those present.
std::string metadataPacket(QPDFObjectHandle info) {
  std::string properties;
  // Title and description use the language-alternative form with a single x-default entry; the
  // other properties are plain elements.
  const auto language = [&properties](const char* name, const std::string& value) {
    if (value.empty()) return;
    properties += std::string("   <") + name + "><rdf:Alt><rdf:li xml:lang=\"x-default\">" + xmlEscaped(value) +
                  "</rdf:li></rdf:Alt></" + name + ">\n";
  };
  const auto simple = [&properties](const char* name, const std::string& value) {
    if (value.empty()) return;
    properties += std::string("   <") + name + ">" + xmlEscaped(value) + "</" + name + ">\n";
  };
  simple("dc:format", "application/pdf");
  language("dc:title", infoText(info, "/Title"));
  language("dc:description", infoText(info, "/Subject"));
  simple("xmp:CreatorTool", infoText(info, "/Creator"));
  simple("xmp:CreateDate", xmpDate(infoText(info, "/CreationDate")));
  simple("xmp:ModifyDate", xmpDate(infoText(info, "/ModDate")));
  simple("pdf:Producer", infoText(info, "/Producer"));
  // These two properties name the part and conformance level the document claims, which together
  // make PDF/A-2b.
  simple("pdfaid:part", "2");
  simple("pdfaid:conformance", "B");
  return "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n"
         "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">\n"
         " <rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n"
         "  <rdf:Description rdf:about=\"\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\"\n"
         "    xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\" xmlns:pdf=\"http://ns.adobe.com/pdf/1.3/\"\n"
         "    xmlns:pdfaid=\"http://www.aiim.org/pdfa/ns/id/\">\n" +
         properties +
         "  </rdf:Description>\n"
         " </rdf:RDF>\n"
         "</x:xmpmeta>\n"
         "<?xpacket end=\"w\"?>";
}

QPDFObjectHandle outputIntent(NewObjects& objects) {
  // The profile bytes are compressed here and the stream is marked FlateDecode, with /N 3 for the
  // three components of RGB.
  QPDFObjectHandle profile = objects.stream(QPDFObjectHandle::parse("<< /N 3 /Filter /FlateDecode >>"),
                                            std::string(bytesOf(*compressed(kSrgbProfile, kSrgbProfile_SIZE))));
  QPDFObjectHandle intent = QPDFObjectHandle::newDictionary();
  intent.replaceKey("/Type", QPDFObjectHandle::newName("/OutputIntent"));
  intent.replaceKey("/S", QPDFObjectHandle::newName("/GTS_PDFA1"));
  intent.replaceKey("/OutputConditionIdentifier", QPDFObjectHandle::newString("sRGB IEC61966-2.1"));
  intent.replaceKey("/Info", QPDFObjectHandle::newString("sRGB IEC61966-2.1"));
  intent.replaceKey("/RegistryName", QPDFObjectHandle::newString("http://www.color.org"));
  intent.replaceKey("/DestOutputProfile", profile);
  return objects.object(intent);
}

}  // namespace

std::string xmpDate(const std::string& pdfDate) {
  // A leading "D:" is skipped when present. The digits lambda consumes a fixed number of ASCII
  // digits at p and moves p past them, or returns empty without moving p.
  std::size_t p = pdfDate.rfind("D:", 0) == 0 ? 2 : 0;
  const auto digits = [&](std::size_t count) {
    if (p + count > pdfDate.size()) return std::string();
    for (std::size_t i = 0; i < count; ++i) {
      if (!std::isdigit(static_cast<unsigned char>(pdfDate[p + i]))) return std::string();
    }
    p += count;
    return pdfDate.substr(p - count, count);
  };
  const std::string year = digits(4);
  if (year.empty()) return {};
  std::string date = year;
  const char* separators[] = {"-", "-", "T", ":", ":"};
  // Each further two-digit part is joined with its separator, and the first missing part ends the
  // date, so "D:2024011512" gives "2024-01-15T12".
  for (const char* separator : separators) {
    const std::string part = digits(2);
    if (part.empty()) return date;
    date += separator + part;
  }
  if (p < pdfDate.size() && pdfDate[p] == 'Z') return date + "Z";
  if (p < pdfDate.size() && (pdfDate[p] == '+' || pdfDate[p] == '-')) {
    const char sign = pdfDate[p++];
    const std::string hours = digits(2);
    if (hours.empty()) return date;
    // The apostrophe after the hours is optional. Minutes default to "00", so "+05" gives
    // "+05:00", and anything after the minutes is ignored.
    if (p < pdfDate.size() && pdfDate[p] == '\'') ++p;
    const std::string minutes = digits(2);
    return date + sign + hours + ":" + (minutes.empty() ? "00" : minutes);
  }
  return date;
}

void claimArchival(QPDF& document, NewObjects& objects) {
  QPDFObjectHandle root = document.getRoot();
  // The packet is read from the trailer's Info dictionary, so that dictionary must already hold
  // its final entries when this runs.
  root.replaceKey("/Metadata", objects.stream(QPDFObjectHandle::parse("<< /Type /Metadata /Subtype /XML >>"),
                                              metadataPacket(document.getTrailer().getKey("/Info"))));
  root.replaceKey("/OutputIntents", QPDFObjectHandle::newArray({outputIntent(objects)}));
  QPDFObjectHandle names = root.getKey("/Names");
  if (names.isDictionary()) {
    // Removing these name trees drops the document-level scripts and attached files that the
    // archival format does not allow.
    names.removeKey("/JavaScript");
    names.removeKey("/EmbeddedFiles");
  }
}

void removeInterpolation(QPDFObjectHandle& object) {
  // cairo asks for smooth scaling of every picture, which the format forbids;
  // readers scale them their own way instead.
  if (object.isStream() && object.getDict().hasKey("/Interpolate")) object.getDict().removeKey("/Interpolate");
}

void makeArchival(QPDF& document) {
  DocumentObjects objects(document);
  claimArchival(document, objects);
  for (QPDFObjectHandle& object : document.getAllObjects()) removeInterpolation(object);
}

}  // namespace quorvel::pdf

#include "results/xml_writer.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

#include "base/ansi_utf8.h"
#include "base/number_format.h"

namespace results {
namespace {

// The first and last day the date-time type knows: 0001-01-01 and 9999-12-31.
constexpr double kMinDateTime = -693593.0;
constexpr double kMaxDateTime = 2958466.0;

void AppendDigits(std::string& out, int value, int width) {
  std::string digits = base::IntToStr(value);
  if (static_cast<int>(digits.size()) < width) out.append(width - digits.size(), '0');
  out += digits;
}

// The text of a simple property, or false when the property is not written (empty text, zero
// date-time). A text property is seen where it is kept; other kinds are formatted into `scratch`.
bool SimpleValue(const PropertyInfo& property, const TPersistent& object, std::string& scratch,
                 std::string_view& text) {
  std::string& value = scratch;
  switch (property.kind) {
    case PropertyKind::Text:
      text = property.getText(object);
      return !text.empty();
    case PropertyKind::Integer:
      value = base::IntToStr(property.getInteger(object));
      text = value;
      return true;
    case PropertyKind::Flag:
      text = property.getFlag(object) ? "1" : "0";
      return true;
    case PropertyKind::Enumeration: {
      const int ordinal = property.getOrdinal(object);
      if (ordinal < 0 || ordinal >= static_cast<int>(property.enumNames.size())) {
        throw XmlError("Ung\xFCltiger Wert " + base::IntToStr(ordinal) + " der Eigenschaft " +
                       std::string(property.name) + ".");
      }
      text = property.enumNames[static_cast<std::size_t>(ordinal)];
      return true;
    }
    case PropertyKind::DateTime: {
      const base::DateTime dateTime = property.getDateTime(object);
      if (dateTime == 0) return false;
      if (!TryFormatXmlDateTime(dateTime, value)) {
        throw XmlError("Ung\xFCltiges Datum in der Eigenschaft " + std::string(property.name) + ".");
      }
      text = value;
      return true;
    }
    case PropertyKind::Object:
    case PropertyKind::Collection:
      break;
  }
  return false;
}

void AppendEscapedText(std::string& out, std::string_view text);
void AppendEscapedAttribute(std::string& out, std::string_view text);

void AppendLineStart(std::string& out, int depth) {
  // One append for the break and the indentation of the usual depths (the document has ten levels).
  static constexpr std::string_view kBreakAndIndent = "\r\n                                        ";
  const std::size_t length = 2 + static_cast<std::size_t>(depth) * 2;
  if (length <= kBreakAndIndent.size()) {
    out.append(kBreakAndIndent.data(), length);
    return;
  }
  out += "\r\n";
  out.append(static_cast<std::size_t>(depth) * 2, ' ');
}

// The document is written straight into its text. An element whose content turns out empty is taken
// back, so that an object or collection with nothing to show leaves no element.
class ElementWriter {
 public:
  ElementWriter(std::string& out, TPropsFormat format) : out_(out), format_(format) {}

  // Writes the element `name` for `object` (and its items when `collection` is set) at `depth`. Without
  // `always`, an element with neither attributes nor children is left out; returns whether it was written.
  bool Write(std::string_view name, const TPersistent& object, const TCollection* collection, int depth,
             bool always) {
    const std::size_t start = out_.size();
    out_ += '<';
    out_ += name;
    bool attributes = false;
    if (format_ == TPropsFormat::pfAttributes) attributes = WriteAttributes(object);
    bool children = WriteChildren(object, depth);
    if (collection != nullptr) {
      for (int i = 0; i < collection->Count(); ++i) {
        // Every item is written, even one without anything to show.
        OpenChild(children, depth);
        Write("o", collection->Item(i), nullptr, depth + 1, true);
      }
    }
    if (children) {
      AppendLineStart(out_, depth);
      out_ += "</";
      out_ += name;
      out_ += '>';
      return true;
    }
    if (!attributes && !always) {
      out_.resize(start);
      return false;
    }
    out_ += " />";
    return true;
  }

 private:
  bool WriteAttributes(const TPersistent& object) {
    bool any = false;
    for (const PropertyInfo& property : object.Properties()) {
      if (property.kind == PropertyKind::Object || property.kind == PropertyKind::Collection) continue;
      std::string_view value;
      if (!SimpleValue(property, object, scratch_, value)) continue;
      out_ += ' ';
      out_ += property.name;
      out_ += "=\"";
      AppendEscapedAttribute(out_, value);
      out_ += '"';
      any = true;
    }
    return any;
  }

  // Closes the start tag before the first child and starts the child's line.
  void OpenChild(bool& children, int depth) {
    if (!children) out_ += '>';
    children = true;
    AppendLineStart(out_, depth + 1);
  }

  bool WriteChildren(const TPersistent& object, int depth) {
    bool children = false;
    for (const PropertyInfo& property : object.Properties()) {
      if (property.kind == PropertyKind::Object || property.kind == PropertyKind::Collection) {
        const TPersistent* sub = nullptr;
        const TCollection* items = nullptr;
        if (property.kind == PropertyKind::Object) {
          sub = property.getObject(object);
          if (sub == nullptr) continue;
        } else {
          items = property.getCollection(object);
          sub = items;
        }
        const std::size_t mark = out_.size();
        const bool before = children;
        OpenChild(children, depth);
        if (!Write(property.name, *sub, items, depth + 1, false)) {
          out_.resize(mark);
          children = before;
        }
        continue;
      }
      if (format_ == TPropsFormat::pfAttributes) continue;
      std::string_view value;
      if (!SimpleValue(property, object, scratch_, value)) continue;
      OpenChild(children, depth);
      out_ += '<';
      out_ += property.name;
      out_ += '>';
      AppendEscapedText(out_, value);
      out_ += "</";
      out_ += property.name;
      out_ += '>';
    }
    return children;
  }

  std::string& out_;
  TPropsFormat format_;
  std::string scratch_;  // reused for every formatted simple value
};

bool ReadDigits(std::string_view text, std::size_t& pos, std::size_t count, int& value) {
  if (pos + count > text.size()) return false;
  value = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const char c = text[pos + i];
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  pos += count;
  return true;
}

bool ReadTime(std::string_view text, std::size_t& pos, base::DateTime& value) {
  int hour = 0, minute = 0, second = 0, millisecond = 0;
  if (!ReadDigits(text, pos, 2, hour) || pos >= text.size() || text[pos++] != ':' ||
      !ReadDigits(text, pos, 2, minute)) {
    return false;
  }
  if (pos < text.size() && text[pos] == ':') {
    ++pos;
    if (!ReadDigits(text, pos, 2, second)) return false;
    if (pos < text.size() && text[pos] == '.') {
      ++pos;
      std::size_t digits = 0;
      int scale = 100;
      while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9' && digits < 3) {
        millisecond += (text[pos] - '0') * scale;
        scale /= 10;
        ++pos;
        ++digits;
      }
      if (digits == 0) return false;
    }
  }
  return base::TryEncodeTime(hour, minute, second, millisecond, value);
}

}  // namespace

bool TryFormatXmlDateTime(base::DateTime value, std::string& text) {
  if (!std::isfinite(value) || value < kMinDateTime || value >= kMaxDateTime) return false;
  const base::DateTimeParts parts = base::DecodeDateTime(value);
  const bool noDate = parts.year == 1899 && parts.month == 12 && parts.day == 30;
  const bool noTime = parts.hour == 0 && parts.minute == 0 && parts.second == 0 && parts.millisecond == 0;
  text.clear();
  if (!noDate || noTime) {
    AppendDigits(text, parts.year, 4);
    text += '-';
    AppendDigits(text, parts.month, 2);
    text += '-';
    AppendDigits(text, parts.day, 2);
  }
  if (!noTime) {
    if (!noDate) text += 'T';
    AppendDigits(text, parts.hour, 2);
    text += ':';
    AppendDigits(text, parts.minute, 2);
    text += ':';
    AppendDigits(text, parts.second, 2);
    text += '.';
    AppendDigits(text, parts.millisecond, 3);
  }
  return true;
}

bool TryParseXmlDateTime(std::string_view text, base::DateTime& value) {
  std::size_t pos = 0;
  base::DateTime date = 0;
  base::DateTime time = 0;
  if (text.size() >= 3 && text[2] == ':') {
    if (!ReadTime(text, pos, time)) return false;
  } else {
    int year = 0, month = 0, day = 0;
    if (!ReadDigits(text, pos, 4, year) || pos >= text.size() || text[pos++] != '-' ||
        !ReadDigits(text, pos, 2, month) || pos >= text.size() || text[pos++] != '-' ||
        !ReadDigits(text, pos, 2, day) || !base::TryEncodeDate(year, month, day, date)) {
      return false;
    }
    if (pos < text.size() && text[pos] == 'T') {
      ++pos;
      if (!ReadTime(text, pos, time)) return false;
    }
  }
  if (pos != text.size()) return false;
  // Before 1899-12-30 the time of day counts away from zero, like the date part.
  value = date < 0 ? date - time : date + time;
  return true;
}

namespace {
// The five characters both forms write as entities; false for every other byte.
bool AppendEntity(std::string& out, char c) {
  switch (c) {
    case '"':
      out += "&quot;";
      return true;
    case '&':
      out += "&amp;";
      return true;
    case '\'':
      out += "&apos;";
      return true;
    case '<':
      out += "&lt;";
      return true;
    case '>':
      out += "&gt;";
      return true;
    default:
      return false;
  }
}

// XML 1.0 has no form for the control characters other than TAB, LF and CR, not even as character
// references; a parser rejects the whole file. Toris data can carry them (0x19 in names), so they are
// left out.
bool IsUnwritableControl(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return byte < 0x20 && c != '\t' && c != '\n' && c != '\r';
}

// True for the bytes either form writes other than as they are: the five entities and the controls.
constexpr std::array<bool, 256> kNeedsEscape = [] {
  std::array<bool, 256> table{};
  for (int c = 0; c < 0x20; ++c) table[static_cast<std::size_t>(c)] = true;
  for (const char c : {'"', '&', '\'', '<', '>'}) table[static_cast<unsigned char>(c)] = true;
  return table;
}();

bool NeedsEscape(char c) {
  return kNeedsEscape[static_cast<unsigned char>(c)];
}

// The length of the run from `from` on that is copied unchanged.
std::size_t PlainRun(std::string_view text, std::size_t from) {
  std::size_t end = from;
  while (end < text.size() && !NeedsEscape(text[end])) ++end;
  return end - from;
}

void AppendEscapedText(std::string& out, std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const std::size_t plain = PlainRun(text, i);
    out.append(text.data() + i, plain);
    i += plain;
    if (i == text.size()) break;
    const char c = text[i];
    if (AppendEntity(out, c) || IsUnwritableControl(c)) continue;
    if (c == '\n') {
      out += "\r\n";
    } else if (c == '\r') {
      // CR LF is one line break and stays one; a lone CR would read back as a line feed.
      if (i + 1 < text.size() && text[i + 1] == '\n') {
        out += "\r\n";
        ++i;
      } else {
        out += "&#13;";
      }
    } else {
      out += c;
    }
  }
}

void AppendEscapedAttribute(std::string& out, std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const std::size_t plain = PlainRun(text, i);
    out.append(text.data() + i, plain);
    i += plain;
    if (i == text.size()) break;
    const char c = text[i];
    if (AppendEntity(out, c) || IsUnwritableControl(c)) continue;
    if (c == '\n') {
      out += "&#10;";
    } else if (c == '\r') {
      out += "&#13;";
    } else if (c == '\t') {
      out += "&#9;";
    } else {
      out += c;
    }
  }
}

}  // namespace

std::string EscapeXmlText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  AppendEscapedText(out, text);
  return out;
}

std::string EscapeXmlAttribute(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  AppendEscapedAttribute(out, text);
  return out;
}

std::string WriteXmlDocument(const TXmlSerializable& object, TPropsFormat format) {
  std::string text = "<data PropFormat=\"";
  text += format == TPropsFormat::pfAttributes ? "attr" : "node";
  text += "\">";
  AppendLineStart(text, 1);
  ElementWriter(text, format).Write(object.ClassName(), object, nullptr, 1, true);
  AppendLineStart(text, 0);
  text += "</data>";
  return base::Cp1252ToUtf8(text);
}

}  // namespace results

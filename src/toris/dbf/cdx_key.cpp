#include "toris/dbf/cdx_key.h"

#include <algorithm>
#include <bit>
#include <optional>

#include "toris/dbf/cdx_index.h"
#include "toris/dbf/cdx_util.h"
#include "toris/dbf/xbase_expression.h"

namespace toris::dbf {

namespace cdx {

std::string EncodeNumberKey(double value) {
  if (value == 0) value = 0;  // -0 and +0 share one key
  uint64_t bits = std::bit_cast<uint64_t>(value);
  if ((bits >> 63) == 0) {
    bits |= uint64_t{1} << 63;
  } else {
    bits = ~bits;
  }
  std::string key(8, '\0');
  for (int i = 0; i < 8; ++i) key[i] = static_cast<char>(bits >> (56 - 8 * i));
  return key;
}

std::string FitCharacterKey(std::string text, uint16_t keyLength) {
  text.resize(keyLength, ' ');
  return text;
}

std::vector<Entry> ComputeTagEntries(const CdxKeyMaker& maker, bool unique, CdxRecords records) {
  std::vector<Entry> entries;
  entries.reserve(records.size());
  for (size_t i = 0; i < records.size(); ++i) {
    const uint32_t recno = static_cast<uint32_t>(i + 1);
    if (!maker.Admits(records[i], recno)) continue;
    entries.push_back({maker.Key(records[i], recno), recno, 0});
  }
  std::sort(entries.begin(), entries.end(),
            [](const Entry& a, const Entry& b) { return CompareEntries(a, b) < 0; });
  if (unique) {
    auto last = std::unique(entries.begin(), entries.end(),
                            [](const Entry& a, const Entry& b) { return a.key == b.key; });
    entries.erase(last, entries.end());
  }
  return entries;
}

}  // namespace cdx

struct CdxKeyMaker::Impl {
  std::string fileName;
  std::string tagName;
  uint16_t keyLength = 0;
  Expression key;
  std::optional<Expression> filter;
};

namespace {

Expression ParseFor(const std::string& text, const RecordLayout& layout, const std::string& fileName,
                    const std::string& tagName) {
  try {
    return Expression::Parse(text, layout);
  } catch (const DbfError& e) {
    cdx::Fail(fileName,
              "Ausdruck \"" + text + "\" von Tag " + tagName + " kann nicht ausgewertet werden: " + e.what());
  }
}

}  // namespace

CdxKeyMaker::CdxKeyMaker(const CdxTagInfo& tag, const RecordLayout& layout, const std::string& fileName)
    : impl_(new Impl{fileName, tag.name, tag.keyLength,
                     ParseFor(tag.keyExpression, layout, fileName, tag.name), std::nullopt}) {
  const ValueType type = impl_->key.ResultType();
  if ((type == ValueType::Numeric || type == ValueType::Date) && tag.keyLength != 8) {
    cdx::Fail(fileName, "Tag " + tag.name +
                            ": Schl\xFC"
                            "ssell\xE4"
                            "nge " +
                            cdx::Dec(tag.keyLength) + " passt nicht zu einem numerischen Ausdruck");
  }
  if (type == ValueType::Logical && tag.keyLength != 1) {
    cdx::Fail(fileName, "Tag " + tag.name +
                            ": Schl\xFC"
                            "ssell\xE4"
                            "nge " +
                            cdx::Dec(tag.keyLength) + " passt nicht zu einem logischen Ausdruck");
  }
  if (tag.hasFor || !tag.forExpression.empty()) {
    impl_->filter = ParseFor(tag.forExpression, layout, fileName, tag.name);
    if (impl_->filter->ResultType() != ValueType::Logical) {
      cdx::Fail(fileName, "FOR-Bedingung von Tag " + tag.name + " ist kein logischer Ausdruck");
    }
  }
}

CdxKeyMaker::~CdxKeyMaker() = default;
CdxKeyMaker::CdxKeyMaker(CdxKeyMaker&&) noexcept = default;
CdxKeyMaker& CdxKeyMaker::operator=(CdxKeyMaker&&) noexcept = default;

bool CdxKeyMaker::Admits(RecordBytes record, uint32_t recno) const {
  if (!impl_->filter) return true;
  return impl_->filter->Evaluate(record, recno).logical;
}

std::string CdxKeyMaker::Key(RecordBytes record, uint32_t recno) const {
  const Value value = impl_->key.Evaluate(record, recno);
  switch (value.type) {
    case ValueType::Character:
      return cdx::FitCharacterKey(value.text, impl_->keyLength);
    case ValueType::Numeric:
    case ValueType::Date:
      return cdx::EncodeNumberKey(value.number);
    case ValueType::Logical:
      return value.logical ? "T" : "F";
  }
  return {};
}

uint8_t CdxKeyMaker::PadByte() const {
  const ValueType type = impl_->key.ResultType();
  return type == ValueType::Numeric || type == ValueType::Date ? 0 : ' ';
}

}  // namespace toris::dbf

#include "convert_file.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "buffer/byte_buffer.h"
#include "convert.h"
#include "decode.h"
#include "platform/file.h"
#include "sheet/sheet.h"
#include "utf8.h"

namespace semicsv {
namespace {

// What the read hands each part to: it learns the text's form from the first bytes. Text in
// UTF-16 or UTF-32 is turned into UTF-8 part by part, over the part itself, so that the buffer
// holds little more than the UTF-8 text; text taken as bytes is checked for UTF-8. With the
// usual delimiters (which map each byte by itself) each part is then converted as soon as it is
// read, while it is still in the cache, rather than in a second pass over it all.
class PartReader {
  static constexpr size_t kSlice = size_t{16} << 10;

 public:
  // `map` false leaves the bytes as they are read, for a conversion that must see the text
  // itself rather than its mapped bytes.
  PartReader(ByteBuffer* buffer, const std::string& delimiter, bool map)
      : buffer_(buffer),
        delimiter_(delimiter),
        maps_bytes_(map && MapsBytes(delimiter)),
        // A delimiter byte at or above 0x80 (only a byte-string command line can give one)
        // would change what the check sees: then the check comes first.
        check_after_map_(delimiter.size() != 1 || static_cast<unsigned char>(delimiter[0]) < 0x80) {
  }

  size_t operator()(char* data, size_t size) {
    read_ += size;
    if (!form_) {
      content_ += size;
      form_ = FormFromMark(buffer_->data(), read_, false);
      return form_ ? Begin() : content_;
    }
    return Take(data, size);
  }

  /// After the whole file was read; the buffer's size is then the content's.
  void Finish() {
    if (!form_) {
      form_ = FormFromMark(buffer_->data(), read_, true);
      Begin();
    }
    buffer_->set_size(content_);
  }

  TextForm form() const { return *form_; }
  bool maps_bytes() const { return maps_bytes_; }
  uint64_t FirstInvalid() { return checker_.Finish(); }
  /// For UTF-16 and UTF-32: why the text is not well-formed, or nothing.
  std::optional<std::string> DecodeError() { return decoder_->Finish(left_); }
  /// For UTF-16 and UTF-32: the characters of the text.
  uint64_t Characters() const { return decoder_->characters(); }

 private:
  // The form is known: the bytes held so far are taken as the first part.
  size_t Begin() {
    const size_t held = content_;
    content_ = 0;
    if (*form_ == TextForm::kBytes) return Take(buffer_->data(), held);
    decoder_.emplace(*form_);
    const size_t mark = MarkSize(*form_);
    return Take(buffer_->data() + mark, held - mark);
  }

  // The part data[0, size), which lies at or behind the content's end; returns where the read
  // puts the next part.
  size_t Take(char* data, size_t size) {
    if (decoder_) {
      // The bytes that the last part's end cut from a unit lie in front of this part, at the
      // content's end.
      const size_t in_offset = static_cast<size_t>(data - buffer_->data()) - left_;
      size += left_;
      const size_t needed = content_ + TextDecoder::MaxOutput(size);
      if (needed > buffer_->capacity()) {
        buffer_->Reserve(std::max(needed, buffer_->capacity() / 2 * 3));
      }
      char* const out = buffer_->data() + content_;
      const size_t written = decoder_->Decode(buffer_->data() + in_offset, size, out, &left_);
      if (maps_bytes_) MapBytes(out, written, delimiter_);
      content_ += written;
      return content_ + left_;
    }
    // A slice at a time: the map checks on its way whether a slice is UTF-8 by itself, and one
    // that it cannot tell (a character cut at its end, or a wrong byte) is checked again, with
    // what the slices around it hold, from the first-level cache rather than the second.
    for (size_t at = 0; at < size; at += kSlice) {
      char* const slice = data + at;
      const size_t length = std::min(kSlice, size - at);
      if (!maps_bytes_) {
        checker_.Add(slice, length);
      } else if (!check_after_map_) {
        checker_.Add(slice, length);
        MapBytes(slice, length, delimiter_);
      } else if (MapBytesAndCheck(slice, length, delimiter_) == TextFound::kUnsure) {
        checker_.Add(slice, length);
      } else {
        checker_.AddWellFormed(length);
      }
    }
    return content_ += size;
  }

  ByteBuffer* const buffer_;
  const std::string& delimiter_;
  const bool maps_bytes_;
  const bool check_after_map_;
  std::optional<TextForm> form_;
  size_t read_ = 0;     // bytes of the file
  size_t content_ = 0;  // the buffer's content: the file's bytes, or their UTF-8
  Utf8Checker checker_;
  std::optional<TextDecoder> decoder_;
  size_t left_ = 0;  // the bytes of a unit that a part's end cut, in front of the next part
};

}  // namespace

bool MostlyUtf8(const char* data, size_t size) {
  const auto* p = reinterpret_cast<const unsigned char*>(data);
  uint64_t characters = 0;  // well-formed sequences of several bytes
  uint64_t invalid = 0;     // bytes in none
  size_t i = 0;
  while (i < size) {
    // Eight ASCII bytes at a time: most of any text.
    uint64_t word;
    if (size - i >= 8 && (std::memcpy(&word, p + i, 8), (word & 0x8080808080808080u) == 0)) {
      i += 8;
      continue;
    }
    if (p[i] < 0x80) {
      ++i;
      continue;
    }
    const size_t length = CharacterLength(p + i, size - i);
    if (length > 1) {
      ++characters;
      i += length;
    } else {
      ++invalid;
      ++i;
    }
  }
  return characters > 3 * invalid;
}

std::string NotUtf8Warning(uint64_t first_invalid) {
  return "input file is not UTF-8, so a spreadsheet will show its non-ASCII letters wrongly: "
         "invalid byte at offset " +
         std::to_string(first_invalid);
}

std::string ConversionFailure::Message() const {
  return (step == Step::kWrite ? "error while writing output file: "
                               : "error while reading input file: ") +
         reason;
}

namespace {

// The read that both conversions share: the file read whole into `input`, its text learnt and,
// where it is UTF-16, UTF-32 or in the caller's code page, turned into UTF-8 in `input` or
// `decoded`. Returns the buffer that holds the text, or nothing with the failure set.
ByteBuffer* ReadText(const std::string& inputFilePath, PartReader* reader, ByteBuffer* input,
                     ByteBuffer* decoded, const LegacyReader& read_legacy,
                     Conversion* conversion, const FileIdentity& same_as = {}) {
  if (const auto error = ReadWholeFile(inputFilePath, input, std::ref(*reader), same_as)) {
    conversion->failure = {
        error->replaced ? ConversionFailure::Step::kReplaced : ConversionFailure::Step::kRead,
        error->Message()};
    return nullptr;
  }
  reader->Finish();
  if (reader->form() != TextForm::kBytes) {
    if (const auto reason = reader->DecodeError()) {
      conversion->failure = {ConversionFailure::Step::kRead,
                             "read " + inputFilePath + ": " + *reason};
      return nullptr;
    }
    conversion->text = MarkSize(reader->form()) == 2 ? InputText::kUtf16 : InputText::kUtf32;
  } else if (const uint64_t invalid = reader->FirstInvalid(); invalid < input->size()) {
    conversion->text = InputText::kNotUtf8;
    conversion->first_invalid = invalid;
    // The code page's text goes into a second buffer, and the first one is given back before
    // the conversion, which may double the second one's length.
    if (read_legacy && !MostlyUtf8(input->data(), input->size()) &&
        read_legacy(input->data(), input->size(), decoded)) {
      conversion->text = InputText::kCodePage;
      input->Clear();
      return decoded;
    }
  }
  return input;
}

}  // namespace

Conversion ConvertFile(const std::string& inputFilePath, const std::string& outputFilePath,
                       const std::string& inputDelimiter, const LegacyReader& read_legacy) {
  Conversion conversion;
  ByteBuffer inputFileData;
  ByteBuffer decoded;
  PartReader reader(&inputFileData, inputDelimiter, true);
  ByteBuffer* const text =
      ReadText(inputFilePath, &reader, &inputFileData, &decoded, read_legacy, &conversion);
  if (text == nullptr) return conversion;

  // Decoded text is well-formed, and the decoder counted its characters: the empty delimiter's
  // result then needs no room beyond a byte for each (Chinese text takes 2 bytes of UTF-16 and
  // 3 of UTF-8 for each, so 2 * size + 1 would be three times the input).
  const uint64_t most_characters =
      reader.form() != TextForm::kBytes ? reader.Characters() : UINT64_MAX;
  const std::string_view output = reader.maps_bytes()
                                      ? FinishMappedBuffer(*text)
                                      : ConvertBuffer(*text, inputDelimiter, most_characters);
  if (const auto error = WriteWholeFile(outputFilePath, output.data(), output.size())) {
    conversion.failure = {ConversionFailure::Step::kWrite, error->Message()};
  }
  return conversion;
}

Conversion ConvertFileForSheet(
    const std::string& inputFilePath, NewFile* output_file, char inputDelimiter, char decimalMark,
    const LegacyReader& read_legacy, SheetCounts* counts,
    const std::function<bool(const char* data, size_t size)>& written_before,
    const FileIdentity& input) {
  Conversion conversion;
  ByteBuffer inputFileData;
  ByteBuffer decoded;
  const std::string delimiter(1, inputDelimiter);
  PartReader reader(&inputFileData, delimiter, false);
  ByteBuffer* const text = ReadText(inputFilePath, &reader, &inputFileData, &decoded, read_legacy,
                                    &conversion, input);
  if (text == nullptr) return conversion;
  // Written over the input, so that a large file is held once: only what the result runs
  // ahead of the input (dates that grow, quotes added) is held apart, and put behind it.
  std::vector<SheetPart> parts =
      ConvertSheetInParts(text->data(), text->size(), inputDelimiter, decimalMark, counts);
  const size_t size = SheetPartsSize(parts);
  if (size > ByteBuffer::kFrontRoom + text->capacity()) {
    text->Reserve(size - ByteBuffer::kFrontRoom);
  }
  JoinSheetParts(text->data(), &parts);
  char* const output = text->data() - ByteBuffer::kFrontRoom;
  if (written_before && written_before(output, size)) {
    conversion.unwritten = true;
    return conversion;
  }
  if (const auto error = output_file->Write(output, size)) {
    conversion.failure = {ConversionFailure::Step::kWrite, error->Message()};
  }
  return conversion;
}

}  // namespace semicsv

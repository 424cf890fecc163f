#include "convert_file.h"

#include "buffer/byte_buffer.h"
#include "convert.h"
#include "platform/file.h"

namespace semicsv {

std::optional<std::string> ConvertFile(const std::string& inputFilePath,
                                       const std::string& outputFilePath,
                                       const std::string& inputDelimiter) {
  ByteBuffer inputFileData;
  // The usual delimiters map each byte by itself: each part of the file is converted as soon
  // as it is read, while it is still in the cache, rather than in a second pass over it all.
  const bool maps_bytes = MapsBytes(inputDelimiter);
  OnRead map_part;
  if (maps_bytes) {
    map_part = [&inputDelimiter](char* data, size_t size) { MapBytes(data, size, inputDelimiter); };
  }
  if (const auto error = ReadWholeFile(inputFilePath, &inputFileData, map_part)) {
    return "error while reading input file: " + error->Message();
  }

  const std::string_view output =
      maps_bytes ? FinishMappedBuffer(inputFileData) : ConvertBuffer(inputFileData, inputDelimiter);
  if (const auto error = WriteWholeFile(outputFilePath, output.data(), output.size())) {
    return "error while writing output file: " + error->Message();
  }
  return std::nullopt;
}

}  // namespace semicsv

#include "platform/record_writer.h"

#include "platform/failure.h"

namespace zemvar {
namespace {

constexpr std::size_t kCapacity = std::size_t{64} * 1024;

}  // namespace

RecordWriter::~RecordWriter() {
  if (!created()) return;
  try {
    flush();
  } catch (const Failure&) {
    // The failure that ends the run is already on its way; this one would
    // only hide it.
  }
}

void RecordWriter::create() {
  file_ = createNew(name_);
  buffer_.reserve(kCapacity);
}

void RecordWriter::append(std::string_view record) {
  if (buffer_.size() + record.size() > kCapacity) flush();
  buffer_.append(record);
}

void RecordWriter::flush() {
  if (buffer_.empty()) return;
  // Emptied first: after a failed write nothing is tried again.
  std::string pending = std::move(buffer_);
  buffer_.clear();
  writeAll(file_, pending, name_);
  buffer_ = std::move(pending);
  buffer_.clear();
}

void RecordWriter::close() {
  flush();
  closeFile(file_, name_);
}

}  // namespace zemvar

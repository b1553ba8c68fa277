#include "platform/record_writer.h"

#include "platform/system_error.h"

namespace zemvar {
namespace {

constexpr std::size_t kCapacity = std::size_t{64} * 1024;

}  // namespace

// Nothing is reported: the failure that ends the run is already on its way,
// and one of this write would only hide it.
RecordWriter::~RecordWriter() {
  if (created()) (void)writeAll(file_, buffer_);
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
  if (SystemError error = writeAll(file_, pending)) failSystem("write", name_, error);
  buffer_ = std::move(pending);
  buffer_.clear();
}

void RecordWriter::close() {
  flush();
  closeFile(file_, name_);
}

}  // namespace zemvar

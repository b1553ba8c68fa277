#pragma once

#include <string>
#include <string_view>
#include <utility>

#include "platform/file.h"
#include "platform/file_name.h"

namespace zemvar {

// A new file written in whole records through a buffer of 64 KiB: each
// write takes only whole records, and a failed one leaves none of its bytes
// (writeAll), so that the file always ends at a whole record, even when the
// disk fills up. What is still buffered when the writer goes out of scope,
// as on a failure or a break, is written out if it can be, and the file is
// closed.
class RecordWriter {
 public:
  explicit RecordWriter(FileName name) : name_(std::move(name)) {}
  RecordWriter(const RecordWriter&) = delete;
  RecordWriter& operator=(const RecordWriter&) = delete;
  ~RecordWriter();

  // Creates the file, which must not exist yet.
  void create();
  bool created() const { return file_.native() != kNoHandle; }

  // Adds one record to the buffer, writing out the buffer first when the
  // record would not fit.
  void append(std::string_view record);

  // Writes out the buffer.
  void flush();

  // Writes out the buffer and closes the file, reporting a failure.
  void close();

 private:
  FileHandle file_;
  FileName name_;
  std::string buffer_;
};

}  // namespace zemvar

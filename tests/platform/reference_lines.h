#pragma once

#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace zemvar::test {

// The text lines of a file's bytes, found one byte at a time the plainest
// way, as the yardstick for the fast readers.
struct ReferenceLines {
  std::vector<std::string> lines;   // NUL bytes dropped
  std::vector<bool> endedByCr;      // per line: false only for a last line without end
  std::vector<std::size_t> starts;  // per line: offset of its first byte
  std::vector<std::size_t> ends;    // per line: offset just past its CR
  std::size_t ended = 0;            // of the lines, those ended by a CR
  bool tooLong = false;             // reading stopped at a line over the limit
};

inline ReferenceLines referenceLines(std::string_view bytes, std::size_t limit = 32766) {
  ReferenceLines result;
  bytes = bytes.substr(0, bytes.find('\x1a'));
  std::string line;
  bool begun = false;        // a byte of the current line has been seen
  bool afterEndCr = false;   // the previous byte was a CR that ended a line
  bool afterTextLf = false;  // the previous byte was a LF inside a line
  std::size_t at = 0;
  std::size_t start = 0;  // of the current line
  auto finish = [&](bool byCr) {
    if (line.size() > limit) {
      result.tooLong = true;
      return false;
    }
    result.lines.push_back(line);
    result.endedByCr.push_back(byCr);
    result.starts.push_back(start);
    result.ends.push_back(at);
    result.ended += byCr;
    line.clear();
    begun = false;
    start = at;
    return true;
  };
  for (char c : bytes) {
    ++at;
    if (afterEndCr && c == '\n') {
      afterEndCr = false;
      start = at;
      continue;
    }
    afterEndCr = false;
    if (c == '\r' && !afterTextLf) {
      if (!finish(true)) return result;
      afterEndCr = true;
      continue;
    }
    begun = true;
    if (c != '\0') line += c;
    afterTextLf = c == '\n';
  }
  if (begun) finish(false);
  return result;
}

// At least `size` bytes made of the pieces that matter to the rules, so
// that CR, LF, NUL and asterisks fall on every position of a block or a
// buffer, in every neighbourhood. With a `longest` above 0, also now and
// then a run of text of about that many characters, a long run of NUL bytes
// or a Ctrl-Z.
inline std::string trickyBytes(std::mt19937& random, std::size_t size, std::size_t longest = 0) {
  static const std::string_view pieces[] = {
      "\r",       "\n",   "\r\n", "\n\r",   "\r\n\r\n",
      "\n\r\n\r", "\r\r", "\n\n", "*",      "*****",
      "****",     "a",    "xyz",  " *****", std::string_view("*\0**\0**", 7)};
  constexpr std::size_t kPieces = sizeof pieces / sizeof pieces[0];
  std::string bytes;
  while (bytes.size() < size) {
    std::size_t pick = random() % (kPieces + 3);
    if (pick < kPieces) {
      bytes += pieces[pick];
    } else if (pick == kPieces) {
      bytes += '\0';
    } else if (longest == 0 || random() % 200 != 0) {
      bytes.append(random() % 150, static_cast<char>('b' + random() % 3));
    } else if (random() % 20 == 0) {
      bytes += '\x1a';
    } else if (random() % 2 == 0) {
      bytes += "x\r" + std::string(longest - random() % 2, 'L') + "\r";
    } else {
      bytes.append(random() % 2 == 0 ? 40000 : 300000, '\0');
    }
  }
  return bytes;
}

// Bytes as most caller logs hold them: no NUL byte and no CR directly after
// a LF, yet with text LFs, lone CRs, empty lines, lines that begin with
// asterisks or have them elsewhere, and now and then a line of thousands of
// characters.
inline std::string plainBytes(std::mt19937& random, std::size_t size) {
  static const std::string_view pieces[] = {
      "\r", "\r\n", "\r\n", "\n", "*", "*****", "****", "a", " *****", "***** Node 1 *********"};
  constexpr std::size_t kPieces = sizeof pieces / sizeof pieces[0];
  std::string bytes;
  while (bytes.size() < size) {
    std::size_t pick = random() % (kPieces + 1);
    std::string piece(pick < kPieces ? pieces[pick] : "");
    if (pick == kPieces)
      piece.assign(random() % 50 == 0 ? 3000 + random() % 6000 : random() % 100, 'q');
    if (!bytes.empty() && bytes.back() == '\n' && piece.starts_with('\r')) bytes += 'x';
    bytes += piece;
  }
  return bytes;
}

// Plain lines of a caller log with, now and then, one of the things that
// take a fast scan off its quick way dropped in: a text CR, a LF CR LF CR
// chain, empty lines, NUL bytes, a line that begins with asterisks after
// NUL bytes, a Ctrl-Z, or a line just within or just over the limit, some
// of them padded with NUL bytes; so that each falls in every place of
// chunks kilobytes long.
inline std::string unevenBytes(std::mt19937& random, std::size_t size) {
  static const std::string_view rare[] = {"a\n\rb",
                                          "\n\r\n\rc",
                                          "\r\n\r\n",
                                          "\r\r",
                                          "\n\n\r",
                                          "\n",
                                          "*****",
                                          "***** Node 2 *a",
                                          std::string_view("\0\0\0", 3),
                                          std::string_view("x\0\r\n", 4),
                                          std::string_view("\0*****", 6),
                                          std::string_view("**\0***", 6),
                                          "\x1a"};
  constexpr std::size_t kRare = sizeof rare / sizeof rare[0];
  std::string bytes;
  while (bytes.size() < size) {
    std::size_t pick = random() % 400;
    if (pick < kRare) {
      if (pick + 1 == kRare && random() % 4 != 0) continue;  // Ctrl-Z rarer still
      bytes += rare[pick];
    } else if (pick == kRare) {
      std::string line(32766 + random() % 2, 'L');
      if (random() % 2 == 0) line.insert(random() % line.size(), random() % 9000, '\0');
      bytes += "x\r" + line + "\r\n";
    } else {
      bytes.append(random() % 90, static_cast<char>('a' + random() % 26));
      bytes += random() % 4 == 0 ? "\r" : "\r\n";
    }
  }
  return bytes;
}

}  // namespace zemvar::test

// The least that zemvar's passes over a caller log can cost: the file read
// once from its start (the copy pass reads only the last call again), in
// reads of the line reader's size into a buffer whose addresses agree with
// the file offsets, and with --count every CR of it counted, 32 bytes a
// step, which is all the work of the quick scan of a plain log but for its
// look for a Ctrl-Z, a CR right after a LF and a NUL byte. Prints the
// count, so that the work cannot be left out.
//
// usage: one_read FILE [--count]

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>

#include "platform/line_reader.h"

#if defined(__x86_64__)
#include <immintrin.h>

namespace {

[[gnu::target("avx2")]] std::uint64_t countCrs(const char* p, std::size_t n) {
  std::uint64_t total = 0;
  std::size_t at = 0;
  const __m256i cr = _mm256_set1_epi8('\r');
  while (at + 32 <= n) {
    // 128 steps at most, so that no byte counter overflows.
    __m256i counts = _mm256_setzero_si256();
    for (std::size_t steps = 0; steps < 128 && at + 32 <= n; ++steps, at += 32)
      counts = _mm256_sub_epi8(
          counts,
          _mm256_cmpeq_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + at)), cr));
    __m256i sums = _mm256_sad_epu8(counts, _mm256_setzero_si256());
    total +=
        static_cast<std::uint64_t>(_mm256_extract_epi64(sums, 0) + _mm256_extract_epi64(sums, 1) +
                                   _mm256_extract_epi64(sums, 2) + _mm256_extract_epi64(sums, 3));
  }
  for (; at < n; ++at) total += p[at] == '\r';
  return total;
}

}  // namespace
#else
namespace {
std::uint64_t countCrs(const char* p, std::size_t n) {
  std::uint64_t total = 0;
  for (std::size_t at = 0; at < n; ++at) total += p[at] == '\r';
  return total;
}
}  // namespace
#endif

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3 || (argc == 3 && std::strcmp(argv[2], "--count") != 0)) {
    std::fprintf(stderr, "usage: one_read FILE [--count]\n");
    return 2;
  }
  const bool count = argc == 3;
  constexpr std::size_t kSize = zemvar::kReadBufferSize;
  constexpr std::size_t kAlign = 64;
  std::unique_ptr<char[]> storage(new char[kSize + kAlign]);
  char* buffer =
      storage.get() + (kAlign - reinterpret_cast<std::uintptr_t>(storage.get()) % kAlign) % kAlign;
  std::uint64_t crs = 0;
  int fd = ::open(argv[1], O_RDONLY);
  if (fd < 0) {
    std::perror(argv[1]);
    return 1;
  }
  for (ssize_t n; (n = ::read(fd, buffer, kSize)) != 0;) {
    if (n < 0) {
      std::perror(argv[1]);
      return 1;
    }
    if (count) crs += countCrs(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  std::printf("%llu\n", static_cast<unsigned long long>(crs));
  return 0;
}

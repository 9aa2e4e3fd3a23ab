#pragma once
// The generator's own random numbers: SplitMix64 and integer arithmetic only, so that a seed gives the
// same show with every compiler and standard library (the std distributions differ between them).

#include <cstdint>
#include <string>
#include <vector>

namespace demo_show {

class Random {
 public:
  explicit Random(uint64_t seed) : state_(seed) {}

  uint64_t Next() {
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // 0 .. n-1 (n > 0).
  int Below(int n) { return static_cast<int>(((Next() >> 32) * static_cast<uint64_t>(n)) >> 32); }
  // lo .. hi, both included.
  int Between(int lo, int hi) { return lo + Below(hi - lo + 1); }
  // True in `percent` of the calls.
  bool Chance(int percent) { return Below(100) < percent; }
  // A value lo .. hi in steps of 1/scale (e.g. scale 100: two decimals), as an integer count of steps
  // divided afterwards, so that no floating-point rounding of the generator itself enters the tables.
  double Steps(int lo, int hi, int scale) { return static_cast<double>(Between(lo, hi)) / scale; }
  template <typename T>
  const T& Pick(const std::vector<T>& items) {
    return items[static_cast<size_t>(Below(static_cast<int>(items.size())))];
  }
  // A random permutation of 0 .. n-1.
  std::vector<int> Permutation(int n) {
    std::vector<int> order(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) order[static_cast<size_t>(i)] = i;
    for (int i = n - 1; i > 0; --i) {
      int j = Below(i + 1);
      std::swap(order[static_cast<size_t>(i)], order[static_cast<size_t>(j)]);
    }
    return order;
  }
  // A text of `count` decimal digits.
  std::string Digits(int count) {
    std::string text;
    for (int i = 0; i < count; ++i) text += static_cast<char>('0' + Below(10));
    return text;
  }
  // An independent stream, so that adding data in one place does not shift every later value.
  Random Fork(uint64_t salt) { return Random(Next() ^ (salt * 0xD6E8FEB86659FD93ull)); }

 private:
  uint64_t state_;
};

}  // namespace demo_show

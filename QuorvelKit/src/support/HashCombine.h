// Combines field hashes in order, for the std::hash specialisations of the
// plain value types.
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <vector>

namespace quorvel::detail {

// Folds each added hash into seed_ in call order, so the same fields in another order generally
// hash differently.
class HashCombiner {
 public:
  template <typename T>
  HashCombiner& add(const T& value) {
    mix(std::hash<T>{}(value));
    return *this;
  }

  template <typename T>
  HashCombiner& add(const std::optional<T>& value) {
    // The presence flag comes first, so an empty optional differs from one that holds a value.
    mix(value.has_value() ? 1 : 0);
    if (value) add(*value);
    return *this;
  }

  template <typename T>
  HashCombiner& add(const std::vector<T>& values) {
    // The count comes first, so two vectors added in a row are told apart from another split of
    // the same elements.
    mix(values.size());
    for (const auto& value : values) add(value);
    return *this;
  }

  template <typename K, typename V>
  HashCombiner& add(const std::map<K, V>& values) {
    mix(values.size());
    for (const auto& [key, value] : values) add(key).add(value);
    return *this;
  }

  std::size_t value() const { return seed_; }

 private:
  void mix(std::size_t h) { seed_ ^= h + 0x9e3779b97f4a7c15ULL + (seed_ << 6) + (seed_ >> 2); }
  std::size_t seed_ = 0;
};

}  // namespace quorvel::detail

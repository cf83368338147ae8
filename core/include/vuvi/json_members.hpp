#pragma once
// The members of a JSON object as the core keeps them: in the order they
// came, with a hash index beside the list once the object grows past a few
// members. Adding or finding a member then costs the same in an object of a
// hundred thousand members (a hostile drone's answer) as in a small one,
// where a plain ordered list would make reading such an answer quadratic.
#include <algorithm>
#include <bit>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace vuvi {

// A hash of member names keyed with a random number drawn once per process,
// so that nobody can choose names that all land in one slot of the index.
std::uint64_t member_name_hash(std::string_view name) noexcept;

// The object type of vuvi::Json (nlohmann's ObjectType parameter): the same
// interface as nlohmann's ordered_map, without its linear search.
template <class Key, class T, class IgnoredLess = std::less<Key>,
          class Allocator = std::allocator<std::pair<const Key, T>>>
class JsonMembers {
 public:
  using key_type = Key;
  using mapped_type = T;
  using value_type = std::pair<const Key, T>;
  using Container = std::vector<value_type, Allocator>;
  using allocator_type = Allocator;
  using iterator = typename Container::iterator;
  using const_iterator = typename Container::const_iterator;
  using size_type = typename Container::size_type;
  using difference_type = typename Container::difference_type;
  using reference = value_type&;
  using const_reference = const value_type&;
  using key_compare = std::equal_to<>;

  // Lookups by anything that reads as text besides the key type itself.
  template <class K>
  static constexpr bool is_other_key =
      std::is_convertible_v<const K&, std::string_view> && !std::is_same_v<std::remove_cvref_t<K>, Key>;

  JsonMembers() = default;
  explicit JsonMembers(const Allocator& alloc) : items_(alloc) {}
  template <class It>
  JsonMembers(It first, It last, const Allocator& alloc = Allocator()) : items_(alloc) {
    insert(first, last);
  }
  JsonMembers(std::initializer_list<value_type> init, const Allocator& alloc = Allocator()) : items_(alloc) {
    insert(init.begin(), init.end());
  }

  iterator begin() noexcept { return items_.begin(); }
  iterator end() noexcept { return items_.end(); }
  const_iterator begin() const noexcept { return items_.begin(); }
  const_iterator end() const noexcept { return items_.end(); }
  const_iterator cbegin() const noexcept { return items_.cbegin(); }
  const_iterator cend() const noexcept { return items_.cend(); }
  size_type size() const noexcept { return items_.size(); }
  bool empty() const noexcept { return items_.empty(); }
  size_type max_size() const noexcept { return std::min<size_type>(items_.max_size(), kMaxMembers); }

  void clear() noexcept {
    items_.clear();
    slots_.clear();
  }

  // A new member goes last; an existing one keeps its place and its value.
  std::pair<iterator, bool> emplace(const key_type& key, T&& value) { return emplace_new(key, std::move(value)); }
  std::pair<iterator, bool> emplace(key_type&& key, T&& value) { return emplace_new(std::move(key), std::move(value)); }
  template <class K>
    requires is_other_key<K>
  std::pair<iterator, bool> emplace(K&& key, T&& value) {
    return emplace_new(std::forward<K>(key), std::move(value));
  }

  T& operator[](const key_type& key) { return emplace(key, T{}).first->second; }
  template <class K>
    requires is_other_key<K>
  T& operator[](K&& key) {
    return emplace(std::forward<K>(key), T{}).first->second;
  }
  const T& operator[](const key_type& key) const { return at(key); }
  template <class K>
    requires is_other_key<K>
  const T& operator[](K&& key) const {
    return at(key);
  }

  T& at(const key_type& key) { return checked(find(key))->second; }
  template <class K>
    requires is_other_key<K>
  T& at(K&& key) {
    return checked(find(key))->second;
  }
  const T& at(const key_type& key) const { return checked(find(key))->second; }
  template <class K>
    requires is_other_key<K>
  const T& at(K&& key) const {
    return checked(find(key))->second;
  }

  iterator find(const key_type& key) { return at_position(position_of(key)); }
  template <class K>
    requires is_other_key<K>
  iterator find(K&& key) {
    return at_position(position_of(key));
  }
  const_iterator find(const key_type& key) const { return at_position(position_of(key)); }
  template <class K>
    requires is_other_key<K>
  const_iterator find(K&& key) const {
    return at_position(position_of(key));
  }

  size_type count(const key_type& key) const { return position_of(key) == kAbsent ? 0 : 1; }
  template <class K>
    requires is_other_key<K>
  size_type count(K&& key) const {
    return position_of(key) == kAbsent ? 0 : 1;
  }

  size_type erase(const key_type& key) { return erase_named(key); }
  template <class K>
    requires is_other_key<K>
  size_type erase(K&& key) {
    return erase_named(key);
  }
  iterator erase(iterator pos) { return erase(pos, std::next(pos)); }
  // Linear in the size, as removing from the middle of a list is.
  iterator erase(iterator first, iterator last) {
    const auto offset = std::distance(items_.begin(), first);
    if (first == last) return first;
    // The names are const, so the members that stay are moved into a new list.
    Container rest(items_.get_allocator());
    rest.reserve(items_.size() - static_cast<size_type>(std::distance(first, last)));
    for (auto it = items_.begin(); it != first; ++it) rest.emplace_back(std::move(*it));
    for (auto it = last; it != items_.end(); ++it) rest.emplace_back(std::move(*it));
    items_.swap(rest);
    rebuild_index();
    return items_.begin() + offset;
  }

  std::pair<iterator, bool> insert(value_type&& value) { return emplace_new(value.first, std::move(value.second)); }
  std::pair<iterator, bool> insert(const value_type& value) { return emplace_new(value.first, T(value.second)); }
  // Members already present keep their values, as in a map.
  template <class It>
    requires std::is_convertible_v<typename std::iterator_traits<It>::iterator_category, std::input_iterator_tag>
  void insert(It first, It last) {
    for (; first != last; ++first) {
      const auto& [key, value] = *first;
      emplace_new(key, T(value));
    }
  }

  friend bool operator==(const JsonMembers& a, const JsonMembers& b) { return a.items_ == b.items_; }
  friend auto operator<=>(const JsonMembers& a, const JsonMembers& b) { return a.items_ <=> b.items_; }

 private:
  // Up to this many members a scan is as quick as the index and needs no memory.
  static constexpr size_type kScanUpTo = 8;
  static constexpr size_type kFirstSlots = 64;
  static constexpr size_type kAbsent = static_cast<size_type>(-1);
  // Slots hold 32-bit positions; no document comes near this.
  static constexpr size_type kMaxMembers = 0x7fffffff;

  Container items_;
  // Empty while the object is small; otherwise a power of two, at most half
  // full: 0 is a free slot, anything else a member's position plus one.
  std::vector<std::uint32_t> slots_;

  static std::string_view name_of(const Key& key) { return std::string_view(key); }

  iterator checked(iterator it) {
    if (it == items_.end()) throw std::out_of_range("key not found");
    return it;
  }
  const_iterator checked(const_iterator it) const {
    if (it == items_.end()) throw std::out_of_range("key not found");
    return it;
  }

  iterator at_position(size_type position) {
    return position == kAbsent ? items_.end() : items_.begin() + static_cast<difference_type>(position);
  }
  const_iterator at_position(size_type position) const {
    return position == kAbsent ? items_.end() : items_.begin() + static_cast<difference_type>(position);
  }

  template <class K>
  size_type position_of(const K& key_in) const {
    const std::string_view key(key_in);
    if (slots_.empty()) {
      for (size_type i = 0; i < items_.size(); ++i) {
        if (name_of(items_[i].first) == key) return i;
      }
      return kAbsent;
    }
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t slot = member_name_hash(key) & mask;; slot = (slot + 1) & mask) {
      const std::uint32_t taken = slots_[slot];
      if (taken == 0) return kAbsent;
      if (name_of(items_[taken - 1].first) == key) return taken - 1;
    }
  }

  template <class K>
  std::pair<iterator, bool> emplace_new(K&& key, T&& value) {
    if (size_type found = position_of(key); found != kAbsent) return {at_position(found), false};
    if (items_.size() >= kMaxMembers) throw std::length_error("too many members in one JSON object");
    // Room in the index first: a failure then leaves both lists as they were.
    const size_type wanted = items_.size() + 1;
    if (wanted > kScanUpTo && slots_.size() < 2 * wanted) {
      index_into(std::max(kFirstSlots, std::bit_ceil(4 * wanted)));
    }
    items_.emplace_back(std::forward<K>(key), std::move(value));
    if (!slots_.empty()) place(items_.size() - 1);
    return {std::prev(items_.end()), true};
  }

  template <class K>
  size_type erase_named(const K& key) {
    size_type found = position_of(key);
    if (found == kAbsent) return 0;
    erase(at_position(found));
    return 1;
  }

  void place(size_type position) {
    const std::size_t mask = slots_.size() - 1;
    std::size_t slot = member_name_hash(name_of(items_[position].first)) & mask;
    while (slots_[slot] != 0) slot = (slot + 1) & mask;
    slots_[slot] = static_cast<std::uint32_t>(position + 1);
  }

  // A fresh index of `count` slots over the current members.
  void index_into(size_type count) {
    std::vector<std::uint32_t> fresh(count, 0);
    slots_.swap(fresh);
    for (size_type i = 0; i < items_.size(); ++i) place(i);
  }

  void rebuild_index() {
    if (items_.size() <= kScanUpTo) {
      slots_.clear();
      slots_.shrink_to_fit();
    } else {
      index_into(std::max(kFirstSlots, std::bit_ceil(4 * items_.size())));
    }
  }
};

}  // namespace vuvi

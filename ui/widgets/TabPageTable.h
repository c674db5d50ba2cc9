// The page table of a tab host (TabSheet.h), without its window: up to 19
// pages in the order they were added, and the page shown.
#pragma once

#include <vector>

template <class Page>
class TabPageTable {
 public:
  static constexpr int kMaxPages = 19;

  // False when the table is full (the page is not taken).
  bool Add(Page page) {
    if (Count() >= kMaxPages) return false;
    pages_.push_back(std::move(page));
    return true;
  }
  int Count() const { return static_cast<int>(pages_.size()); }
  Page& At(int index) { return pages_[static_cast<size_t>(index)]; }
  const Page& At(int index) const { return pages_[static_cast<size_t>(index)]; }

  // The page shown (0 until another is chosen).
  int Current() const { return current_; }
  // -1 for an index outside the table; otherwise the page shown before,
  // and the index becomes the page shown.
  int Select(int index) {
    if (index < 0 || index >= Count()) return -1;
    const int before = current_;
    current_ = index;
    return before;
  }

 private:
  std::vector<Page> pages_;
  int current_ = 0;
};

// One axis of the string grid, columns or rows: which cells show, where they stand and which
// cell a pixel falls in, from the cell counts, the scroll position and the viewport's extent.
// The header cells (the first `fixed`) stay in place; the body scrolls by whole cells, so the
// scroll value counts body cells scrolled away. Positions are 64-bit, since a far cell of a
// table with 2147483647 rows lies far outside the viewport.
//
// Columns of FeldA for N = 10 (one header column) in a viewport 361 pixels wide, scrolled by 2:
//
//   GridAxis a{.fixed = 1, .count = 11, .scroll = 2, .extent = 361, .pitch = 65};
//   a.firstVisible() -> 3     a.fullyVisible() -> 4     a.lastVisible() -> 7 (partly shown)
//   a.position(0) -> 0        a.position(3) -> 65       a.position(1) -> -65 (scrolled away)
//   a.at(64) -> 0             a.at(65) -> 3             a.at(300) -> 6      a.at(-1) -> nullopt
#pragma once

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>
#include <utility>

namespace gauss {

struct GridAxis {
  std::int32_t fixed = 0;   // header cells, before the body
  std::int32_t count = 0;   // all cells, the header ones included
  std::int32_t scroll = 0;  // body cells scrolled away: the scroll bar's value
  std::int64_t extent = 0;  // the viewport's width (height) in pixels
  std::int64_t pitch = 1;   // a cell and its grid line, in pixels

  std::int32_t last() const { return count - 1; }
  std::int64_t bodyCount() const { return std::int64_t{count} - fixed; }
  // Pixels taken by the header cells.
  std::int64_t fixedExtent() const { return fixed * pitch; }

  // The first body cell in view.
  std::int32_t firstVisible() const { return fixed + scroll; }
  // Body cells that fit whole beside the headers; at least 1, so paging always moves.
  std::int64_t fullyVisible() const {
    return std::max<std::int64_t>(1, (extent - fixedExtent()) / pitch);
  }
  // The last body cell that shows at least partly.
  std::int32_t lastVisible() const {
    const std::int64_t room = extent - fixedExtent();
    const std::int64_t shown = room <= 0 ? 0 : (room + pitch - 1) / pitch;
    return static_cast<std::int32_t>(std::min<std::int64_t>(last(), firstVisible() + shown - 1));
  }
  // Whether a cell of the table is in view: a header cell always, a body cell while scrolled
  // into the viewport.
  bool isVisible(std::int32_t index) const {
    if (index < 0 || index > last()) {
      return false;
    }
    return index < fixed || (index >= firstVisible() && index <= lastVisible());
  }

  // Calls f(index) for every cell in view, in order: the header cells, then the body cells
  // from the scroll position to the viewport's edge.
  template <typename F>
  void forEachVisible(F&& f) const {
    for (std::int32_t i = 0; i < fixed; ++i) {
      f(i);
    }
    const std::int32_t lastShown = lastVisible();
    for (std::int32_t i = firstVisible(); i <= lastShown; ++i) {
      f(i);
    }
  }

  // The cell's left (top) edge in viewport coordinates; negative or past the viewport for a
  // body cell scrolled out of view.
  std::int64_t position(std::int32_t index) const {
    if (index < fixed) {
      return index * pitch;
    }
    return fixedExtent() + (std::int64_t{index} - firstVisible()) * pitch;
  }
  // The cell under a pixel; nothing before the viewport or past the last cell.
  std::optional<std::int32_t> at(std::int64_t pixel) const {
    if (pixel < 0) {
      return std::nullopt;
    }
    const std::int64_t fixedPixels = fixedExtent();
    const std::int64_t index =
        pixel < fixedPixels ? pixel / pitch : firstVisible() + (pixel - fixedPixels) / pitch;
    if (index > last()) {
      return std::nullopt;
    }
    return static_cast<std::int32_t>(index);
  }

  // The visible cells of [lo, hi], header and body parts joined: the first and last of them,
  // or first > last when none of them shows.
  std::pair<std::int32_t, std::int32_t> visibleSpan(std::int32_t lo, std::int32_t hi) const {
    std::int32_t first = std::numeric_limits<std::int32_t>::max();
    std::int32_t lastShown = std::numeric_limits<std::int32_t>::min();
    if (lo < fixed) {
      first = std::max(lo, 0);
      lastShown = std::min(hi, fixed - 1);
    }
    const std::int32_t bodyLo = std::max(lo, firstVisible());
    const std::int32_t bodyHi = std::min(hi, lastVisible());
    if (bodyLo <= bodyHi) {
      first = std::min(first, bodyLo);
      lastShown = std::max(lastShown, bodyHi);
    }
    return {first, lastShown};
  }

  // The scroll bar's range and page: the body may scroll until its last cell shows whole.
  std::int64_t maxScroll() const { return std::max<std::int64_t>(0, bodyCount() - fullyVisible()); }
  std::int64_t pageStep() const { return std::min(fullyVisible(), bodyCount()); }
  // The nearest scroll value that shows body cell `index` whole; the caller clamps it to its
  // scroll bar's range.
  std::int64_t scrollShowing(std::int64_t index) const {
    const std::int64_t bodyIndex = index - fixed;
    if (bodyIndex < scroll) {
      return bodyIndex;
    }
    if (bodyIndex >= scroll + fullyVisible()) {
      return bodyIndex - fullyVisible() + 1;
    }
    return scroll;
  }
  // The index clamped to the body cells.
  std::int32_t clampToBody(std::int64_t index) const {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(index, fixed, last()));
  }

  // Where a drag with the pointer at `pointer` takes the current cell `current`: inside the body
  // the pointer's cell; before the body (the header included) or past the viewport one cell
  // further per auto-scroll step, so the view scrolls while the pointer is held outside.
  std::int64_t dragTarget(std::int64_t pointer, std::int64_t current, bool autoScrollStep) const {
    if (pointer < fixedExtent()) {
      return autoScrollStep ? current - 1 : current;
    }
    if (pointer >= extent) {
      return autoScrollStep ? current + 1 : current;
    }
    return firstVisible() + (pointer - fixedExtent()) / pitch;
  }
};

}  // namespace gauss

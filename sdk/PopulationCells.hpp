// Square cells of the ground plane (x, z), each listing the items placed in it, so that a look
// around a point reads only the few cells near it instead of the whole city. The population
// keeps its junction sides and its vehicles in them.
#pragma once
#include <cmath>
#include <cstdint>
#include <vector>

#include "engine/Math.hpp"

namespace sdk {

template <class T>
class GroundCells {
  public:
    // The cell of points too far out or not finite: items there are part of every look.
    static constexpr std::uint64_t kNoCell = ~std::uint64_t{0};

    explicit GroundCells(float cell_size) : size_(cell_size) {}

    std::uint64_t cell_of(engine::Vec3 p) const {
        auto cx = index(p.x), cz = index(p.z);
        if (cx == kOut || cz == kOut) return kNoCell;
        return key(cx, cz);
    }

    void insert(std::uint64_t cell, T item) { list(cell).push_back(item); }

    void erase(std::uint64_t cell, T item) {
        auto& items = list(cell);
        for (std::size_t i = 0; i < items.size(); ++i) {
            if (items[i] != item) continue;
            items[i] = items.back();
            items.pop_back();
            return;
        }
    }

    // The item kept in the cell that equals `item`, for changing what else it holds; nullptr
    // when the cell does not list it.
    T* find_item(std::uint64_t cell, const T& item) {
        std::vector<T>* items = cell == kNoCell ? &nowhere_ : nullptr;
        if (!items) {
            Cell* c = find(cell);
            if (!c) return nullptr;
            items = &c->items;
        }
        for (T& i : *items)
            if (i == item) return &i;
        return nullptr;
    }

    void clear() {
        cells_.clear();
        used_ = 0;
        nowhere_.clear();
    }

    // Calls visit(item) for every item in a cell within `reach` of the point along x and z, and
    // for every item without a cell. Returns false, having called nothing, when the point or
    // the reach is not finite or the area covers too many cells to be worth it: the caller
    // then looks at everything itself.
    template <class Visit>
    bool around(engine::Vec3 p, float reach, Visit&& visit) const {
        if (!std::isfinite(reach)) return false;
        // A little more than asked, so that rounding in the caller's distances never puts a
        // near item out of the cells looked at.
        double r = static_cast<double>(reach) * (1 + 1e-4) + 1e-3;
        auto x0 = index(p.x - r), x1 = index(p.x + r), z0 = index(p.z - r), z1 = index(p.z + r);
        if (x0 == kOut || x1 == kOut || z0 == kOut || z1 == kOut) return false;
        if (r < 0) x1 = x0 - 1;  // nothing is that near
        if ((x1 - x0 + 1) * (z1 - z0 + 1) > kMaxCells) return false;
        for (T item : nowhere_) visit(item);
        if (used_ == 0) return true;
        for (std::int64_t z = z0; z <= z1; ++z) {
            for (std::int64_t x = x0; x <= x1; ++x) {
                const Cell* c = find(key(x, z));
                if (!c) continue;
                for (T item : c->items) visit(item);
            }
        }
        return true;
    }

  private:
    static constexpr std::int64_t kOut = INT64_MIN;
    static constexpr std::int64_t kLimit = std::int64_t{1} << 30;
    static constexpr std::int64_t kMaxCells = 256;

    std::int64_t index(double v) const {
        double c = std::floor(v / size_);
        if (!(c > -kLimit && c < kLimit)) return kOut;
        return static_cast<std::int64_t>(c);
    }
    static std::uint64_t key(std::int64_t x, std::int64_t z) {
        return (static_cast<std::uint64_t>(x + kLimit) << 32) |
               static_cast<std::uint64_t>(z + kLimit);
    }
    std::vector<T>& list(std::uint64_t cell) {
        if (cell == kNoCell) return nowhere_;
        if (Cell* c = find(cell)) return c->items;
        if (2 * (used_ + 1) > cells_.size()) grow();
        Cell& c = cells_[free_slot(cell)];
        c.key = cell;
        ++used_;
        return c.items;
    }

    // The cells in one open table (a cell, once made, stays until clear), at most half full:
    // a look around reads each cell's slot and its items, nothing more.
    struct Cell {
        std::uint64_t key = kNoCell;  // kNoCell: a free slot
        std::vector<T> items;
    };
    std::size_t slot_of(std::uint64_t cell) const {
        return static_cast<std::size_t>((cell * 0x9E3779B97F4A7C15ull) >> 32) & (cells_.size() - 1);
    }
    const Cell* find(std::uint64_t cell) const {
        if (cells_.empty()) return nullptr;
        for (std::size_t i = slot_of(cell);; i = (i + 1) & (cells_.size() - 1)) {
            if (cells_[i].key == cell) return &cells_[i];
            if (cells_[i].key == kNoCell) return nullptr;
        }
    }
    Cell* find(std::uint64_t cell) {
        return const_cast<Cell*>(static_cast<const GroundCells*>(this)->find(cell));
    }
    std::size_t free_slot(std::uint64_t cell) const {
        std::size_t i = slot_of(cell);
        while (cells_[i].key != kNoCell) i = (i + 1) & (cells_.size() - 1);
        return i;
    }
    void grow() {
        std::vector<Cell> old = std::move(cells_);
        cells_.clear();
        cells_.resize(old.empty() ? 64 : old.size() * 2);
        for (Cell& c : old)
            if (c.key != kNoCell) cells_[free_slot(c.key)] = std::move(c);
    }

    float size_;
    std::vector<Cell> cells_;  // a power of two of slots, or none
    std::size_t used_ = 0;
    std::vector<T> nowhere_;
};

}  // namespace sdk

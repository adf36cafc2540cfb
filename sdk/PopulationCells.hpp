// Square cells of the ground plane (x, z), each listing the items placed in it, so that a look
// around a point reads only the few cells near it instead of the whole city. The population
// keeps its junction sides and its vehicles in them.
#pragma once
#include <cmath>
#include <cstdint>
#include <unordered_map>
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

    void clear() {
        cells_.clear();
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
        if (cells_.empty()) return true;
        for (std::int64_t z = z0; z <= z1; ++z) {
            for (std::int64_t x = x0; x <= x1; ++x) {
                auto it = cells_.find(key(x, z));
                if (it == cells_.end()) continue;
                for (T item : it->second) visit(item);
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
    std::vector<T>& list(std::uint64_t cell) { return cell == kNoCell ? nowhere_ : cells_[cell]; }

    float size_;
    std::unordered_map<std::uint64_t, std::vector<T>> cells_;
    std::vector<T> nowhere_;
};

}  // namespace sdk

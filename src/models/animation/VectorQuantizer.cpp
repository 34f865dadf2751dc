/*
 * Reduces many vectors to a few weighted means and finds the mean nearest to a given vector. Above
 * level 0 the inputs are first merged on a coarse grid, so that equal cells become one entry with
 * a weight, and the entries are then halved round by round into groups. Each group that remains
 * gives one mean. FindNearestVector is independent of this and searches whatever list it is given.
 */
#include "models/animation/VectorQuantizer.h"

#include <algorithm>
#include <cstdint>
#include <unordered_map>

namespace {

// A component times 127, truncated toward zero, kept in 10 bits of two's complement.
uint32_t QuantizeComponent(float value)
{
    // Going through a signed integer keeps the bits of a negative value: -1.0 becomes -127, which
    // the mask turns into 897.
    return static_cast<uint32_t>(static_cast<int32_t>(value * 127.0f)) & 0x3FF;
}

float DecodeComponent(uint32_t field)
{
    // Turns the field back into a signed step count: 897 becomes -127 and so about -1.0.
    // Truncation is not undone, so 0.5 is stored as 63 and comes back as about 0.496.
    int32_t c = static_cast<int32_t>(field);
    if (c > 512)
        c -= 1024;
    return static_cast<float>(c) * 0.007874016f;
}

// One point of the set with the number of input vectors that fell on it.
struct SQuantEntry {
    CVector value;
    uint32_t weight = 0;
};

using QuantGroup = std::vector<SQuantEntry>;

float Component(const CVector& v, int axis)
{
    return axis == 0 ? v.x : (axis == 1 ? v.y : v.z);
}

// Splits a group at the median of its widest axis and appends the halves that are not empty.
void SplitGroup(QuantGroup group, std::vector<QuantGroup>& groups)
{
    if (group.empty())
        return;
    float low[3], high[3];
    for (int axis = 0; axis < 3; ++axis)
        low[axis] = high[axis] = Component(group[0].value, axis);
    for (const SQuantEntry& entry : group) {
        for (int axis = 0; axis < 3; ++axis) {
            low[axis] = std::min(low[axis], Component(entry.value, axis));
            high[axis] = std::max(high[axis], Component(entry.value, axis));
        }
    }
    int widest = 0;
    for (int axis = 1; axis < 3; ++axis) {
        // The strict comparison keeps the earlier axis when two are equally wide.
        if (high[axis] - low[axis] > high[widest] - low[widest])
            widest = axis;
    }
    std::sort(group.begin(), group.end(), [widest](const SQuantEntry& a, const SQuantEntry& b) {
        return Component(a.value, widest) < Component(b.value, widest);
    });
    // The cut counts entries and ignores their weights: five entries give two and three. A single
    // entry gives an empty lower half, which is left out, so the group passes on unchanged.
    size_t half = group.size() / 2;
    if (half > 0)
        groups.emplace_back(group.begin(), group.begin() + static_cast<std::ptrdiff_t>(half));
    groups.emplace_back(group.begin() + static_cast<std::ptrdiff_t>(half), group.end());
}

} // namespace

void QuantizeVectors(const std::vector<CVector>& vectors, std::vector<CVector>& result, int levels)
{
    if (vectors.empty())
        return;
    std::vector<QuantGroup> groups;
    if (levels <= 0) {
        QuantGroup all;
        all.reserve(vectors.size());
        for (const CVector& v : vectors)
            all.push_back({v, 1});
        groups.push_back(std::move(all));
    } else {
        std::unordered_map<uint32_t, uint32_t> weights;
        for (const CVector& v : vectors) {
            // Bits 20 to 29 hold x, 10 to 19 y and 0 to 9 z, so vectors in the same grid cell
            // share a key and only add to its weight.
            uint32_t key = QuantizeComponent(v.x) << 20 | QuantizeComponent(v.y) << 10 | QuantizeComponent(v.z);
            ++weights[key];
        }
        QuantGroup entries;
        entries.reserve(weights.size());
        for (const auto& [key, weight] : weights) {
            CVector decoded{DecodeComponent(key >> 20 & 0x3FF), DecodeComponent(key >> 10 & 0x3FF), DecodeComponent(key & 0x3FF)};
            entries.push_back({decoded, weight});
        }
        SplitGroup(std::move(entries), groups);
        // Each round splits every group of the round before; more rounds than entries change nothing.
        for (int round = 1; round < levels && round < 32; ++round) {
            size_t count = groups.size();
            // The parameter is taken by value, so the group has been moved out of the vector
            // before an append can reallocate it.
            for (size_t i = 0; i < count; ++i)
                SplitGroup(std::move(groups[i]), groups);
            // The first count groups are the ones just moved from; dropping them leaves only the
            // halves, so no empty group reaches the means below.
            groups.erase(groups.begin(), groups.begin() + static_cast<std::ptrdiff_t>(count));
        }
    }
    for (const QuantGroup& group : groups) {
        // Sums in double: a group may hold the weights of many thousands of objects.
        double x = 0.0, y = 0.0, z = 0.0, total = 0.0;
        for (const SQuantEntry& entry : group) {
            x += static_cast<double>(entry.weight) * entry.value.x;
            y += static_cast<double>(entry.weight) * entry.value.y;
            z += static_cast<double>(entry.weight) * entry.value.z;
            total += entry.weight;
        }
        // The total cannot be zero, because every group has at least one entry and every weight is
        // at least 1. Weight 3 at 0 and weight 1 at 1.0 give 0.25.
        result.push_back({static_cast<float>(x / total), static_cast<float>(y / total), static_cast<float>(z / total)});
    }
}

CVector FindNearestVector(const std::vector<CVector>& representatives, const CVector& vector)
{
    if (representatives.empty())
        return vector;
    const CVector* best = &representatives[0];
    // Squared distances order the candidates just as well, so no square root is needed.
    auto distance = [&vector](const CVector& r) {
        CVector d{r.x - vector.x, r.y - vector.y, r.z - vector.z};
        return d.Dot(d);
    };
    float bestDistance = distance(*best);
    for (const CVector& r : representatives) {
        float d = distance(r);
        if (d < bestDistance) {
            best = &r;
            bestDistance = d;
        }
    }
    return *best;
}

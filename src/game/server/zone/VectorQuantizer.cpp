/*
 * Reduces a set of 3-float vectors to a few representatives and finds the representative closest
 * to a given vector. QuantizeVectors packs each vector into a 30-bit key and merges equal keys
 * into one weighted entry. Split then halves the groups of entries once per level, and each final
 * group adds its weighted mean to the result. The result is appended to and never cleared, so a
 * caller wanting only the new means must pass an empty vector.
 */
#include "game/server/zone/VectorQuantizer.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <unordered_map>

namespace {

struct SEntry {
    float v[3];
    uint32_t weight;
};
using Group = std::vector<SEntry>;

// One component times 127, truncated toward zero, in ten bits (two's complement). Values from a
// file may be anything: those that no int can hold are brought into range first (the ten bits wrap
// them all the same).
uint32_t QuantizeComponent(float value)
{
    float scaled = value * 127.0f;
    if (!std::isfinite(scaled))
        scaled = std::isnan(scaled) ? 0.0f : (scaled > 0.0f ? 1e9f : -1e9f);
    scaled = std::clamp(scaled, -1e9f, 1e9f);
    // The mask keeps negatives as their low ten bits: -0.5 scales to -63.5, truncates to -63 and
    // is stored as 961.
    return static_cast<uint32_t>(static_cast<int32_t>(scaled)) & 0x3FFu;
}

float DecodeComponent(uint32_t field)
{
    // Fields 513 to 1023 stand for -511 to -1, so 961 gives -63 and decodes to about -0.496.
    const int32_t c = field > 512 ? static_cast<int32_t>(field) - 1024 : static_cast<int32_t>(field);
    return static_cast<float>(c) * 0.007874016f;
}

uint32_t KeyOf(const CVector& v)
{
    return QuantizeComponent(v.x) << 20 | QuantizeComponent(v.y) << 10 | QuantizeComponent(v.z);
}

// Sorts the group in place along its widest axis and appends its halves to groups. The halves are
// equal in entries, not in weight. The group must not be an element of groups, since appending may
// move the elements.
void Split(Group& group, std::vector<Group>& groups)
{
    if (group.empty())
        return;
    int axis = 0;
    float largest = -1.0f;
    for (int a = 0; a < 3; ++a) {
        auto [low, high] = std::minmax_element(group.begin(), group.end(),
                                               [a](const SEntry& l, const SEntry& r) { return l.v[a] < r.v[a]; });
        const float extent = high->v[a] - low->v[a];
        // The strict comparison keeps the earlier axis on a tie; starting below zero lets axis 0
        // win even when all entries are equal.
        if (extent > largest) {
            largest = extent;
            axis = a;
        }
    }
    std::stable_sort(group.begin(), group.end(),
                     [axis](const SEntry& l, const SEntry& r) { return l.v[axis] < r.v[axis]; });
    const size_t cut = group.size() / 2;
    // A single entry has cut 0 and passes on whole as one group, so no empty group is ever made;
    // five entries split into two and three.
    if (cut > 0)
        groups.emplace_back(group.begin(), group.begin() + static_cast<long>(cut));
    groups.emplace_back(group.begin() + static_cast<long>(cut), group.end());
}

} // namespace

void QuantizeVectors(const std::vector<CVector>& vectors, std::vector<CVector>& result, int levels)
{
    if (vectors.empty())
        return;
    if (levels <= 0) {
        CVector sum{0.0f, 0.0f, 0.0f};
        for (const CVector& v : vectors) {
            sum.x += v.x;
            sum.y += v.y;
            sum.z += v.z;
        }
        const float n = static_cast<float>(vectors.size());
        result.push_back({sum.x / n, sum.y / n, sum.z / n});
        return;
    }
    // The entries in the order their keys first appear, so that loads repeat exactly.
    std::unordered_map<uint32_t, size_t> index;
    Group all;
    for (const CVector& v : vectors) {
        const uint32_t key = KeyOf(v);
        // A new key gets the index its entry is about to take in all; a known key leaves the map
        // alone and yields the index of its existing entry.
        auto [found, added] = index.emplace(key, all.size());
        if (added)
            all.push_back({{DecodeComponent(key >> 20 & 0x3FF), DecodeComponent(key >> 10 & 0x3FF),
                            DecodeComponent(key & 0x3FF)},
                           1});
        else
            ++all[found->second].weight;
    }
    std::vector<Group> groups;
    Split(all, groups);
    // The first Split already counts as level 1, so levels 3 runs this loop twice and ends with at
    // most eight groups.
    for (int level = 1; level < levels; ++level) {
        const size_t n = groups.size();
        for (size_t i = 0; i < n; ++i) {
            // Moved out first, because Split appends to groups and may reallocate it under a
            // reference.
            Group group = std::move(groups[i]);
            Split(group, groups);
        }
        groups.erase(groups.begin(), groups.begin() + static_cast<long>(n));
    }
    for (const Group& group : groups) {
        double sum[3] = {0.0, 0.0, 0.0};
        double weights = 0.0;
        for (const SEntry& e : group) {
            for (int a = 0; a < 3; ++a)
                sum[a] += static_cast<double>(e.weight) * e.v[a];
            // Groups are never empty and weights start at 1, so the divisor below is at least 1.
            weights += e.weight;
        }
        result.push_back({static_cast<float>(sum[0] / weights), static_cast<float>(sum[1] / weights),
                          static_cast<float>(sum[2] / weights)});
    }
}

CVector FindNearestVector(const std::vector<CVector>& representatives, const CVector& vector)
{
    if (representatives.empty())
        return vector;
    auto distance = [&vector](const CVector& r) {
        const float dx = r.x - vector.x;
        const float dy = r.y - vector.y;
        const float dz = r.z - vector.z;
        return dx * dx + dy * dy + dz * dz;
    };
    const CVector* best = &representatives.front();
    float nearest = distance(*best);
    for (const CVector& r : representatives) {
        const float d = distance(r);
        if (d < nearest) {
            nearest = d;
            best = &r;
        }
    }
    return *best;
}

// Which list tag of each table of the acknowledgement database holds the sounds of which kind. The
// game's reader and the data builder's writer share these tables.
#pragma once
#include <cstdint>

struct SAckListTag {
    uint8_t tag;
    int kind;
};

// The ack sets (table 1): kinds 22..27 have no list (they play nothing), 37 and 38 none either.
inline constexpr SAckListTag kAckSetTags[] = {
    {10, 0},  {11, 1},  {12, 2},  {13, 3},  {14, 4},  {15, 5},  {16, 6},  {17, 7},  {18, 8},  {19, 9},
    {36, 10}, {20, 11}, {33, 12}, {21, 13}, {22, 14}, {23, 15}, {24, 16}, {25, 17}, {26, 18}, {27, 19},
    {34, 20}, {35, 21}, {28, 28}, {29, 29}, {30, 30}, {31, 31}, {37, 35}, {38, 36}, {39, 32}, {40, 33},
    {42, 34}, {43, 39}, {44, 40}, {32, 41}, {41, 42},
};
// The shout sets (table 2) and the small sets (table 3).
inline constexpr SAckListTag kShoutSetTags[] = {{10, 46}, {11, 47}, {12, 48}, {13, 49}, {14, 50}};
inline constexpr SAckListTag kSmallSetTags[] = {{10, 44}, {11, 45}};

// Fields of a sound entry (a tag-1 chunk of a list) and of a set.
inline constexpr uint8_t kAckSetNameTag = 1;
inline constexpr uint8_t kAckSoundTag = 1;
inline constexpr uint8_t kAckChanceTag = 2;
inline constexpr uint8_t kAckText1Tag = 3;
inline constexpr uint8_t kAckText2Tag = 4;
inline constexpr uint8_t kAckSituationsTag = 10;

// A player's hero party. For now it holds no heroes; hero records, items and money join it with
// the players subsystem.
#pragma once

class CParty {
public:
    static constexpr int kClassId = 9;
    void Init() { initialized = true; }
    void Done() { initialized = false; }
    bool initialized = false;
};

// The kinds of the halves that a world object carries in each world: what only the client world
// (presentation) or only the server world (authority) needs of it. A half manager builds a half from
// its kind, and the kind is the half's type number in that manager.
#pragma once
#include <array>
#include <cstdint>

class CBaseObject;

enum class HalfKind : int32_t {
    Figure = 69,  // client world only
    Object3D = 70,
    MapObject = 71,
    Unit = 72,
    PlayerConnection = 73,
    Unused = 74,  // built by neither world
    Torch = 75,
};

constexpr int32_t TypeNumber(HalfKind kind)
{
    return static_cast<int32_t>(kind);
}

// The constructors of one world's halves, one per kind, given by the families that define the
// halves when the world sets up its half manager. Kinds the world does not build stay empty.
class CHalfFactories {
public:
    using Factory = CBaseObject* (*)();

    // Ignored for a kind outside the world's column; answers whether it was taken.
    bool Set(HalfKind kind, Factory factory);
    // A new half of the kind, or null for a kind that has no constructor.
    CBaseObject* Make(int32_t kind) const;

    explicit CHalfFactories(std::array<bool, 7> builds) : m_Builds(builds) {}

private:
    static constexpr int32_t kFirst = 69;

    std::array<bool, 7> m_Builds;
    std::array<Factory, 7> m_Factories{};
};

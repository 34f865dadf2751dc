// How the client shows a highlighted object: the cursor's highlight (an object the pointer, the
// selection band or the server points at) and the selection's highlight (a selected object) lift
// the emissive colour of the object's materials, so that its whole figure shows brighter under any
// light. Each object's materials keep their own colour under the lift: a material that its half
// makes anew or reloads (new skins, a weapon drawn) is lifted again at the next drawing.
#pragma once
#include <array>
#include <cstdint>
#include <unordered_map>

class CMapObject;
class CMaterial;

class CObjectHighlights {
public:
    enum Kind : uint8_t { kCursor = 1, kSelection = 2 };
    // The lift of the emissive colour by each highlight; an object that has both adds both.
    static constexpr std::array<float, 3> kCursorLift{0.22f, 0.22f, 0.22f};
    static constexpr std::array<float, 3> kSelectionLift{0.22f, 0.17f, 0.03f};

    // Switches one highlight of the object on or off; its materials follow at once.
    void Set(CMapObject& object, Kind kind, bool on);
    bool Has(int32_t key, Kind kind) const;
    // Lifts the materials of every highlighted object again where its half replaced or reloaded
    // them; the objects are found by key among the world's.
    template <typename FindObject>
    void Refresh(FindObject find)
    {
        for (auto& [key, entry] : m_Objects)
            if (CMapObject* object = find(key))
                Apply(*object, entry);
    }
    // The object left the world: its entry goes (its materials go with it).
    void Forget(int32_t key) { m_Objects.erase(key); }
    void Clear() { m_Objects.clear(); }

private:
    struct SLifted {
        std::array<float, 3> own{};     // the material's emissive colour without the lift
        std::array<float, 3> applied{}; // what was written into it
    };
    struct SEntry {
        uint8_t kinds = 0;
        std::unordered_map<const CMaterial*, SLifted> materials;
    };
    static std::array<float, 3> LiftOf(uint8_t kinds);
    // Writes the lift of the entry's highlights into the object's materials; a material whose
    // emissive colour is no longer the one written is taken as its own colour anew.
    static void Apply(CMapObject& object, SEntry& entry);
    // Gives every lifted material its own colour back.
    static void Restore(CMapObject& object, SEntry& entry);

    std::unordered_map<int32_t, SEntry> m_Objects;
};

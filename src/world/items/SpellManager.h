// The spell manager registers the spells and spell containers of its owner (a world or a party);
// the spell constructor drives one construction at a time: begin with a prototype, add runes, end,
// after which the result is copied into a new spell. Everything but the camp asks the manager to
// build a spell from a text ("key{r;r}") or from a prototype and a list of runes.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "core/base/StringHelpers.h"
#include "core/resources/ResourceManager.h"

class CSpell;
class CSpellContainer;
struct CRuneRecord;
struct CSpellPrototype;

// Factory kinds of the spell manager.
enum class SpellKind : int32_t { Spell = 0x3002, Container = 0x3003 };

class CSpellManager : public CResourceManager {
public:
    const char* GetClassName() const override { return "CSpellManager"; }
    ClassId GetClassId() const override { return ClassId::CSpellManager; }
    const char* GetTableName() const override { return "spells"; }
    CBaseObject* CreateInstance(int32_t type) override;

    CSpellContainer* NewContainer();
    CSpell* NewSpell();
    // The spell of a text: a prototype key, optionally followed by rune codes between "{" and "}"
    // separated by ";". A text that names no prototype gives null and a line on the output stream.
    CSpell* CreateSpell(const std::string& text);
    // The prototype with at most the first 8 runes of the list offered.
    CSpell* CreateSpellFromRunes(const CSpellPrototype* prototype, const std::vector<const CRuneRecord*>& runes);

    static void ListPrototypeNames(CStringArray& out);
    static void ListRuneNames(CStringArray& out);
    // The key (code) of the first prototype (rune) whose name matches, ignoring case; empty for none.
    static std::string GetPrototypeKey(const std::string& name);
    static std::string GetRuneCode(const std::string& name);

private:
    CSpell* Build(const CSpellPrototype* prototype, const std::vector<const CRuneRecord*>& runes, size_t limit);
};

class CSpellConstructor : public CBaseObject {
public:
    ~CSpellConstructor() override { Done(); }

    int Init() override;
    void Done() override;
    const char* GetClassName() const override { return "CSpellConstructor"; }
    ClassId GetClassId() const override { return ClassId::CSpellConstructor; }

    // Ends any construction and counts on the new manager instead of the old one.
    void SetManager(CSpellManager* manager);
    CSpellManager* GetManager() const { return m_Manager; }
    int BeginConstructSpell(const CSpellPrototype* prototype);
    // 1 when the rune was taken (the container recomputed); 0 for none, without a construction or
    // for a letter the prototype does not allow.
    int AddRune(const CRuneRecord* rune);
    int EndConstructSpell();
    CSpellContainer* GetContainer() const { return m_Container; }

private:
    void ReleaseContainer();

    CSpellManager* m_Manager = nullptr;
    CSpellContainer* m_Container = nullptr;
};

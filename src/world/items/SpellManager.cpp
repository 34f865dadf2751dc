/*
 * Makes spells from a text or from a prototype with runes, and looks up prototype keys and rune
 * codes by name. Both ways of making a spell end in Build, which borrows the owner's spell
 * constructor, begins a container, adds the runes, ends it and clones the container's result into
 * a spell of this manager. The constructor can build only while it has a manager, and it holds
 * references to that manager and to the current container. BeginConstructSpell must succeed before
 * runes are added.
 */
#include "world/items/SpellManager.h"

#include <strings.h>

#include "runtime/ConsoleStream.h"
#include "core/base/ReportError.h"
#include "world/items/ItemOwner.h"
#include "world/items/Spell.h"
#include "world/items/SpellDatabase.h"

// The casts in NewContainer and NewSpell rely on this pairing of kind and class. An unknown kind
// gives null.
CBaseObject* CSpellManager::CreateInstance(int32_t type)
{
    switch (static_cast<SpellKind>(type)) {
    case SpellKind::Spell:
        return new CSpell;
    case SpellKind::Container:
        return new CSpellContainer;
    }
    return nullptr;
}

CSpellContainer* CSpellManager::NewContainer()
{
    return static_cast<CSpellContainer*>(RegisterInstant(static_cast<int32_t>(SpellKind::Container), -1));
}

CSpell* CSpellManager::NewSpell()
{
    return static_cast<CSpell*>(RegisterInstant(static_cast<int32_t>(SpellKind::Spell), -1));
}

// Runes the constructor refuses are skipped without failing the build, yet they use up the limit:
// with a limit of 8 and one refusal among the first eight, seven are added and the ninth is not
// tried.
CSpell* CSpellManager::Build(const CSpellPrototype* prototype, const std::vector<const CRuneRecord*>& runes,
                             size_t limit)
{
    CItemOwner* owner = GetItemOwner(*this);
    CSpellConstructor* constructor = owner != nullptr ? owner->GetSpellConstructor() : nullptr;
    if (constructor == nullptr) {
        ReportError("No valid spell constructor\n");
        return nullptr;
    }
    constructor->SetManager(this);
    if (!constructor->BeginConstructSpell(prototype)) {
        constructor->SetManager(nullptr);
        return nullptr;
    }
    for (size_t i = 0; i < runes.size() && i < limit; ++i)
        constructor->AddRune(runes[i]);
    CSpell* spell = nullptr;
    // The result lives inside the container, so it must be cloned before SetManager(nullptr) lets
    // the container go.
    if (constructor->EndConstructSpell())
        spell = constructor->GetContainer()->GetResult().Clone(*this);
    constructor->SetManager(nullptr);
    return spell;
}

// Reads a key with an optional rune list in braces: "bolt {ea;ra}" gives the key "bolt" and the
// codes "ea" and "ra". Without a brace the whole text is the key.
CSpell* CSpellManager::CreateSpell(const std::string& text)
{
    std::string key = text;
    CStringArray parts;
    const size_t brace = text.find('{');
    if (brace != std::string::npos) {
        std::string runePart = TrimWhiteSpace(text.substr(brace + 1));
        while (!runePart.empty() && runePart.back() == '}')
            runePart.pop_back();
        SplitString(TrimWhiteSpace(runePart), parts, ';');
        key = text.substr(0, brace);
    }
    key = TrimWhiteSpace(key);
    // Spell texts come from scripts, saves, zone files and peers: one that names no prototype makes
    // no spell, and the game goes on.
    const CSpellPrototype* prototype = g_spellDatabase.FindSpellPrototype(key);
    if (prototype == nullptr) {
        UnfilteredOut() << "No valid spell prototype in \"" << text << "\"" << std::endl;
        return nullptr;
    }
    std::vector<const CRuneRecord*> runes;
    // An unknown code puts a null in the list; AddRune refuses it, so that rune is dropped and the
    // spell is still made.
    for (const std::string& part : parts)
        if (!part.empty())
            runes.push_back(g_spellDatabase.FindRuneRecord(part));
    // The list's own size as the limit means no cap, where CreateSpellFromRunes stops after eight
    // entries.
    return Build(prototype, runes, runes.size());
}

CSpell* CSpellManager::CreateSpellFromRunes(const CSpellPrototype* prototype, const std::vector<const CRuneRecord*>& runes)
{
    return Build(prototype, runes, 8);
}

void CSpellManager::ListPrototypeNames(CStringArray& out)
{
    out.clear();
    for (const CSpellPrototype& p : g_spellDatabase.prototypes)
        out.push_back(p.name);
}

void CSpellManager::ListRuneNames(CStringArray& out)
{
    out.clear();
    for (const CRuneRecord& r : g_spellDatabase.runes)
        out.push_back(r.name);
}

// Case is ignored and the first matching name in table order wins; no match gives an empty string.
std::string CSpellManager::GetPrototypeKey(const std::string& name)
{
    for (const CSpellPrototype& p : g_spellDatabase.prototypes)
        if (strcasecmp(p.name.c_str(), name.c_str()) == 0)
            return p.key;
    return {};
}

std::string CSpellManager::GetRuneCode(const std::string& name)
{
    for (const CRuneRecord& r : g_spellDatabase.runes)
        if (strcasecmp(r.name.c_str(), name.c_str()) == 0)
            return r.Code();
    return {};
}

// Forgets the manager pointer without releasing a reference, so it belongs before the first
// SetManager or after Done.
int CSpellConstructor::Init()
{
    ReleaseContainer();
    m_Manager = nullptr;
    return 1;
}

void CSpellConstructor::Done()
{
    ReleaseContainer();
    ReleaseObjectRef(m_Manager);
}

void CSpellConstructor::ReleaseContainer() { ReleaseObjectRef(m_Container); }

// The new manager gains its reference before the old one is released, so setting the same manager
// again cannot drop its last reference in between.
void CSpellConstructor::SetManager(CSpellManager* manager)
{
    ReleaseContainer();
    if (manager != nullptr)
        manager->AddRef();
    ReleaseObjectRef(m_Manager);
    m_Manager = manager;
}

int CSpellConstructor::BeginConstructSpell(const CSpellPrototype* prototype)
{
    if (m_Manager == nullptr)
        return ReportError("CSpellConstructor::BeginConstructSpell.\n There is no valid spell manager.\n");
    if (prototype == nullptr)
        return ReportError("No valid spell prototype\n");
    CSpellContainer* container = m_Manager->NewContainer();
    if (container != nullptr)
        container->AddRef();
    ReleaseContainer();
    m_Container = container;
    if (m_Container == nullptr)
        return 0;
    m_Container->SetPrototype(prototype);
    return 1;
}

// The allowance is tested only against zero: an allowance of 2 does not stop a third rune of that
// letter here.
int CSpellConstructor::AddRune(const CRuneRecord* rune)
{
    if (m_Container == nullptr || m_Container->GetPrototype() == nullptr || rune == nullptr ||
        m_Container->GetRuneAllowance(rune) == 0)
        return 0;
    m_Container->AddRune(rune);
    m_Container->Recompute();
    return 1;
}

int CSpellConstructor::EndConstructSpell()
{
    if (m_Manager == nullptr || m_Container == nullptr)
        return ReportError("No valid spell manager or spell container.\n");
    // A spell without runes depends on this call, because AddRune has then never computed the
    // result.
    m_Container->Recompute();
    return 1;
}

// A spell's 62-byte stream (in saves and in items): the spell is then saved again and copied.
#include "FuzzItems.h"
#include "FuzzTarget.h"
#include "core/streams/MemoryStream.h"
#include "world/items/ItemWorkshop.h"
#include "world/items/Spell.h"

namespace {

// The input is loaded into a new spell, which is then saved, priced and cloned by the same spell
// manager whatever Load made of it. The item databases are loaded before the workshop is made,
// here and in Seeds, where spells are created from their text and saved to give well-formed
// streams.
void Run(const uint8_t* data, size_t size)
{
    FuzzLoadItemDatabases();
    CItemWorkshop workshop;
    CSpellManager& spells = *workshop.GetSpellManager();
    CSpell* spell = spells.NewSpell();
    CMemoryStream stream;
    FuzzFillStream(stream, data, size);
    spell->Load(stream);
    CMemoryStream saved;
    spell->Save(saved);
    spell->GetManaCost();
    spell->Clone(spells);
}

void Seeds(CFuzzSeeds& seeds)
{
    FuzzLoadItemDatabases();
    CItemWorkshop workshop;
    for (const char* text : {"heal", "fireball{a1;e1}", "teleport", "poisoncloud", "lichdom", "chainlightning"}) {
        CSpell* spell = workshop.GetSpellManager()->CreateSpell(text);
        // A text that yields no spell costs its seed, not the whole set.
        if (spell == nullptr)
            continue;
        CMemoryStream stream;
        spell->Save(stream);
        // Four characters keep the names apart and free of punctuation: "fireball{a1;e1}" becomes
        // "fire".
        seeds.Add(std::string(text).substr(0, 4), FuzzStreamBytes(stream));
    }
}

const CFuzzTarget target("SpellStream", Run, Seeds);

} // namespace

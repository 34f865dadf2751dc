// The skin layers of the sample's worn gear: for every weapon and armour item the databases make,
// the picture the client lays over a unit's skin when the unit wears or holds it, named after the
// unit kind's folder and the item's figure name ("Humanpl_02.ir.0.mmp"). The layers paint only the
// pieces of the skin that the kind's figure parts take their texture from (the windows of the
// source), in the look of the item: leather, mail, plate, quilted cloth, wood.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

class CItem;
class CResWriter;
struct CItemMaterial;
struct CRegSection;

// The item's colour by its material (the same colours as its picture).
using SkinLayerColour = uint32_t (*)(const CItemMaterial* material);

// Adds the layers of the weapons and armour among the items for each folder of the section's
// "SkinFolders"; false with a reason when the section's windows are missing or a picture can't be
// written.
bool AddSkinLayers(const CRegSection& section, const std::vector<CItem*>& items, SkinLayerColour colourOf,
                   CResWriter& archive, std::string& error);

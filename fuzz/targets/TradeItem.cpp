// An item another player offers in an exchange: the record's bytes read into the partner's offer
// as the exchange screen reads them, and the offer then used as the screen uses it.
#include <cctype>

#include "FuzzItems.h"
#include "FuzzTarget.h"
#include "game/players/Party.h"
#include "net/endpoints/NetSessionGame.h"
#include "ui/camp/ExchangeSession.h"
#include "world/items/Item.h"
#include "world/items/ItemManager.h"

namespace {

void Run(const uint8_t* data, size_t size)
{
    FuzzLoadItemDatabases();
    CParty offer;
    if (DecodeTradeItem(std::vector<uint8_t>(data, data + size), offer))
        for (const auto& item : offer.inventory)
            if (item.Get() != nullptr)
                EncodeTradeItem(*item.Get());
    CParty copy(offer);
    MakeTradeSide(copy);
}

void Seeds(CFuzzSeeds& seeds)
{
    FuzzLoadItemDatabases();
    for (const char* name : {"short sword.iron", "healing potion", "leather jacket.leather", "wand.oak [heal]"}) {
        CParty source;
        CItem* item = source.GetItemManager()->CreateItemByName(std::string(name));
        if (item == nullptr)
            continue;
        item->SetCount(2);
        std::vector<uint8_t> bytes = EncodeTradeItem(*item);
        item->Release();
        std::string seed = "item-";
        for (const char* c = name; *c != '\0'; ++c)
            seed += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '-';
        seeds.Add(seed, bytes);
    }
}

const CFuzzTarget target("TradeItem", Run, Seeds);

} // namespace

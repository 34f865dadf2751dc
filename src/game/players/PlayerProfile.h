// The trade and construction profile of one camp: its number, whether its item and spell traders
// are open, ten parameters for the camp screen, the two trader parties holding the goods on sale
// and the two catalogs the goods are generated from. Kept in the party store and saved with it.
#pragma once
#include <cstdint>
#include <vector>

#include "core/objects/SharedObject.h"
#include "game/players/Party.h"
#include "world/items/TradeCatalog.h"

class CTagArchive;

constexpr int32_t kPlayerProfileClassId = 1;

class CPlayerProfile : public CSharedObject {
public:
    static constexpr int kParameterCount = 10;

    CPlayerProfile();
    ~CPlayerProfile() override;

    // Writes, or reads, the profile's fields; a profile whose trader block does not read keeps its
    // traders and catalogs and answers false from ReadFailed.
    void Serialize(CTagArchive& archive) override;
    bool ReadFailed() const { return m_ReadFailed; }

    // Fills both catalogs from the databases with what the profile's number may trade.
    void BuildTradeCatalogs();
    void SetSkillLevels(const float lowest[CTradeCatalog::kSkillCount], const float highest[CTradeCatalog::kSkillCount]);
    // New goods for an open trader.
    void RestockItemTrader();
    void RestockSpellTrader();

    int32_t number = -1;
    uint8_t itemTraderOpen = 0;
    uint8_t spellTraderOpen = 0;
    float parameters[kParameterCount] = {};
    uint8_t restockPending = 1;
    CParty itemTrader;
    CParty spellTrader;
    CTradeCatalog itemCatalog;
    CTradeCatalog spellCatalog;

private:
    bool m_ReadFailed = false;
};

using CProfileList = std::vector<CSharedRef<CPlayerProfile>>;

CPlayerProfile* FindPlayerProfile(const CProfileList& profiles, int32_t number);
// The camps of a new single-player game (1 to 5) or of a network game (1, 3, 4 and 5).
void CreateDefaultProfiles(CProfileList& profiles, bool networkGame);
void MarkProfilesForRestock(CProfileList& profiles);

CSharedObject* CreatePlayerProfile();

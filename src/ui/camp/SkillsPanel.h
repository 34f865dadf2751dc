// The camp's middle panel where experience is spent: the skills with their levels and the price of
// the next level, the perks taken (with the price of their next level) and the perks that may be
// taken now. Every change can be undone until it is kept: the panel holds a snapshot of every hero
// of the local party and restores it on demand.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "ui/framework/InterfaceElement.h"

class CInventoryScreen;
class CPartyHero;
struct SSkillInfo;

class CSkillsPanel : public CInterfaceElement {
public:
    // The skills in the order of the hero's skill bytes that the panel lists; "Backstab" is kept
    // (and snapshotted) but never drawn.
    static constexpr int kSkillRows = 6;
    static constexpr int kTakenRows = 10;
    static constexpr int kAvailableRows = 23;

    struct SRow {
        std::string label;
        std::string key;
        std::string nextKey;
        int32_t cost = 0;
        int32_t level = 0;
        uint8_t learnable = 0;
    };
    struct SSnapshot {
        uint8_t science = 0;
        uint8_t skills[kSkillRows] = {};
        std::vector<uint8_t> perks;
        float experience = 0;
        float spent = 0;
        float pending = 0;
        uint8_t changed = 0;
    };

    CSkillsPanel(CInterface3D* owner, CInventoryScreen* screen);

    void Build() override;
    void SelectPersonage(int index);
    void SnapshotAll();
    void CommitOrRevert(bool commit, bool all);
    bool HasChanges() const;
    int GetAvailableAtSnapshot() const;
    int GetSpentSinceSnapshot() const;
    void Rebuild();
    void ClampScroll();
    // Fills the information request for the row under a screen point; false when there is none.
    bool GetHoverInfo(int x, int y, SSkillInfo& info) const;

    // 950, "1.3k", "25k", "2.5m", "2.0g": the products are held in double precision.
    static std::string FormatCompactNumber(int32_t value);
    // The label of a perk record's group: the text of "perk " + its base name, else its display name.
    static std::string PerkBaseName(const std::string& keyName);

    void Tick() override;
    void OnLButtonDown(uint32_t keys, int x, int y) override;
    void OnLButtonUp(uint32_t keys, int x, int y) override;

    int GetPersonage() const { return m_Personage; }
    int GetAvailableExperience() const { return m_Available; }
    int GetTakenOffset() const { return m_TakenOffset; }
    int GetAvailableOffset() const { return m_AvailableOffset; }
    int GetRepeatRow() const { return m_RepeatRow; }
    const std::vector<SRow>& SkillRows() const { return m_Skills; }
    const SRow& ScienceRow() const { return m_Science; }
    const std::vector<SRow>& TakenRows() const { return m_Taken; }
    const std::vector<SRow>& AvailableRows() const { return m_AvailableRows; }
    const std::vector<SSnapshot>& Snapshots() const { return m_Snapshots; }

private:
    CPartyHero* Hero(int index) const;
    SSnapshot Take(const CPartyHero& hero) const;
    void Restore(CPartyHero& hero, SSnapshot& snapshot);
    // One level of the skill row (0..5 the skill bytes, 6 science); false when it cannot be bought.
    bool StepSkill(int row);
    bool LearnPerkRow(const std::string& key, int cost);
    void Redraw();

    CInventoryScreen* m_Screen;
    int m_Personage = 0;
    int m_AvailableOffset = 0;
    int m_TakenOffset = 0;
    std::vector<SRow> m_AvailableRows;
    std::vector<SRow> m_Taken;
    std::vector<SRow> m_Skills;
    SRow m_Science;
    int m_Available = 0;
    std::vector<SSnapshot> m_Snapshots;
    int m_RepeatRow = -1;
    float m_RepeatTimer = 0.0f;
    std::string m_Texts[3];
};

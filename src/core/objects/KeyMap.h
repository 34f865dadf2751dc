// A hash map from int32 keys that also remembers the largest key stored since it was last cleared
// (0 when empty): the managers continue their key counter from it.
#pragma once
#include <cstdint>
#include <unordered_map>

template <class Value>
class KeyMap {
public:
    using Map = std::unordered_map<int32_t, Value>;

    Value* Find(int32_t key)
    {
        auto it = m_Map.find(key);
        return it != m_Map.end() ? &it->second : nullptr;
    }
    const Value* Find(int32_t key) const
    {
        auto it = m_Map.find(key);
        return it != m_Map.end() ? &it->second : nullptr;
    }
    bool Contains(int32_t key) const { return m_Map.find(key) != m_Map.end(); }
    Value& operator[](int32_t key)
    {
        if (key > m_Largest)
            m_Largest = key;
        return m_Map[key];
    }
    void Set(int32_t key, Value value) { (*this)[key] = std::move(value); }
    bool Remove(int32_t key) { return m_Map.erase(key) != 0; }
    // Empties the map and sizes it for the given number of buckets; the largest-key mark goes back to 0.
    void Clear(size_t buckets = 0)
    {
        m_Map.clear();
        if (buckets != 0)
            m_Map.rehash(buckets);
        m_Largest = 0;
    }
    int32_t GetLargestKey() const { return m_Largest; }
    size_t Size() const { return m_Map.size(); }
    bool Empty() const { return m_Map.empty(); }

    // Hash order.
    typename Map::iterator begin() { return m_Map.begin(); }
    typename Map::iterator end() { return m_Map.end(); }
    typename Map::const_iterator begin() const { return m_Map.begin(); }
    typename Map::const_iterator end() const { return m_Map.end(); }

private:
    Map m_Map;
    int32_t m_Largest = 0;
};

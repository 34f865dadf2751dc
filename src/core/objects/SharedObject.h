// Small polymorphic objects handed around by counted pointer instead of being owned: transport
// records, link objects, connection sources, message ports, motivations, spell effects.
//
// The count is intrusive and 16 bits wide. Two flags give these objects value-like behaviour once
// they are published: an object attached a second time is cloned (so no two holders that keep an
// object as their own value ever share one instance), and a closed object is dead for every holder
// that still keeps it, although it stays allocated until the last of them lets go.
// Everything here runs on the main thread: counts and flags are plain memory updates.
#pragma once
#include <cassert>
#include <concepts>
#include <cstdint>
#include <utility>

class CTagArchive;

class CSharedObject {
public:
    CSharedObject() = default;
    CSharedObject(const CSharedObject&) : CSharedObject() {}  // a copy is a new object: count word 0
    CSharedObject& operator=(const CSharedObject&) { return *this; }
    virtual ~CSharedObject() = default;

    // Empty here and in every message class; other families write their fields.
    virtual void Serialize(CTagArchive& archive);
    // Returns the object to its just-constructed content. Families that cannot be cloned put their
    // close operation here; the disposal rules call it whatever it is.
    virtual void Reset() {}

    void AddRef()
    {
        assert(m_Count < UINT16_MAX);
        ++m_Count;
    }
    // Drops one count and destroys the object when none is left. An object nobody ever counted
    // (count 0) is destroyed by an explicit release as well.
    void Release();

    uint16_t GetCount() const { return m_Count; }
    bool IsAttached() const { return (m_Flags & kAttached) != 0; }
    bool IsClosed() const { return (m_Closed & kClosed) != 0; }
    // The count with the two flag bytes as one 32-bit word: negative exactly when closed.
    int32_t GetCountWord() const
    {
        return static_cast<int32_t>(uint32_t(m_Count) | uint32_t(m_Flags) << 16 | uint32_t(m_Closed) << 24);
    }
    void MarkAttached() { m_Flags |= kAttached; }
    void Close() { m_Closed |= kClosed; }

    // Resets (or closes) the object under an extra count, so that releases made inside Reset cannot
    // destroy it. The object is never destroyed here, even when its count returns to 0.
    static void DisposeGuarded(CSharedObject* object);

private:
    static constexpr uint8_t kAttached = 0x01;
    static constexpr uint8_t kClosed = 0x80;

    uint16_t m_Count = 0;
    uint8_t m_Flags = 0;
    uint8_t m_Closed = 0;
};

// A shared object that can be reset to its constructed content and copied into a new object.
class CCloneable : public CSharedObject {
public:
    void Reset() override = 0;
    // A new object of the same class with the same content and count word 0; every counted reference
    // in the content is copied with one more count on its target.
    virtual CCloneable* Clone() const = 0;
};

// Makes a shared object; its count word starts at 0 (count 0, not attached, not closed).
template <class T, class... Args>
T* NewSharedObject(Args&&... args)
{
    return new T(std::forward<Args>(args)...);
}

// A pointer is usable when it is set and its object is not closed; whoever finds a shared object
// through a holder checks this first.
inline bool IsAlive(const CSharedObject* object)
{
    return object != nullptr && !object->IsClosed();
}

// The counted pointer. It owns one count on its target.
template <class T = CSharedObject>
class CSharedRef {
public:
    CSharedRef() = default;
    explicit CSharedRef(T* object) { Assign(object); }
    CSharedRef(const CSharedRef& other) { Copy(other); }
    template <class U>
        requires std::derived_from<U, T>
    CSharedRef(const CSharedRef<U>& other) { Assign(other.Get()); }
    CSharedRef(CSharedRef&& other) noexcept : m_Object(std::exchange(other.m_Object, nullptr)) {}
    CSharedRef& operator=(const CSharedRef& other)
    {
        Assign(other.Get());
        return *this;
    }
    CSharedRef& operator=(CSharedRef&& other) noexcept
    {
        if (this != &other) {
            Release();
            m_Object = std::exchange(other.m_Object, nullptr);
        }
        return *this;
    }
    ~CSharedRef() { Release(); }

    // Takes the other holder's object and adds one count. The holder is expected to be empty.
    void Copy(const CSharedRef& other)
    {
        m_Object = other.m_Object;
        if (m_Object != nullptr)
            m_Object->AddRef();
    }

    // Counts the new object before letting go of the old, so assigning the held object keeps it.
    void Assign(T* object)
    {
        if (object != nullptr)
            object->AddRef();
        T* old = std::exchange(m_Object, object);
        if (old != nullptr)
            old->Release();
    }

    // Attaches an object that this holder keeps as its own value. The holder is expected to be empty.
    // Null or closed objects leave it null; an object attached before is cloned instead.
    T* AssignShared(T* object)
    {
        // Checked here rather than in a requires-clause: a class may hold a reference to its own
        // type (CLocalPort), and some compilers test such a clause while the class is incomplete.
        static_assert(std::derived_from<T, CCloneable>, "only cloneable objects are attached as values");
        assert(m_Object == nullptr);
        if (!::IsAlive(object)) {
            m_Object = nullptr;
            return nullptr;
        }
        if (object->IsAttached())
            object = static_cast<T*>(object->Clone());
        object->AddRef();
        object->MarkAttached();
        m_Object = object;
        return object;
    }

    void Release()
    {
        if (T* old = std::exchange(m_Object, nullptr))
            old->Release();
    }

    // For a holder that goes away while others may still hold the object: when it is shared, the
    // others are left a closed, reset object; a sole holder destroys it without resetting it.
    void ReleaseAndClose()
    {
        T* object = std::exchange(m_Object, nullptr);
        if (object == nullptr)
            return;
        if (object->GetCount() != 1) {
            // The flag setter by its full name: message ports have a Close of their own (the
            // disconnect), which the reset below runs anyway.
            static_cast<CSharedObject*>(object)->Close();
            CSharedObject::DisposeGuarded(object);
        }
        object->Release();
    }

    T* Get() const { return m_Object; }
    T* operator->() const { return m_Object; }
    T& operator*() const { return *m_Object; }
    explicit operator bool() const { return m_Object != nullptr; }
    bool IsAlive() const { return ::IsAlive(m_Object); }

private:
    T* m_Object = nullptr;
};

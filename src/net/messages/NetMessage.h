// The replicated records: small cloneable objects that one endpoint publishes and the link copies
// to the peers that are to see them. Each writes its sent fields, in a fixed order and with no
// framing of its own, at a datagram cursor; the link writes the class and object numbers first.
//
// A change is published by raising the version; a record is withdrawn by dropping it from the
// publisher's lists and releasing it with ReleaseAndClose.
#pragma once
#include <cstdint>
#include <string>

#include "core/objects/SharedObject.h"
#include "net/messages/NetCursor.h"

class CNetMessage;

// The ops that a record and a server-list entry share: reset, clone, write and read.
class CNetRecord : public CCloneable {
public:
    // No bound is checked: the link reserves room for the datagram before records are written.
    virtual void Write(CNetWriter& writer) const = 0;
    // Replaces the sent fields; a read past the datagram's end leaves the reader failed.
    virtual void Read(CNetReader& reader) = 0;
};

class CNetMessage : public CNetRecord {
public:
    int32_t GetVersion() const { return m_Version; }
    void SetVersion(int32_t version) { m_Version = version; }
    // The publisher calls this after changing any sent field: the link sends the record again.
    void RaiseVersion() { ++m_Version; }

protected:
    void ResetVersion() { m_Version = 1; }

    // A reference to another record, in the encoding of the peer being written to or read from
    // (one bit, class byte, 16-bit id; null is class 0 and id 0). Outside a link's pump there is
    // no peer: references are written as null and read as null.
    static void WriteRef(CNetWriter& writer, const CNetMessage* object);
    static void WriteRef(CNetWriter& writer, const CSharedRef<CNetMessage>& object) { WriteRef(writer, object.Get()); }
    // The new reference is counted before the old one is released.
    static void ReadRef(CNetReader& reader, CSharedRef<CNetMessage>& object);

private:
    int32_t m_Version = 1;
};

// Clone for a record class: a copy with count word 0, each reference counted once more.
template <class Derived, class Base = CNetMessage>
class CNetMessageOf : public Base {
public:
    CCloneable* Clone() const override { return NewSharedObject<Derived>(static_cast<const Derived&>(*this)); }
};

// A record whose only sent field is one text.
template <class Derived>
class CTextOnlyMessage : public CNetMessageOf<Derived> {
public:
    void Reset() override
    {
        this->ResetVersion();
        m_Text.clear();
    }
    void Write(CNetWriter& writer) const override { writer.WriteString(m_Text); }
    void Read(CNetReader& reader) override { m_Text = reader.ReadString(); }

    std::string m_Text;
};

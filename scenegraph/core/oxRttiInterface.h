#pragma once

#include "scenegraph/core/oxSceneGraphApi.h"

#include "scenegraph/core/oxRtti.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>

namespace ox {

class oxBaseStream;
class oxLink;
class oxRttiInterface;

// Creates an object of one type and lets it load itself from the stream.
using oxFactoryFunction = oxRttiInterface* (*)(oxBaseStream& stream);
using oxFactoryMap = std::map<std::string, oxFactoryFunction>;

// Root of everything the scene graph can save, load, compare or create from a
// type name. Holds no data; classes that do not derive from oxObject are not
// reference counted (their count always reads 1).
class OX_SCENEGRAPH_API oxRttiInterface {
public:
    static const oxRtti TYPE;
    static const std::string sEmptyString;
    static std::unique_ptr<oxFactoryMap> ms_pkFactory;

    virtual ~oxRttiInterface() = default;

    virtual const oxRtti& GetType() const { return TYPE; }
    virtual void IncrementReferences() const {}
    virtual void DecrementReferences() const {}
    virtual int GetReferences() const { return 1; }

    // Stream protocol: every class calls its base first, then handles its own
    // fields. GetDiskUsed answers exactly the bytes Save writes, counted in 64
    // bits so that a record too large for the format is seen before a save
    // writes anything (saves refuse records past 2^31 - 1 bytes).
    virtual void Load(oxBaseStream& stream, oxLink* link);
    virtual void Link(oxBaseStream& stream, oxLink* link);
    virtual bool PostLink();
    virtual bool Register(oxBaseStream& stream) const;
    virtual void Save(oxBaseStream& stream) const;
    virtual int64_t GetDiskUsed(const oxBaseStream& stream) const;

    virtual bool Equals(const oxRttiInterface* other) const;
    virtual bool Clone(oxRttiInterface*& target) const;

    bool IsExactly(const oxRtti& type) const { return GetType().IsExactly(type); }
    bool IsDerived(const oxRtti& type) const { return GetType().IsDerived(type); }
    bool IsExactlyTypeOf(const oxRttiInterface* other) const { return other && GetType().IsExactly(other->GetType()); }
    // True when this object is of other's class or of a class derived from it.
    bool IsDerivedTypeOf(const oxRttiInterface* other) const { return other && GetType().IsDerived(other->GetType()); }

    // Factory registry, alive between CreateFactoryMap and DestroyFactoryMap.
    static bool CreateFactoryMap();
    static bool DestroyFactoryMap();
    static bool RegisterFactoryFunction(const std::string& name, oxFactoryFunction factory);
    static bool UnregisterFactoryFunction(const std::string& name);
    static oxFactoryFunction GetFactory(const std::string& name);

    // Abstract: registered all the same, creates nothing.
    static oxRttiInterface* Factory(oxBaseStream& stream);
    static bool RegisterFactory();
    static bool UnRegisterFactory();

protected:
    oxRttiInterface() = default;
    oxRttiInterface(const oxRttiInterface&) {}
    oxRttiInterface& operator=(const oxRttiInterface&) { return *this; }
};

// Checked down-cast by run-time type record: null when the object is null or
// not of T's type or a type derived from it.
template <class T>
T* oxStaticCast(oxRttiInterface* object)
{
    return object && object->IsDerived(T::TYPE) ? static_cast<T*>(object) : nullptr;
}

template <class T>
const T* oxStaticCast(const oxRttiInterface* object)
{
    return object && object->IsDerived(T::TYPE) ? static_cast<const T*>(object) : nullptr;
}

} // namespace ox

// Declares the type record and the factory statics of a streamable class.
#define OX_DECLARE_RTTI                                                \
public:                                                                \
    static const ::ox::oxRtti TYPE;                                    \
    const ::ox::oxRtti& GetType() const override                       \
    {                                                                  \
        return TYPE;                                                   \
    }                                                                  \
    static ::ox::oxRttiInterface* Factory(::ox::oxBaseStream& stream); \
    static bool RegisterFactory();                                     \
    static bool UnRegisterFactory();

// Defines the type record and the registration statics. Use once per class in
// its source file, together with OX_IMPLEMENT_FACTORY or OX_IMPLEMENT_ABSTRACT_FACTORY.
#define OX_IMPLEMENT_RTTI(ClassName, TypeName, BaseClassName)                            \
    const ::ox::oxRtti ClassName::TYPE(TypeName, &BaseClassName::TYPE);                  \
    bool ClassName::RegisterFactory()                                                    \
    {                                                                                    \
        return ::ox::oxRttiInterface::RegisterFactoryFunction(TYPE.GetName(), &Factory); \
    }                                                                                    \
    bool ClassName::UnRegisterFactory()                                                  \
    {                                                                                    \
        return ::ox::oxRttiInterface::UnregisterFactoryFunction(TYPE.GetName());         \
    }

// Factory of a concrete class: default-construct, give it a link, let it load.
#define OX_IMPLEMENT_FACTORY(ClassName)                                   \
    ::ox::oxRttiInterface* ClassName::Factory(::ox::oxBaseStream& stream) \
    {                                                                     \
        ClassName* object = new ClassName;                                \
        object->Load(stream, ::ox::oxLink::Create(stream, object));       \
        return object;                                                    \
    }

#define OX_IMPLEMENT_ABSTRACT_FACTORY(ClassName)                   \
    ::ox::oxRttiInterface* ClassName::Factory(::ox::oxBaseStream&) \
    {                                                              \
        return nullptr;                                            \
    }

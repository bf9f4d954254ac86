#pragma once

#include "system/oxAssert.h"

#include <cstddef>
#include <utility>

namespace ox {

// Intrusive smart pointer over a reference-counted scene object: holds at most
// one object and one reference on it. The new object is referenced before the
// old one is released, so assigning an object that the old one owns is safe.
template <class T>
class oxPointer {
public:
    oxPointer() = default;
    oxPointer(std::nullptr_t) {}
    oxPointer(T* object) : mObject(object)
    {
        if (mObject)
            mObject->IncrementReferences();
    }
    oxPointer(const oxPointer& other) : oxPointer(other.mObject) {}
    template <class U>
    oxPointer(const oxPointer<U>& other) : oxPointer(other.get())
    {}
    oxPointer(oxPointer&& other) noexcept : mObject(std::exchange(other.mObject, nullptr)) {}
    ~oxPointer()
    {
        if (mObject)
            mObject->DecrementReferences();
    }

    oxPointer& operator=(T* object)
    {
        if (object != mObject) {
            if (object)
                object->IncrementReferences();
            T* old = std::exchange(mObject, object);
            if (old)
                old->DecrementReferences();
        }
        return *this;
    }
    oxPointer& operator=(const oxPointer& other) { return *this = other.mObject; }
    oxPointer& operator=(oxPointer&& other) noexcept
    {
        if (this != &other) {
            T* old = std::exchange(mObject, std::exchange(other.mObject, nullptr));
            if (old)
                old->DecrementReferences();
        }
        return *this;
    }

    T* get() const { return mObject; }
    operator T*() const { return mObject; }
    // Dereferencing an empty pointer is a caller error, checked in debug builds.
    T& operator*() const
    {
        OX_ASSERT(mObject);
        return *mObject;
    }
    T* operator->() const
    {
        OX_ASSERT(mObject);
        return mObject;
    }

private:
    T* mObject = nullptr;
};

} // namespace ox

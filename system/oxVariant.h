#pragma once

#include "system/oxAssert.h"
#include "system/oxBlockPool.h"
#include "system/oxSystemApi.h"

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace ox {

// The one dynamically typed value of the system: settings, driver options,
// metadata and reports travel as values or trees of them. A value owns its
// payload outright (deep copies, no sharing).
class OX_SYSTEM_API oxVariant {
public:
    // The ids are stored in files and fix the order between types: never renumber.
    enum Type : int32_t {
        UNKNOWN = 0,
        INTEGER = 1,
        REAL = 2,
        STRING = 3,
        BOOL = 4,
        VEC2D = 5,
        VEC3D = 6,
        VEC4D = 7,
        // 8 is not assigned.
        STRINGLIST = 9,
        MAP = 10,
        LIST = 11,
        MAT3D = 12,
        MAT4D = 13,
        DATETIME = 14,
        USERDATA = 15
    };

    class oxVariantMapImpl;
    class oxVariantListImpl;

    // Milliseconds since 1970-01-01 00:00 UTC.
    struct DateTime {
        DateTime(int64_t time = 0) : mTime(time) {}
        int64_t mTime;
    };

    // Base of application objects a USERDATA value can carry.
    class UserDataInterface {
    public:
        UserDataInterface() = default;
        UserDataInterface(const UserDataInterface&) = default;
        UserDataInterface& operator=(const UserDataInterface&) = default;
        virtual ~UserDataInterface();
        // A new copy, owned by the caller.
        virtual UserDataInterface* createCopy() const = 0;
        virtual bool isEqualTo(const UserDataInterface* other) const = 0;
    };

    oxVariant() noexcept { mPayload.mInteger = 0; }
    oxVariant(const oxVariant& other);
    oxVariant(oxVariant&& other) noexcept;
    // A null text gives an empty STRING.
    oxVariant(const char* text);
    oxVariant(const std::string& text);
    // The empty value of that type, exactly as setType.
    explicit oxVariant(Type type);
    oxVariant(const oxVariantMapImpl& map);
    oxVariant(const oxVariantListImpl& list);
    oxVariant(const std::vector<std::string>& stringList);
    // A count of 2, 3, 4, 9 or 16 gives VEC2D, VEC3D, VEC4D, MAT3D or MAT4D; any other UNKNOWN.
    oxVariant(const double* values, std::size_t count);
    oxVariant(const float* values, std::size_t count);
    oxVariant(bool value) noexcept : mType(BOOL)
    {
        mPayload.mInteger = 0;
        mPayload.mBool = value;
    }
    oxVariant(double value) noexcept : mType(REAL) { mPayload.mReal = value; }
    template <std::integral T>
    requires(!std::same_as<T, bool>) oxVariant(T value)
    noexcept : mType(INTEGER) { mPayload.mInteger = static_cast<int64_t>(value); }
    // Any other pointer would silently become a BOOL.
    template <typename T>
    requires(!std::same_as<std::remove_cv_t<T>, char>) oxVariant(T*)
    = delete;
    oxVariant(const DateTime& value) noexcept : mType(DATETIME) { mPayload.mInteger = value.mTime; }
    ~oxVariant() { freePayload(); }

    oxVariant& operator=(const oxVariant& other);
    oxVariant& operator=(oxVariant&& other) noexcept;
    oxVariant& operator=(const char* text);

    void swap(oxVariant& other) noexcept;
    void clear() noexcept;
    // Frees the payload and gives the empty value of the type; ids outside the table give UNKNOWN.
    oxVariant& setType(Type type);

    std::string& setString(const std::string& text);
    oxVariantListImpl& setList(const oxVariantListImpl& list);
    oxVariantMapImpl& setMap(const oxVariantMapImpl& map);
    std::vector<std::string>& setStringList(const std::vector<std::string>& stringList);
    void setInteger(int64_t value) noexcept;
    void setReal(double value) noexcept;
    void setBool(bool value) noexcept;
    void setDateTime(const DateTime& value) noexcept;
    // Stores object.createCopy().
    void setUserData(const UserDataInterface& object);

    Type getType() const noexcept { return mType; }
    bool isNull() const noexcept { return mType == UNKNOWN; }
    bool isNumeric() const noexcept { return mType == INTEGER || mType == REAL; }
    const char* getTypeAsString() const noexcept;
    static const char* TypeToString(Type type) noexcept;

    // Typed access, unchecked in release builds: the caller tests getType() first.
    const std::string& getString() const { return *typedPayload<const std::string>(STRING); }
    std::string& editString() { return *typedPayload<std::string>(STRING); }
    const std::vector<std::string>& getStringList() const
    {
        return *typedPayload<const std::vector<std::string>>(STRINGLIST);
    }
    std::vector<std::string>& editStringList() { return *typedPayload<std::vector<std::string>>(STRINGLIST); }
    const oxVariantMapImpl& getMap() const { return *typedPayload<const oxVariantMapImpl>(MAP); }
    oxVariantMapImpl& editMap() { return *typedPayload<oxVariantMapImpl>(MAP); }
    const oxVariantListImpl& getList() const { return *typedPayload<const oxVariantListImpl>(LIST); }
    oxVariantListImpl& editList() { return *typedPayload<oxVariantListImpl>(LIST); }
    const double* getVec2d() const { return typedPayload<const double>(VEC2D); }
    const double* getVec3d() const { return typedPayload<const double>(VEC3D); }
    const double* getVec4d() const { return typedPayload<const double>(VEC4D); }
    const double* getMat3d() const { return typedPayload<const double>(MAT3D); }
    const double* getMat4d() const { return typedPayload<const double>(MAT4D); }
    // Null when the value holds no object.
    const UserDataInterface* getUserData() const { return typedPayload<const UserDataInterface>(USERDATA); }
    UserDataInterface* editUserData() { return typedPayload<UserDataInterface>(USERDATA); }

    // Conversions never change the value; mismatches give neutral results.
    bool toBool() const;
    int64_t toInteger() const;
    double toReal() const;
    std::string toString() const;
    oxVariantListImpl toList() const;
    oxVariantMapImpl toMap() const;
    std::vector<std::string> toStringList() const;
    DateTime toDateTime() const;

    // Writes into output only when nothing is lost; false otherwise (output untouched).
    bool convertLosslessTo(Type target, oxVariant& output) const;

    // INTEGER when the whole text reads as one, else REAL (with ',' read as '.'), else STRING.
    static oxVariant BuildFromString(const std::string& text);

    bool operator==(const oxVariant& other) const;
    bool operator!=(const oxVariant& other) const { return !(*this == other); }
    // Strict weak order: by type id first, then by value.
    bool operator<(const oxVariant& other) const;

private:
    template <class T>
    T* typedPayload(Type type) const
    {
        OX_ASSERT(mType == type);
        return static_cast<T*>(mPayload.mPointer);
    }

    // Values are made, moved from and dropped by the million while metadata is
    // read, and most of them (moved-from, scalars) own nothing: those must not
    // pay a call.
    void freePayload() noexcept
    {
        if (ownsPayload(mType))
            releasePayload();
        mPayload.mInteger = 0;
        mType = UNKNOWN;
    }
    static constexpr bool ownsPayload(Type type) noexcept
    {
        constexpr uint32_t owning = (1u << STRING) | (1u << VEC2D) | (1u << VEC3D) | (1u << VEC4D) |
                                    (1u << STRINGLIST) | (1u << MAP) | (1u << LIST) | (1u << MAT3D) |
                                    (1u << MAT4D) | (1u << USERDATA);
        return static_cast<uint32_t>(type) < 32 && ((owning >> static_cast<uint32_t>(type)) & 1u) != 0;
    }
    // Deletes what the pointer holds and nothing else.
    void releasePayload() noexcept;
    void copyPayloadFrom(const oxVariant& other);

    // The new payload is built before the old one goes, so a value can be set
    // from one of its own children.
    template <class T>
    T* adoptPayload(std::unique_ptr<T> payload, Type type) noexcept
    {
        freePayload();
        T* raw = payload.release();
        mPayload.mPointer = raw;
        mType = type;
        return raw;
    }

    union Payload {
        int64_t mInteger;
        double mReal;
        bool mBool;
        void* mPointer;
    };

    Payload mPayload;
    Type mType = UNKNOWN;
};

// Ordered map from key text to value; keys compare by their bytes.
// Its entries come from the block pools: metadata holds millions of small
// maps, which the global allocator would serve one heap block at a time.
class oxVariant::oxVariantMapImpl {
public:
    using Container = std::map<std::string, oxVariant, std::less<>,
                               oxPoolAllocator<std::pair<const std::string, oxVariant>>>;
    using value_type = Container::value_type;
    using iterator = Container::iterator;
    using const_iterator = Container::const_iterator;

    oxVariantMapImpl() = default;
    oxVariantMapImpl(const oxVariantMapImpl&) = default;
    oxVariantMapImpl(oxVariantMapImpl&& other) noexcept : mEntries(std::move(other.mEntries))
    {
        other.mEntries.clear();
    }
    oxVariantMapImpl& operator=(const oxVariantMapImpl& other);
    oxVariantMapImpl& operator=(oxVariantMapImpl&& other) noexcept;
    ~oxVariantMapImpl() = default;

    iterator begin() { return mEntries.begin(); }
    iterator end() { return mEntries.end(); }
    const_iterator begin() const { return mEntries.begin(); }
    const_iterator end() const { return mEntries.end(); }

    iterator find(std::string_view key) { return mEntries.find(key); }
    const_iterator find(std::string_view key) const { return mEntries.find(key); }
    bool contains(std::string_view key) const { return mEntries.find(key) != mEntries.end(); }
    // Inserts an UNKNOWN value for a missing key.
    oxVariant& operator[](const std::string& key) { return mEntries[key]; }
    oxVariant getValue(std::string_view key, const oxVariant& defaultValue = oxVariant()) const;
    // Inserts a copy of the default for a missing key.
    oxVariant& editValue(const std::string& key, const oxVariant& defaultValue = oxVariant());
    // Leaves an existing entry unchanged; the bool tells whether an insertion happened.
    // Maps read back from a file come in key order: with the end as hint, a key past
    // the last one costs one comparison instead of a walk down the tree.
    std::pair<iterator, bool> insert(const value_type& entry)
    {
        const std::size_t before = mEntries.size();
        const iterator at = mEntries.insert(mEntries.cend(), entry);
        return {at, mEntries.size() != before};
    }
    std::pair<iterator, bool> insert(value_type&& entry)
    {
        const std::size_t before = mEntries.size();
        const iterator at = mEntries.insert(mEntries.cend(), std::move(entry));
        return {at, mEntries.size() != before};
    }
    iterator erase(iterator position) { return mEntries.erase(position); }
    iterator erase(const_iterator position) { return mEntries.erase(position); }
    bool remove(std::string_view key);
    void clear() noexcept { mEntries.clear(); }
    std::size_t size() const noexcept { return mEntries.size(); }
    bool empty() const noexcept { return mEntries.empty(); }
    void swap(oxVariantMapImpl& other) noexcept { mEntries.swap(other.mEntries); }

    bool operator==(const oxVariantMapImpl& other) const;
    bool operator!=(const oxVariantMapImpl& other) const { return !(*this == other); }
    bool operator<(const oxVariantMapImpl& other) const;

    // "(key=value),(key=value)" in key order.
    std::string toString() const;

    // Key paths: pieces between separators are keys as written (an empty piece is the key "").
    const oxVariant* findPath(const char* path, char separator = '/') const;
    oxVariant* findPath(const char* path, char separator = '/');
    const oxVariant* findPath(const std::string& path, char separator = '/') const
    {
        return findPath(path.c_str(), separator);
    }
    oxVariant* findPath(const std::string& path, char separator = '/') { return findPath(path.c_str(), separator); }
    oxVariant getValuePath(const char* path, const oxVariant& defaultValue = oxVariant(), char separator = '/') const;
    oxVariant getValuePath(const std::string& path, const oxVariant& defaultValue = oxVariant(),
                           char separator = '/') const
    {
        return getValuePath(path.c_str(), defaultValue, separator);
    }
    // Creates missing levels; non-map intermediate values are replaced by maps.
    // The default is applied only to a newly created last entry.
    oxVariant& editValuePath(const char* path, oxVariant defaultValue = oxVariant(), char separator = '/');
    oxVariant& editValuePath(const std::string& path, oxVariant defaultValue = oxVariant(), char separator = '/')
    {
        return editValuePath(path.c_str(), std::move(defaultValue), separator);
    }

    // Gathering: a second value for a key turns the entry into a string list or a list
    // (or merges maps level by level unless forceList).
    void multiInsert(const std::string& key, const oxVariant& value, bool forceList = false);
    void multiInsertAndDestroy(const std::string& key, oxVariant& value, bool forceList = false);
    void mergeWith(const oxVariantMapImpl& other, bool forceList = false);

    // One level of path keys gathered into target (which is not cleared).
    void toFlattenMap(oxVariantMapImpl& target, char separator = '/') const;

    // Removes every entry whose "/"-joined path matches the ECMAScript pattern as a whole.
    // An invalid pattern removes nothing; it, and a path on which the matcher
    // gives up (oxRegExp's work limits), are reported by a WARNING record.
    std::size_t erasePathRegEx(const std::string& pattern, bool ignoreCase = false);

private:
    Container mEntries;
};

// Growable sequence of values.
class oxVariant::oxVariantListImpl {
public:
    using Container = std::vector<oxVariant>;
    using value_type = oxVariant;
    using iterator = Container::iterator;
    using const_iterator = Container::const_iterator;

    oxVariantListImpl() = default;
    oxVariantListImpl(const oxVariantListImpl&) = default;
    oxVariantListImpl(oxVariantListImpl&& other) noexcept : mElements(std::move(other.mElements))
    {
        other.mElements.clear();
    }
    oxVariantListImpl& operator=(const oxVariantListImpl& other);
    oxVariantListImpl& operator=(oxVariantListImpl&& other) noexcept;
    ~oxVariantListImpl() = default;

    iterator begin() { return mElements.begin(); }
    iterator end() { return mElements.end(); }
    const_iterator begin() const { return mElements.begin(); }
    const_iterator end() const { return mElements.end(); }
    oxVariant& back() { return mElements.back(); }
    const oxVariant& back() const { return mElements.back(); }
    // No bounds check in release builds: index < size().
    oxVariant& operator[](std::size_t index)
    {
        OX_ASSERT(index < mElements.size());
        return mElements[index];
    }
    const oxVariant& operator[](std::size_t index) const
    {
        OX_ASSERT(index < mElements.size());
        return mElements[index];
    }

    oxVariant& push_back(const oxVariant& value) { return mElements.emplace_back(value); }
    oxVariant& push_back(oxVariant&& value) { return mElements.emplace_back(std::move(value)); }
    oxVariantListImpl& operator<<(const oxVariant& value)
    {
        mElements.push_back(value);
        return *this;
    }
    iterator erase(iterator position) { return mElements.erase(position); }
    iterator erase(const_iterator position) { return mElements.erase(position); }

    void clear() noexcept { mElements.clear(); }
    void resize(std::size_t size, const oxVariant& fill = oxVariant()) { mElements.resize(size, fill); }
    void reserve(std::size_t capacity) { mElements.reserve(capacity); }
    std::size_t size() const noexcept { return mElements.size(); }
    std::size_t capacity() const noexcept { return mElements.capacity(); }
    bool empty() const noexcept { return mElements.empty(); }
    void swap(oxVariantListImpl& other) noexcept { mElements.swap(other.mElements); }

    bool operator==(const oxVariantListImpl& other) const { return mElements == other.mElements; }
    bool operator!=(const oxVariantListImpl& other) const { return !(*this == other); }
    bool operator<(const oxVariantListImpl& other) const;

    // The elements' texts joined by the separator.
    std::string toString(const std::string& separator = " ") const;

private:
    Container mElements;
};

// Short names used across the libraries.
using oxVariantMapImpl = oxVariant::oxVariantMapImpl;
using oxVariantListImpl = oxVariant::oxVariantListImpl;

inline void swap(oxVariant& a, oxVariant& b) noexcept
{
    a.swap(b);
}

} // namespace ox

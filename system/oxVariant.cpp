/*
 * Manages the life of a value's payload: building, copying, moving, replacing and freeing it. The
 * type id decides how the payload word is read and how it must be released, so each allocation
 * here has to pair with the matching case of releasePayload. Constructors and setters fill the
 * word and then the id, while freePayload returns both to the empty UNKNOWN state. The setters
 * that take a string, list, map or user object finish their copy before freeing the old payload,
 * because the source may lie inside it.
 */
#include "system/oxVariant.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace ox {

namespace {

// Number of doubles a vector or matrix type stores; 0 for every other type.
std::size_t doubleCount(oxVariant::Type type)
{
    switch (type) {
    case oxVariant::VEC2D: return 2;
    case oxVariant::VEC3D: return 3;
    case oxVariant::VEC4D: return 4;
    case oxVariant::MAT3D: return 9;
    case oxVariant::MAT4D: return 16;
    default: return 0;
    }
}

// Inverse of doubleCount; UNKNOWN tells the array constructors that no type stores this many
// values. A type added to one switch must be added to the other.
oxVariant::Type typeForDoubleCount(std::size_t count)
{
    switch (count) {
    case 2: return oxVariant::VEC2D;
    case 3: return oxVariant::VEC3D;
    case 4: return oxVariant::VEC4D;
    case 9: return oxVariant::MAT3D;
    case 16: return oxVariant::MAT4D;
    default: return oxVariant::UNKNOWN;
    }
}

bool isKnownType(oxVariant::Type type)
{
    // The unassigned id 8 lies inside the range, so the bounds alone would let it through.
    return (type >= oxVariant::UNKNOWN && type <= oxVariant::USERDATA) && type != 8;
}

// Strings and maps are the payloads that metadata holds by the million: they
// come from the block pools, and freePayload gives them back there.
template <class T, class... Args>
T* newPooled(Args&&... args)
{
    void* block = oxBlockPool::allocateOfSize(sizeof(T));
    // If the constructor throws there is no object to destroy later, so the raw block has to go
    // back to the pool here.
    try {
        return new (block) T(std::forward<Args>(args)...);
    } catch (...) {
        oxBlockPool::releaseOfSize(block, sizeof(T));
        throw;
    }
}

// T must be the type given to newPooled, since sizeof(T) tells the pool which size of block comes
// back. The destructor runs first, while the block still belongs to the object.
template <class T>
void deletePooled(T* payload) noexcept
{
    if (!payload)
        return;
    payload->~T();
    oxBlockPool::releaseOfSize(payload, sizeof(T));
}

} // namespace

// Scalars live in the payload word, everything else behind it: two machine words.
static_assert(sizeof(oxVariant) == 16, "oxVariant must stay a payload word and a type");

oxVariant::UserDataInterface::~UserDataInterface() = default;

oxVariant::oxVariant(const oxVariant& other)
{
    mPayload.mInteger = 0;
    copyPayloadFrom(other);
}

// Takes over the word without allocating. The source must end as UNKNOWN, or both destructors
// would free the same payload.
oxVariant::oxVariant(oxVariant&& other) noexcept : mPayload(other.mPayload), mType(other.mType)
{
    other.mPayload.mInteger = 0;
    other.mType = UNKNOWN;
}

oxVariant::oxVariant(const char* text) : mType(STRING)
{
    mPayload.mPointer = newPooled<std::string>(text ? text : "");
}

oxVariant::oxVariant(const std::string& text) : mType(STRING)
{
    mPayload.mPointer = newPooled<std::string>(text);
}

oxVariant::oxVariant(Type type)
{
    mPayload.mInteger = 0;
    setType(type);
}

oxVariant::oxVariant(const oxVariantMapImpl& map) : mType(MAP)
{
    mPayload.mPointer = newPooled<oxVariantMapImpl>(map);
}

oxVariant::oxVariant(const oxVariantListImpl& list) : mType(LIST)
{
    mPayload.mPointer = new oxVariantListImpl(list);
}

oxVariant::oxVariant(const std::vector<std::string>& stringList) : mType(STRINGLIST)
{
    mPayload.mPointer = new std::vector<std::string>(stringList);
}

oxVariant::oxVariant(const double* values, std::size_t count)
{
    mPayload.mInteger = 0;
    // A null array or an unsupported count leaves the value UNKNOWN with nothing allocated: 9
    // gives MAT3D, 5 gives UNKNOWN.
    const Type type = values ? typeForDoubleCount(count) : UNKNOWN;
    if (type == UNKNOWN)
        return;
    double* array = new double[count];
    std::copy(values, values + count, array);
    mPayload.mPointer = array;
    mType = type;
}

oxVariant::oxVariant(const float* values, std::size_t count)
{
    mPayload.mInteger = 0;
    const Type type = values ? typeForDoubleCount(count) : UNKNOWN;
    if (type == UNKNOWN)
        return;
    double* array = new double[count];
    // Each float is widened here, so a vector built from floats has the same layout as one built
    // from doubles and can be copied and freed alike.
    std::copy(values, values + count, array);
    mPayload.mPointer = array;
    mType = type;
}

oxVariant& oxVariant::operator=(const oxVariant& other)
{
    if (this != &other) {
        // Build the copy first so a failed allocation leaves this value whole.
        oxVariant copy(other);
        // The old payload moves into copy and is freed when copy leaves scope.
        swap(copy);
    }
    return *this;
}

oxVariant& oxVariant::operator=(oxVariant&& other) noexcept
{
    if (this != &other) {
        // Detach the source first: it may live inside this value's own payload.
        const Payload payload = other.mPayload;
        const Type type = other.mType;
        other.mPayload.mInteger = 0;
        other.mType = UNKNOWN;
        // With v = std::move(v.editList()[0]) this call destroys the list and the source element
        // with it, so other must not be touched from here on. The payload survives because the
        // source was already set to UNKNOWN and its destructor frees nothing.
        freePayload();
        mPayload = payload;
        mType = type;
    }
    return *this;
}

oxVariant& oxVariant::operator=(const char* text)
{
    // The argument becomes a temporary string before setString frees anything, so text may point
    // into this value's own string.
    setString(text ? text : "");
    return *this;
}

void oxVariant::swap(oxVariant& other) noexcept
{
    std::swap(mPayload, other.mPayload);
    std::swap(mType, other.mType);
}

void oxVariant::clear() noexcept
{
    freePayload();
}

void oxVariant::releasePayload() noexcept
{
    // Each case must undo the allocation used for its type: pool blocks for STRING and MAP,
    // delete[] for the double arrays, plain delete for the rest. The word and the id are left as
    // they were, and freePayload resets them. A new owning type also needs its bit in ownsPayload,
    // or this switch is not reached for it.
    switch (mType) {
    case STRING: deletePooled(static_cast<std::string*>(mPayload.mPointer)); break;
    case STRINGLIST: delete static_cast<std::vector<std::string>*>(mPayload.mPointer); break;
    case MAP: deletePooled(static_cast<oxVariantMapImpl*>(mPayload.mPointer)); break;
    case LIST: delete static_cast<oxVariantListImpl*>(mPayload.mPointer); break;
    case VEC2D:
    case VEC3D:
    case VEC4D:
    case MAT3D:
    case MAT4D: delete[] static_cast<double*>(mPayload.mPointer); break;
    case USERDATA: delete static_cast<UserDataInterface*>(mPayload.mPointer); break;
    default: break;
    }
}

// Precondition: this value holds no payload.
void oxVariant::copyPayloadFrom(const oxVariant& other)
{
    void* pointer = nullptr;
    switch (other.mType) {
    case UNKNOWN: return;
    case INTEGER:
    case REAL:
    case BOOL:
    case DATETIME:
        mPayload = other.mPayload;
        mType = other.mType;
        return;
    case STRING: pointer = newPooled<std::string>(other.getString()); break;
    case STRINGLIST: pointer = new std::vector<std::string>(other.getStringList()); break;
    case MAP: pointer = newPooled<oxVariantMapImpl>(other.getMap()); break;
    case LIST: pointer = new oxVariantListImpl(other.getList()); break;
    case VEC2D:
    case VEC3D:
    case VEC4D:
    case MAT3D:
    case MAT4D: {
        // The count comes from the type because the array does not store its length: MAT3D copies
        // 9 doubles.
        const std::size_t count = doubleCount(other.mType);
        double* array = new double[count];
        std::memcpy(array, other.mPayload.mPointer, count * sizeof(double));
        pointer = array;
        break;
    }
    // A USERDATA value without an object copies as USERDATA without an object.
    case USERDATA: pointer = other.getUserData() ? other.getUserData()->createCopy() : nullptr; break;
    default: return; // an id outside the table copies as UNKNOWN
    }
    mPayload.mPointer = pointer;
    // Set only after the allocation succeeded; if one throws, this value is still UNKNOWN and owns
    // nothing.
    mType = other.mType;
}

oxVariant& oxVariant::setType(Type type)
{
    // The old payload goes before the new one is built, unlike in setString. Setting the type a
    // value already has therefore empties it, an unassigned id leaves it UNKNOWN, and so does a
    // failed allocation.
    freePayload();
    if (!isKnownType(type))
        return *this;
    void* pointer = nullptr;
    switch (type) {
    case UNKNOWN: return *this;
    case INTEGER:
    case DATETIME:
        mPayload.mInteger = 0;
        mType = type;
        return *this;
    case REAL:
        mPayload.mReal = 0.0;
        mType = type;
        return *this;
    case BOOL:
        mPayload.mBool = false;
        mType = type;
        return *this;
    case STRING: pointer = newPooled<std::string>(); break;
    case STRINGLIST: pointer = new std::vector<std::string>(); break;
    case MAP: pointer = newPooled<oxVariantMapImpl>(); break;
    case LIST: pointer = new oxVariantListImpl(); break;
    case VEC2D:
    case VEC3D:
    case VEC4D:
    case MAT3D:
    // The trailing parentheses zero the array, so an empty MAT4D is sixteen times 0.0 and not the
    // identity matrix.
    case MAT4D: pointer = new double[doubleCount(type)](); break;
    case USERDATA: pointer = nullptr; break;
    default: return *this;
    }
    mPayload.mPointer = pointer;
    mType = type;
    return *this;
}

// The returned reference points into the payload and dies with it, for example at the next setter
// call or assignment.
std::string& oxVariant::setString(const std::string& text)
{
    // Built before the old payload goes, as adoptPayload does.
    std::string* fresh = newPooled<std::string>(text);
    freePayload();
    mPayload.mPointer = fresh;
    mType = STRING;
    return *fresh;
}

oxVariant::oxVariantListImpl& oxVariant::setList(const oxVariantListImpl& list)
{
    // The copy is complete before adoptPayload is entered, so a failed allocation throws here and
    // leaves the old value in place.
    return *adoptPayload(std::make_unique<oxVariantListImpl>(list), LIST);
}

oxVariant::oxVariantMapImpl& oxVariant::setMap(const oxVariantMapImpl& map)
{
    // Does not go through adoptPayload, whose unique_ptr stands for memory from new, while
    // releasePayload returns maps to the pool.
    oxVariantMapImpl* fresh = newPooled<oxVariantMapImpl>(map);
    freePayload();
    mPayload.mPointer = fresh;
    mType = MAP;
    return *fresh;
}

std::vector<std::string>& oxVariant::setStringList(const std::vector<std::string>& stringList)
{
    return *adoptPayload(std::make_unique<std::vector<std::string>>(stringList), STRINGLIST);
}

void oxVariant::setInteger(int64_t value) noexcept
{
    freePayload();
    mPayload.mInteger = value;
    mType = INTEGER;
}

void oxVariant::setReal(double value) noexcept
{
    freePayload();
    mPayload.mReal = value;
    mType = REAL;
}

void oxVariant::setBool(bool value) noexcept
{
    freePayload();
    mPayload.mBool = value;
    mType = BOOL;
}

void oxVariant::setDateTime(const DateTime& value) noexcept
{
    freePayload();
    mPayload.mInteger = value.mTime;
    mType = DATETIME;
}

void oxVariant::setUserData(const UserDataInterface& object)
{
    // Copying first lets object be the very one this value holds. The unique_ptr owns the copy
    // until the old payload is gone.
    std::unique_ptr<UserDataInterface> copy(object.createCopy());
    freePayload();
    mPayload.mPointer = copy.release();
    mType = USERDATA;
}

const char* oxVariant::TypeToString(Type type) noexcept
{
    switch (type) {
    case UNKNOWN: return "UNKNOWN";
    case INTEGER: return "INTEGER";
    case REAL: return "REAL";
    case STRING: return "STRING";
    case BOOL: return "BOOL";
    case VEC2D: return "VEC2D";
    case VEC3D: return "VEC3D";
    case VEC4D: return "VEC4D";
    case STRINGLIST: return "STRINGLIST";
    case MAP: return "MAP";
    case LIST: return "LIST";
    case MAT3D: return "MAT3D";
    case MAT4D: return "MAT4D";
    default: return "NOT DEFINED";
    }
}

const char* oxVariant::getTypeAsString() const noexcept
{
    return TypeToString(mType);
}

} // namespace ox

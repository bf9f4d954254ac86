#pragma once

#include "scenegraph/io/oxObjChunk.h"

#include <algorithm>
#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <vector>

namespace ox {

// A growable sequence in pages of 32768 elements. Out of core, each page can
// live in a file of its own and at most a set number of pages keep their data
// in memory, the least recently used giving theirs up first; a page changed
// since it was written goes back to its file before its memory is freed, so
// nothing written through at() or pushBack() is lost. Not thread-safe: one
// load owns it.
template <class T>
class oxObjChunkVector {
public:
    static constexpr uint32_t kPageShift = 15;
    static constexpr uint32_t kPageSize = 1u << kPageShift;

    // pattern names the page files: its first "%d" becomes the page index.
    explicit oxObjChunkVector(std::string pattern = std::string()) : mPattern(std::move(pattern)) {}
    ~oxObjChunkVector() { clear(); }
    oxObjChunkVector(const oxObjChunkVector&) = delete;
    oxObjChunkVector& operator=(const oxObjChunkVector&) = delete;

    uint64_t size() const { return mCount; }
    uint64_t pageCount() const { return mPages.size(); }
    uint64_t residentPageCount() const { return mResident.size(); }
    const std::string& pageFileName(uint64_t page) const { return mPages[page]->fileName(); }

    void setFileNamePattern(const std::string& pattern) { mPattern = pattern; }
    void setUseOutOfCore(bool use) { mOutOfCore = use; }
    bool usesOutOfCore() const { return mOutOfCore; }
    uint64_t getNbMaxPagesInMemory() const { return mMaxPages; }

    // Pages beyond the new limit are written if they changed and freed.
    void setNbMaxPagesInMemory(uint64_t limit)
    {
        limit = std::max<uint64_t>(limit, 1);
        if (limit == mMaxPages)
            return;
        mMaxPages = limit;
        (void)shrinkTo(mMaxPages);
    }

    // False when the element could not be kept (memory or page file); the
    // count is then unchanged.
    [[nodiscard]] bool pushBack(const T& value)
    {
        const uint64_t page = mCount >> kPageShift;
        // Appending into the page filled last, still in memory and most
        // recently used: no bookkeeping.
        if (page + 1 == mPages.size()) {
            oxObjChunk<T>& last = *mPages.back();
            if (last.hasData() && (!mOutOfCore || (last.mInList && last.mListEntry == mResident.begin()))) {
                const uint64_t offset = mCount & (kPageSize - 1);
                last.data()[offset] = value;
                if (offset + 1 > last.used())
                    last.setUsed(offset + 1);
                last.markDirty();
                ++mCount;
                return true;
            }
        }
        if (page >= mPages.size()) {
            auto chunk = std::make_unique<oxObjChunk<T>>(kPageSize, fileNameOf(page));
            if (!chunk->allocate())
                return false;
            mPages.push_back(std::move(chunk));
            if (mOutOfCore)
                (void)shrinkTo(mMaxPages - 1);
            touch(*mPages.back());
        } else if (!makeResident(page)) {
            return false;
        }
        oxObjChunk<T>& chunk = *mPages[page];
        const uint64_t offset = mCount & (kPageSize - 1);
        chunk.data()[offset] = value;
        chunk.setUsed(std::max(chunk.used(), offset + 1));
        chunk.markDirty();
        ++mCount;
        return true;
    }

    // The element, brought back into memory when needed; ok tells whether it
    // could be. The reference may be written: the page then counts as changed.
    T& at(uint64_t index, bool& ok)
    {
        T* element = find(index);
        ok = element != nullptr;
        if (!element) {
            mZero = T();
            return mZero;
        }
        mPages[index >> kPageShift]->markDirty();
        return *element;
    }
    // The same without marking the page changed.
    const T& get(uint64_t index, bool& ok)
    {
        const T* element = find(index);
        ok = element != nullptr;
        if (!element) {
            mZero = T();
            return mZero;
        }
        return *element;
    }

    // Calls visit(index, element) for every element in order, one page at a
    // time; false when a page cannot be brought back (visit then stopped).
    template <class Visit>
    bool forEach(Visit&& visit)
    {
        uint64_t index = 0;
        for (uint64_t page = 0; page < mPages.size() && index < mCount; ++page) {
            if (!makeResident(page))
                return false;
            oxObjChunk<T>& chunk = *mPages[page];
            const T* data = chunk.data();
            const uint64_t used = std::min<uint64_t>(chunk.used(), mCount - index);
            for (uint64_t offset = 0; offset < used; ++offset, ++index)
                visit(index, data[offset]);
        }
        return index == mCount;
    }

    // Takes back the elements from count on (a face whose triangles could
    // not all be kept).
    void truncate(uint64_t count)
    {
        if (count >= mCount)
            return;
        const uint64_t pages = (count + kPageSize - 1) >> kPageShift;
        while (mPages.size() > pages) {
            forget(*mPages.back());
            mPages.pop_back();
        }
        if (!mPages.empty()) {
            oxObjChunk<T>& last = *mPages.back();
            last.setUsed(std::min<uint64_t>(last.used(), count - ((pages - 1) << kPageShift)));
            last.markDirty();
        }
        mCount = count;
    }

    // Writes the last page when it changed.
    bool syncLastPage()
    {
        if (!mOutOfCore || mPages.empty())
            return true;
        oxObjChunk<T>& last = *mPages.back();
        return !last.hasData() || !last.isDirty() || last.writeFile();
    }

    // Out of core: every page written and freed (the parser left the group).
    bool flushAll() { return !mOutOfCore || shrinkTo(0); }

    // Every page deleted with its file; pattern, limit and flag stay.
    void clear()
    {
        mResident.clear();
        mPages.clear();
        mCount = 0;
    }

private:
    std::string fileNameOf(uint64_t page) const
    {
        std::string name = mPattern;
        const size_t at = name.find("%d");
        if (at != std::string::npos)
            name.replace(at, 2, std::to_string(page));
        return name;
    }

    T* find(uint64_t index)
    {
        const uint64_t page = index >> kPageShift;
        if (index >= mCount || page >= mPages.size() || !makeResident(page))
            return nullptr;
        oxObjChunk<T>& chunk = *mPages[page];
        const uint64_t offset = index & (kPageSize - 1);
        return offset < chunk.used() ? chunk.data() + offset : nullptr;
    }

    bool makeResident(uint64_t page)
    {
        oxObjChunk<T>& chunk = *mPages[page];
        if (chunk.hasData()) {
            if (mOutOfCore)
                touch(chunk);
            return true;
        }
        if (!chunk.readFile())
            return false;
        (void)shrinkTo(mMaxPages - 1);
        touch(chunk);
        return true;
    }

    // Most recently used first.
    void touch(oxObjChunk<T>& chunk)
    {
        if (!mOutOfCore)
            return;
        if (chunk.mInList) {
            if (chunk.mListEntry != mResident.begin())
                mResident.splice(mResident.begin(), mResident, chunk.mListEntry);
            return;
        }
        mResident.push_front(&chunk);
        chunk.mListEntry = mResident.begin();
        chunk.mInList = true;
    }

    void forget(oxObjChunk<T>& chunk)
    {
        if (chunk.mInList) {
            mResident.erase(chunk.mListEntry);
            chunk.mInList = false;
        }
    }

    // Frees the least recently used pages until at most limit keep their
    // data. A changed page that cannot be written keeps its data: memory is
    // exceeded rather than data lost.
    bool shrinkTo(uint64_t limit)
    {
        bool ok = true;
        auto it = mResident.end();
        while (mResident.size() > limit && it != mResident.begin()) {
            --it;
            oxObjChunk<T>& chunk = **it;
            if (chunk.isDirty() && !chunk.writeFile()) {
                ok = false;
                continue;
            }
            chunk.dropData();
            chunk.mInList = false;
            it = mResident.erase(it);
        }
        return ok;
    }

    std::vector<std::unique_ptr<oxObjChunk<T>>> mPages;
    std::list<oxObjChunk<T>*> mResident;
    uint64_t mMaxPages = 100;
    uint64_t mCount = 0;
    std::string mPattern;
    bool mOutOfCore = false;
    T mZero{};
};

} // namespace ox

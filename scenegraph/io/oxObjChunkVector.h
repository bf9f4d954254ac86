#pragma once

#include "scenegraph/io/oxObjChunk.h"

#include "system/oxAssert.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <vector>

namespace ox {

// A growable sequence in pages. Full pages hold 32768 elements; a store may
// also start small, its first pages doubling up to the full size, so that the
// many short stores of a file with many groups do not each take a full page.
// Out of core, each page can live in a file of its own and at most a set
// number of pages keep their data in memory, the least recently used giving
// theirs up first; a page changed since it was written goes back to its file
// before its memory is freed, so nothing written through at() or pushBack()
// is lost. Not thread-safe: one load owns it.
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
    std::string pageFileName(uint64_t page) const { return fileNameOf(page); }

    // folder, when given, goes before the pattern with a '/' between and
    // must outlive the store: the many small stores of one load then each
    // keep a short pattern rather than a whole path. A page is named only
    // when it is first written.
    void setFileNamePattern(const std::string& pattern, const std::string* folder = nullptr)
    {
        mPattern = pattern;
        mFolder = folder;
    }
    void setUseOutOfCore(bool use) { mOutOfCore = use; }
    bool usesOutOfCore() const { return mOutOfCore; }
    uint64_t getNbMaxPagesInMemory() const { return mMaxPages; }

    // Pages of 2^firstShift elements first, each next one twice as large up
    // to 2^fullShift, then full pages. Only while the store is empty.
    void setPageShifts(uint32_t firstShift, uint32_t fullShift)
    {
        OX_ASSERT(mPages.empty() && firstShift <= fullShift && fullShift < 31);
        mFirstShift = firstShift;
        mFullShift = fullShift;
    }
    uint64_t fullPageSize() const { return uint64_t(1) << mFullShift; }
    // First element of page and how many it holds.
    uint64_t pageStart(uint64_t page) const
    {
        const uint64_t small = mFullShift - mFirstShift;
        if (page == 0)
            return 0;
        if (page <= small)
            return uint64_t(1) << (mFirstShift + page - 1);
        return (page - small) << mFullShift;
    }
    uint64_t pageCapacity(uint64_t page) const
    {
        return page == 0 ? uint64_t(1) << mFirstShift : pageStart(page + 1) - pageStart(page);
    }
    uint64_t pageOf(uint64_t index) const
    {
        if (index >> mFullShift)
            return (mFullShift - mFirstShift) + (index >> mFullShift);
        return uint64_t(std::bit_width(index >> mFirstShift));
    }
    // Bytes of the pages that hold their data.
    uint64_t residentBytes() const
    {
        uint64_t bytes = 0;
        if (mOutOfCore) {
            for (const oxObjChunk<T>* chunk : mResident)
                bytes += chunk->capacity() * sizeof(T);
        } else {
            for (const auto& chunk : mPages)
                bytes += chunk->hasData() ? chunk->capacity() * sizeof(T) : 0;
        }
        return bytes;
    }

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
        // Appending into the page filled last, still in memory and most
        // recently used: no bookkeeping.
        if (mCount < mLastEnd) {
            oxObjChunk<T>& last = *mPages.back();
            if (last.hasData() && (!mOutOfCore || (last.mInList && last.mListEntry == mResident.begin()))) {
                const uint64_t offset = mCount - mLastStart;
                last.data()[offset] = value;
                if (offset + 1 > last.used())
                    last.setUsed(offset + 1);
                last.markDirty();
                ++mCount;
                return true;
            }
        }
        const uint64_t page = pageOf(mCount);
        if (page >= mPages.size()) {
            auto chunk = std::make_unique<oxObjChunk<T>>(pageCapacity(page));
            chunk->mPage = page;
            if (!chunk->allocate())
                return false;
            mPages.push_back(std::move(chunk));
            noteLastPage();
            if (mOutOfCore)
                (void)shrinkTo(mMaxPages - 1);
            touch(*mPages.back());
        } else if (!makeResident(page)) {
            return false;
        }
        oxObjChunk<T>& chunk = *mPages[page];
        const uint64_t offset = mCount - pageStart(page);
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
        mPages[pageOf(index)]->markDirty();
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
        const uint64_t pages = count == 0 ? 0 : pageOf(count - 1) + 1;
        while (mPages.size() > pages) {
            forget(*mPages.back());
            mPages.pop_back();
        }
        if (!mPages.empty()) {
            oxObjChunk<T>& last = *mPages.back();
            last.setUsed(std::min<uint64_t>(last.used(), count - pageStart(pages - 1)));
            last.markDirty();
        }
        noteLastPage();
        mCount = count;
    }

    // Writes the last page when it changed.
    bool syncLastPage()
    {
        if (!mOutOfCore || mPages.empty())
            return true;
        oxObjChunk<T>& last = *mPages.back();
        return !last.hasData() || !last.isDirty() || write(last);
    }

    // Out of core: every page written and freed (the parser left the group).
    bool flushAll() { return !mOutOfCore || shrinkTo(0); }

    // Every page deleted with its file; pattern, limit and flag stay.
    void clear()
    {
        mResident.clear();
        mPages.clear();
        mCount = 0;
        noteLastPage();
    }

private:
    bool write(oxObjChunk<T>& chunk) const
    {
        if (chunk.fileName().empty())
            chunk.setFileName(fileNameOf(chunk.mPage));
        return chunk.writeFile();
    }

    std::string fileNameOf(uint64_t page) const
    {
        std::string name = mFolder ? *mFolder + "/" + mPattern : mPattern;
        const size_t at = name.find("%d");
        if (at != std::string::npos)
            name.replace(at, 2, std::to_string(page));
        return name;
    }

    void noteLastPage()
    {
        mLastStart = mPages.empty() ? 0 : pageStart(mPages.size() - 1);
        mLastEnd = mPages.empty() ? 0 : mLastStart + mPages.back()->capacity();
    }

    T* find(uint64_t index)
    {
        const uint64_t page = pageOf(index);
        if (index >= mCount || page >= mPages.size() || !makeResident(page))
            return nullptr;
        oxObjChunk<T>& chunk = *mPages[page];
        const uint64_t offset = index - pageStart(page);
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
            if (chunk.isDirty() && !write(chunk)) {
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
    // Elements [mLastStart, mLastEnd) belong to the last page.
    uint64_t mLastStart = 0;
    uint64_t mLastEnd = 0;
    uint32_t mFirstShift = kPageShift;
    uint32_t mFullShift = kPageShift;
    std::string mPattern;
    const std::string* mFolder = nullptr;
    bool mOutOfCore = false;
    T mZero{};
};

} // namespace ox
